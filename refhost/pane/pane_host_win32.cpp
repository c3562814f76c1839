#include "refhost/pane/pane_host_win32.h"

#include <algorithm>
#include <cstdio>

#include "avgprice/avg_price_layout.h"
#include "avgprice/param_bar_layout.h"
#include "platform/gdi_scoped_win32.h"
#include "platform/gdi_text_win32.h"
#include "platform/window_procedure_win32.h"

namespace qm::refhost {
namespace {

constexpr char kFrameClass[] = "QmhostChartFrame";
constexpr char kPaneClass[] = "QmhostChartPane";
constexpr int kPaneId = 1;
// The frame's timer that asks for the minimum size again, and its delay:
// long enough for a window manager's drag to have moved on.
constexpr UINT_PTR kMinimumTimerId = 1;
constexpr UINT kMinimumDelayMilliseconds = 150;
// A size below the minimum that keeps coming back is the size there is
// (a screen too small, a window manager that insists): after this many
// requests the pane stays laid out in it.
constexpr int kMinimumRequests = 3;

constexpr PaneScheme kDark{true,
                           RGB(0, 0, 0),
                           RGB(220, 220, 220),
                           RGB(128, 128, 144),
                           RGB(96, 96, 112),
                           RGB(0, 84, 168),
                           RGB(255, 255, 255)};
constexpr PaneScheme kLight{false,
                            RGB(255, 255, 255),
                            RGB(0, 0, 0),
                            RGB(112, 112, 124),
                            RGB(170, 170, 180),
                            RGB(0, 84, 168),
                            RGB(255, 255, 255)};

// Pixels (at 96 dpi) kept free between two date labels, and the current
// date's box beyond its text.
constexpr int kDateGap = 16;
constexpr int kDateBoxPad = 3;
constexpr int kTickLength = 3;

HINSTANCE ProgramInstance() { return GetModuleHandleA(nullptr); }

// The pane's font: the host's character set and face, its size base as
// pixels (size base / 8, rounded), which follows the resolution; without a
// host's services, that of `dpi`.
HFONT CreatePaneFont(HostUiService* ui, int dpi) {
  const int base = ui != nullptr ? ui->GetFontSizeBase() : DpiScaled(96, dpi);
  const int charset = ui != nullptr ? ui->GetCharset() : DEFAULT_CHARSET;
  const char* face = ui != nullptr ? ui->GetFaceName(0) : nullptr;
  return CreateFontA(-((base + 4) / 8), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     static_cast<BYTE>(charset & 0xFF), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// The width of the layer's parameter bar in a pane with `font` at `dpi`,
// to its button's right edge and two pixels more.
int ParamBarWidthIn(HFONT font, int dpi) {
  // The plug-in lays its bar out by the rules of its portable core, which
  // this host links: the icon, the texts in the pane's font (the value at
  // its widest likely "%.2f"), the fields and the button at this resolution.
  const WindowDc screen(nullptr, WindowDc::Area::kClient);
  const ScopedSelectObject select(screen.get(), font);
  BarTextWidths widths;
  widths.name = TextWidth(screen.get(), kBarNameText);
  widths.value = TextWidth(screen.get(), "-0000.00");
  widths.dateLabel = TextWidth(screen.get(), kDateLabelText);
  widths.priceLabel = TextWidth(screen.get(), kPriceLabelText);
  widths.changeLabel = TextWidth(screen.get(), kChangeLabelText);
  const LayerRect icon = HelpIconRect(0, 1, kHelpIconSize, 1);  // loaded at 14 x 14
  return LayOutParamBar(icon, widths, dpi).button.right + DpiScaled(2, dpi);
}

// yyyy-mm-dd.
std::string DateText(std::int32_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date / 10000),
                static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
  return text;
}

// Draws `text` in the box (left, top, right, bottom) with `format`.
void DrawTextBox(HDC dc, const std::string& text, int left, int top, int right, int bottom,
                 UINT format) {
  DrawTextIn(dc, text, RECT{left, top, right, bottom}, format);
}

}  // namespace

const PaneScheme& DarkScheme() { return kDark; }
const PaneScheme& LightScheme() { return kLight; }

// --- the pane's host objects ---------------------------------------------------

std::uint32_t QM_CALL RefPaneStyle::GetColor(int index) {
  switch (index) {
    case 4:
      return scheme_.grid;
    case 5:
      return scheme_.lines;
    case 56:
      return scheme_.labelFill;
    case 57:
      return scheme_.labelText;
    default:
      return scheme_.text;
  }
}

FontHandle QM_CALL RefPaneStyle::GetFont(int, FontHandle* out) {
  if (out != nullptr) *out = font_;
  return font_;
}

WindowHandle QM_CALL RefPaneWindow::GetHwnd() { return owner_.pane_; }

void QM_CALL RefPaneWindow::FillBackground(DeviceContext dc, int left, int top, int right,
                                           int bottom) {
  owner_.FillArea(static_cast<HDC>(dc), left, top, right, bottom);
}

int QM_CALL RefBarMapper::BarToX(int bar) {
  return BarColumn(owner_.view_, owner_.layout_.bars, bar);
}

// --- the windows -----------------------------------------------------------------

struct ChartWindow::Procedures {
  // Registers both window classes once per process; false when that fails.
  static bool Register() {
    static const bool registered = [] {
      WNDCLASSEXA frame{};
      frame.cbSize = sizeof frame;
      frame.lpfnWndProc = &WindowProcedureOf<ChartWindow, &ChartWindow::FrameMessage>;
      frame.hInstance = ProgramInstance();
      frame.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
      frame.lpszClassName = kFrameClass;
      WNDCLASSEXA pane = frame;
      pane.lpfnWndProc = &WindowProcedureOf<ChartWindow, &ChartWindow::PaneMessage>;
      pane.lpszClassName = kPaneClass;
      return RegisterClassExA(&frame) != 0 && RegisterClassExA(&pane) != 0;
    }();
    return registered;
  }
};

PaneSize ChartWindow::DefaultSize(HostUiService* ui, int dpi) {
  const ScopedFont font(CreatePaneFont(ui, dpi));
  const PaneSize minimum =
      MinimumPaneSize(ParamBarWidthIn(font.get(), dpi), ScaleColumnWidth(0, dpi), dpi);
  return DefaultPaneSize(minimum, dpi);
}

ChartWindow::ChartWindow(Setup setup)
    : setup_(std::move(setup)),
      scheme_(setup_.light ? kLight : kDark),
      font_(CreatePaneFont(setup_.ui, setup_.dpi)),
      background_(CreateSolidBrush(scheme_.background)),
      view_(setup_.view),
      scaleWidth_(ScaleColumnWidth(0, setup_.dpi)),
      style_(scheme_, font_.get()) {
  context_.chart = &chart_;
  context_.series = setup_.series;
  context_.style = &style_;
  context_.window = &window_;
  context_.axis = &axis_;
  axis_.mapper = &mapper_;
  UpdateAxis();
}

ChartWindow::~ChartWindow() {
  // The host ends its layers before their pane: the layer's fields and
  // balloon go while their parent still exists.
  if (layer_ != nullptr) {
    ChartLayer* layer = layer_;
    layer_ = nullptr;
    layer->Release();
  }
  if (frame_ != nullptr) DestroyWindow(frame_);
}

bool ChartWindow::Open(int width, int height, Frame frame, std::string& error) {
  if (!Procedures::Register()) {
    error = "cannot register the chart window classes (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  normalFrame_ = frame == Frame::kNormal;
  const DWORD style = normalFrame_ ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, style, FALSE, 0);
  const int x = normalFrame_ ? static_cast<int>(CW_USEDEFAULT) : 0;
  const int y = normalFrame_ ? static_cast<int>(CW_USEDEFAULT) : 0;
  // A picture is taken from the screen: nothing else may cover the pane.
  const DWORD exStyle = normalFrame_ ? 0 : WS_EX_TOPMOST;
  CreateWindowExA(exStyle, kFrameClass, setup_.title.c_str(), style | WS_CLIPCHILDREN, x, y,
                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                  ProgramInstance(), this);
  if (frame_ == nullptr) {
    error = "cannot create the chart window (error " + std::to_string(GetLastError()) +
            "; is there a usable display?)";
    return false;
  }
  CreateWindowExA(0, kPaneClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                  frame_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPaneId)), ProgramInstance(),
                  this);
  if (pane_ == nullptr) {
    error = "cannot create the chart pane (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  layer_ = setup_.indicator != nullptr ? setup_.indicator->CreateLayer(&context_, 0, 0) : nullptr;
  if (layer_ == nullptr) {
    error = "the indicator gave no layer for the pane (CreateLayer returned null)";
    return false;
  }
  Relayout();
  UpdateCaption();
  ShowWindow(frame_, SW_SHOW);
  UpdateWindow(frame_);
  SetFocus(pane_);
  return true;
}

void ChartWindow::SetView(const BarView& view) {
  view_ = view;
  UpdateAxis();
  if (pane_ != nullptr) InvalidateRect(pane_, nullptr, FALSE);
}

void ChartWindow::MouseMove(int x, int y) {
  if (pane_ != nullptr) SendMessageA(pane_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

void ChartWindow::Click(int x, int y) {
  if (pane_ == nullptr) return;
  MouseMove(x, y);
  SendMessageA(pane_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(pane_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

bool ChartWindow::Capture(RgbImage& image) const {
  if (pane_ == nullptr) return false;
  RECT client{};
  GetClientRect(pane_, &client);
  POINT origin{0, 0};
  ClientToScreen(pane_, &origin);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return false;

  // What the screen shows, read into a top-down 32-bit bitmap.
  const BITMAPINFO info = TopDownRgbBitmapInfo(width, height);
  const WindowDc screen(nullptr, WindowDc::Area::kClient);
  if (screen.get() == nullptr) return false;
  void* bits = nullptr;
  const ScopedGdiObject<HBITMAP> bitmap(
      CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const MemoryDc memory(screen.get());
  if (bitmap.get() == nullptr || bits == nullptr || memory.get() == nullptr) return false;
  {
    const ScopedSelectObject select(memory.get(), bitmap.get());
    if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), origin.x, origin.y,
                SRCCOPY | CAPTUREBLT))
      return false;
    GdiFlush();
  }
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  const auto* source = static_cast<const std::uint8_t*>(bits);  // blue, green, red, unused
  for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i) {
    image.pixels[3 * i] = source[4 * i + 2];
    image.pixels[3 * i + 1] = source[4 * i + 1];
    image.pixels[3 * i + 2] = source[4 * i];
  }
  return true;
}

LRESULT ChartWindow::FrameMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // CreateWindowEx returns only after WM_CREATE and WM_SIZE: the handle
      // must be known to the messages before that.
      frame_ = hwnd;
      break;
    case WM_NCDESTROY:
      frame_ = nullptr;
      break;
    case WM_SIZE:
      if (pane_ != nullptr) MoveWindow(pane_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (pane_ != nullptr) SetFocus(pane_);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      const SIZE minimum = MinimumFrameSize();
      limits->ptMinTrackSize = {minimum.cx, minimum.cy};
      return 0;
    }
    case WM_WINDOWPOSCHANGING:
      if (KeepsSizeBelowMinimum(*reinterpret_cast<WINDOWPOS*>(lParam))) return 0;
      break;
    case WM_TIMER:
      if (wParam == kMinimumTimerId) {
        KillTimer(hwnd, kMinimumTimerId);
        RestoreMinimumSize();
        return 0;
      }
      break;
    case WM_CLOSE:
      // The layer goes first, as in the destructor.
      if (layer_ != nullptr) {
        ChartLayer* layer = layer_;
        layer_ = nullptr;
        layer->Release();
      }
      DestroyWindow(frame_);
      return 0;
    case WM_DESTROY:
      if (normalFrame_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT ChartWindow::PaneMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      pane_ = hwnd;
      break;
    case WM_NCDESTROY:
      pane_ = nullptr;
      break;
    case WM_SIZE:
      Relayout();
      InvalidateRect(pane_, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers everything
    case WM_PAINT:
      Paint();
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(pane_);
      [[fallthrough]];
    case WM_MOUSEMOVE:
      if (!trackingLeave_) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = pane_;
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
      }
      lastMouseX_ = static_cast<short>(LOWORD(lParam));
      if (layer_ != nullptr)
        layer_->OnMouse(pane_, message, static_cast<std::uintptr_t>(wParam),
                        static_cast<std::intptr_t>(lParam), 0);
      return 0;
    case WM_MOUSELEAVE:
      // The layer hears of the mouse on the row above the pane (y = -1,
      // which the message packs as 0xFFFF), outside its chart area: by its
      // own rule it then takes the hover label away.
      trackingLeave_ = false;
      if (layer_ != nullptr)
        layer_->OnMouse(pane_, WM_MOUSEMOVE, 0,
                        static_cast<std::intptr_t>(MAKELPARAM(lastMouseX_, -1)), 0);
      return 0;
    case WM_KEYDOWN:
      if (OnKey(wParam)) return 0;
      break;
    case WM_MOUSEWHEEL:
      OnWheel(GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void ChartWindow::Relayout() {
  if (pane_ == nullptr) return;
  RECT client{};
  GetClientRect(pane_, &client);
  scaleWidth_ = NeededScaleWidth();
  layout_ = LayOutPane(client.right, client.bottom, setup_.dpi, scaleWidth_);
  if (layer_ != nullptr) layer_->Layout(layout_.scale, layout_.plot);
}

int ChartWindow::NeededScaleWidth() const {
  if (layer_ == nullptr) return scaleWidth_;
  float low = 0, high = 0;
  layer_->GetValueRange(&low, &high, 0);
  // The labels in the font the layer draws them with: the widest the range
  // can show, and its two ends as "%.3f" writes them.
  const WindowDc screen(nullptr, WindowDc::Area::kClient);
  const ScopedSelectObject font(screen.get(), font_.get());
  int widest = TextWidth(screen.get(), WidestScaleText(low, high));
  for (const float end : {low, high}) {
    char text[32];
    FormatScaleValue(end, text, sizeof text);
    widest = std::max(widest, TextWidth(screen.get(), text));
  }
  return ScaleColumnWidth(widest, setup_.dpi);
}

SIZE ChartWindow::MinimumFrameSize() const {
  const PaneSize pane = MinimumPaneSize(ParamBarWidth(), scaleWidth_, setup_.dpi);
  RECT outer{0, 0, pane.width, pane.height};
  if (frame_ != nullptr)
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrA(frame_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(frame_, GWL_EXSTYLE)));
  return {outer.right - outer.left, outer.bottom - outer.top};
}

bool ChartWindow::KeepsSizeBelowMinimum(WINDOWPOS& position) {
  // The system's handling holds a window to its minimum track size when a
  // program sizes it; but a size the X side made (a window manager's drag
  // of the frame, which wine does not tell of the minimum) is then left
  // wider than what shows, and the pane is cut off. So a size below the
  // minimum is taken as it comes and the pane laid out in it; the minimum
  // is asked for again a moment later.
  if (!normalFrame_ || frame_ == nullptr || (position.flags & SWP_NOSIZE) != 0) return false;
  const LONG_PTR style = GetWindowLongPtrA(frame_, GWL_STYLE);
  if ((style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0) return false;
  const SIZE minimum = MinimumFrameSize();
  if (position.cx >= minimum.cx && position.cy >= minimum.cy) {
    forcedRepeats_ = 0;
    return false;
  }
  if (position.cx == forcedSize_.cx && position.cy == forcedSize_.cy) {
    ++forcedRepeats_;
  } else {
    forcedSize_ = {position.cx, position.cy};
    forcedRepeats_ = 0;
  }
  if (forcedRepeats_ < kMinimumRequests)
    SetTimer(frame_, kMinimumTimerId, kMinimumDelayMilliseconds, nullptr);
  return true;
}

void ChartWindow::RestoreMinimumSize() {
  if (frame_ == nullptr || IsIconic(frame_) || IsZoomed(frame_)) return;
  RECT outer{};
  GetWindowRect(frame_, &outer);
  const SIZE minimum = MinimumFrameSize();
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  if (width >= minimum.cx && height >= minimum.cy) return;
  SetWindowPos(frame_, nullptr, 0, 0, std::max<int>(width, minimum.cx),
               std::max<int>(height, minimum.cy), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ChartWindow::Paint() {
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(pane_, &paint);
  RECT client{};
  GetClientRect(pane_, &client);
  if (dc != nullptr && client.right > 0 && client.bottom > 0) {
    // Everything is painted off screen and copied at once.
    const MemoryDc memory(dc);
    const ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, client.right, client.bottom));
    if (memory.get() != nullptr && bitmap.get() != nullptr) {
      const ScopedSelectObject select(memory.get(), bitmap.get());
      PaintParts(memory.get(), paint.rcPaint);
      const RECT& u = paint.rcPaint;
      BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, memory.get(), u.left, u.top,
             SRCCOPY);
    }
  }
  EndPaint(pane_, &paint);
  // The paint may have given the layer a new value range (another visible
  // range, a recalculation): when its labels need another column, the pane
  // is laid out again and painted once more.
  if (NeededScaleWidth() != scaleWidth_) {
    Relayout();
    InvalidateRect(pane_, nullptr, FALSE);
  }
}

void ChartWindow::PaintParts(HDC dc, const RECT& update) {
  FillArea(dc, 0, 0, layout_.dates.right, layout_.dates.bottom);
  if (layer_ != nullptr) {
    const LayerRect area{update.left, update.top, update.right, update.bottom};
    layer_->Paint(dc, &area, 0, 0, 0, 0);
  }
  // The host's own line along the top of the dates.
  const ScopedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 0, scheme_.lines));
  const ScopedSelectObject selectPen(dc, pen.get());
  MoveToEx(dc, layout_.dates.left, layout_.dates.top, nullptr);
  LineTo(dc, layout_.dates.right, layout_.dates.top);
  PaintDates(dc);
}

void ChartWindow::PaintDates(HDC dc) {
  const LayerRect& strip = layout_.dates;
  const LayerRect& plot = layout_.bars;
  const int count = VisibleBars(view_);
  if (strip.bottom - strip.top <= 0 || count == 0 || setup_.dates.empty()) return;
  const ScopedSelectObject font(dc, font_.get());
  const ScopedBkMode transparent(dc, TRANSPARENT);
  const int labelWidth = TextWidth(dc, "2000-01-01");
  const int pad = DpiScaled(kDateBoxPad, setup_.dpi);
  auto dateOf = [&](int bar) {
    return bar >= 0 && static_cast<std::size_t>(bar) < setup_.dates.size() ? setup_.dates[bar] : 0;
  };

  // The current bar's date in a box that stays within the plot's width.
  int boxLeft = 0, boxRight = 0;
  if (view_.current >= 0) {
    const int x = BarColumn(view_, plot, view_.current);
    boxLeft = std::max(plot.left, x - labelWidth / 2 - pad);
    boxRight = std::min(plot.right, boxLeft + labelWidth + 2 * pad);
    boxLeft = std::max(plot.left, boxRight - labelWidth - 2 * pad);
  }

  // Labels every `step` bars, so that they neither touch nor move while the
  // view scrolls.
  const int plotWidth = std::max(1, plot.right - plot.left);
  const int room = labelWidth + DpiScaled(kDateGap, setup_.dpi);
  const int step = std::max(1, (room * count + plotWidth - 1) / plotWidth);
  const ScopedGdiObject<HPEN> tickPen(CreatePen(PS_SOLID, 0, scheme_.grid));
  const ScopedSelectObject selectPen(dc, tickPen.get());
  const ScopedTextColor gridText(dc, scheme_.grid);
  const int tick = DpiScaled(kTickLength, setup_.dpi);
  for (int bar = (view_.first + step - 1) / step * step; bar <= view_.last; bar += step) {
    const int x = BarColumn(view_, plot, bar);
    const int left = x - labelWidth / 2;
    if (left < plot.left || left + labelWidth > plot.right) continue;
    if (view_.current >= 0 && left < boxRight + pad && left + labelWidth > boxLeft - pad) continue;
    MoveToEx(dc, x, strip.top, nullptr);
    LineTo(dc, x, strip.top + tick);
    DrawTextBox(dc, DateText(dateOf(bar)), left, strip.top + tick - 1, left + labelWidth,
               strip.bottom, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
  if (view_.current >= 0) {
    const ScopedGdiObject<HBRUSH> fill(CreateSolidBrush(scheme_.labelFill));
    const RECT box{boxLeft, strip.top + 1, boxRight, strip.bottom};
    ::FillRect(dc, &box, fill.get());
    const ScopedTextColor boxText(dc, scheme_.labelText);
    DrawTextBox(dc, DateText(dateOf(view_.current)), boxLeft, strip.top + 1, boxRight, strip.bottom,
               DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
}

void ChartWindow::FillArea(HDC dc, int left, int top, int right, int bottom) const {
  const RECT area{left, top, right, bottom};
  ::FillRect(dc, &area, background_.get());
}

bool ChartWindow::OnKey(WPARAM key) {
  const int bars = static_cast<int>(setup_.dates.size());
  switch (key) {
    case VK_LEFT:
      SetView(MoveCurrentTo(view_, bars, view_.current - 1));
      return true;
    case VK_RIGHT:
      SetView(MoveCurrentTo(view_, bars, view_.current + 1));
      return true;
    case VK_HOME:
      SetView(MoveCurrentTo(view_, bars, 0));
      return true;
    case VK_END:
      SetView(MoveCurrentTo(view_, bars, bars - 1));
      return true;
    case VK_UP:
      SetView(ZoomView(view_, bars, 1));
      return true;
    case VK_DOWN:
      SetView(ZoomView(view_, bars, -1));
      return true;
    default:
      return false;
  }
}

void ChartWindow::OnWheel(int delta) {
  wheelRest_ += delta;
  const int notches = wheelRest_ / WHEEL_DELTA;
  wheelRest_ -= notches * WHEEL_DELTA;
  if (notches != 0) SetView(ZoomView(view_, static_cast<int>(setup_.dates.size()), notches));
}

void ChartWindow::UpdateAxis() {
  axis_.firstBar = view_.first;
  axis_.lastBar = view_.last;
  axis_.currentBar = view_.current;
  UpdateCaption();
}

void ChartWindow::UpdateCaption() {
  if (frame_ == nullptr || !normalFrame_) return;
  std::string caption = setup_.title;
  const std::string view = ViewCaption(view_, setup_.dates);
  if (!view.empty()) caption += " - " + view;
  SetWindowTextA(frame_, caption.c_str());
}

int ChartWindow::ParamBarWidth() const { return ParamBarWidthIn(font_.get(), setup_.dpi); }

void PumpMessages(int milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    const DWORD passed = GetTickCount() - start;
    if (passed >= static_cast<DWORD>(milliseconds)) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(milliseconds) - passed,
                              QS_ALLINPUT);
  }
}

}  // namespace qm::refhost
