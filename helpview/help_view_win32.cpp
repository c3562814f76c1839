// The help balloon's window: a borderless pop-up whose window region is the
// balloon outline, painting its border and tail in the non-client area and
// its title and paragraphs in the client area.
//
// The geometry comes from balloon_layout.h; this file only measures texts
// with the window's fonts and draws what the layout places. GDI objects are
// held by small owners that delete them, and every selection into a device
// context by a guard that puts the previous object back.
#include "helpview/help_view.h"

#include <windows.h>

#include <vector>

#include "plugin/module_globals.h"

#include "platform/gdi_scoped_win32.h"
#include "platform/gdi_text_win32.h"
#include "platform/window_procedure_win32.h"

namespace qm {
namespace {

constexpr char kClassName[] = "QuillmarkHelpView";
constexpr char kWindowName[] = "HelpView";
constexpr int kTextCapacity = 16383;  // bytes LoadText may write, the NUL not counted

HWND AsHwnd(WindowHandle h) { return static_cast<HWND>(h); }
HDC AsHdc(DeviceContext dc) { return static_cast<HDC>(dc); }

balloon::Rect FromRECT(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRECT(const balloon::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

balloon::Rect ClientRectOf(HWND hwnd) {
  RECT r{};
  if (hwnd != nullptr) GetClientRect(hwnd, &r);
  return FromRECT(r);
}

// The size of `text` in the font selected into `dc`.
balloon::Size TextSize(HDC dc, std::string_view text) {
  const SIZE s = TextExtent(dc, text);
  return {s.cx, s.cy};
}

// The module that holds this code (the DLL in the product, the program in
// tests): the window class is registered for it.
HINSTANCE CodeModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&CodeModule), &module);
  return module;
}

// A balloon font as the host sizes its own: height from the font size base.
HFONT CreateBalloonFont(HostUiService* ui) {
  return CreateFontA(balloon::FontHeight(ui->GetFontSizeBase()), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                     FALSE, static_cast<BYTE>(ui->GetCharset() & 0xFF), OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, ui->GetFaceName(0));
}

// Text resource `id` of this library through the host's `ui`, cut at its first NUL.
std::string LoadModuleText(HostUiService* ui, int id) {
  if (ui == nullptr) return std::string();
  std::vector<char> buffer(kTextCapacity + 1, '\0');
  ui->LoadText(Module().instance, id, buffer.data(), kTextCapacity);
  buffer[kTextCapacity] = '\0';
  return std::string(buffer.data());
}

}  // namespace

CHelpView::CHelpView(HostUiService* ui) : ui_(ui) {
  if (ui_ != nullptr) {
    titleFont_.reset(CreateBalloonFont(ui_));
    bodyFont_.reset(CreateBalloonFont(ui_));
  }
}

CHelpView::~CHelpView() {
  if (hwnd_ != nullptr && IsWindow(AsHwnd(hwnd_))) DestroyWindow(AsHwnd(hwnd_));
  // Fails while another balloon's window still uses the class, as it should.
  UnregisterClassA(kClassName, CodeModule());
}

bool CHelpView::Create(WindowHandle owner) {
  if (hwnd_ != nullptr) return true;
  const HINSTANCE module = CodeModule();
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof(existing);
  if (!GetClassInfoExA(module, kClassName, &existing)) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &WindowProcedureOf<CHelpView, &CHelpView::HandleMessage>;
    wc.hInstance = module;
    wc.lpszClassName = kClassName;
    if (RegisterClassExA(&wc) == 0) return false;
  }
  // Hidden, no border and no caption: the outline is drawn in the non-client
  // area that WM_NCCALCSIZE reserves. hwnd_ is set at WM_NCCREATE.
  CreateWindowExA(0, kClassName, kWindowName, WS_POPUP, 0, 0, 0, 0, AsHwnd(owner), nullptr, module,
                  this);
  return hwnd_ != nullptr;
}

int CHelpView::SetTexts(int titleId, int textId) {
  if (titleId == titleId_ && textId == textId_) return 1;
  if (title_.empty() || titleId != titleId_) title_ = LoadModuleText(ui_, titleId);
  if (text_.empty() || textId != textId_) text_ = LoadModuleText(ui_, textId);
  titleId_ = titleId;
  textId_ = textId;
  return 0;
}

void CHelpView::SetAnchor(int x, int y) {
  anchorX_ = x;
  anchorY_ = y;
  if (hwnd_ != nullptr) UpdateLayout();
}

void CHelpView::ShowBalloon() {
  if (hwnd_ == nullptr) return;
  const HWND hwnd = AsHwnd(hwnd_);
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateLayout();
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  // Capturing again while holding the capture would report its loss to us.
  if (GetCapture() != hwnd) SetCapture(hwnd);
  const balloon::Rect client = ClientRectOf(hwnd);
  const int quadrant = GetQuadrant();
  hoverRect_ = balloon::HoverRect(client, quadrant);
  clickRect_ = balloon::ClickRect(client);
}

void CHelpView::HideBalloon() {
  if (hwnd_ == nullptr) return;
  const HWND hwnd = AsHwnd(hwnd_);
  // Releasing sends WM_CAPTURECHANGED, which comes back here with the
  // capture gone; the check keeps that second pass from releasing again.
  if (GetCapture() == hwnd) ReleaseCapture();
  ShowWindow(hwnd, SW_HIDE);
}

bool CHelpView::IsShown() const { return hwnd_ != nullptr && IsWindowVisible(AsHwnd(hwnd_)); }

balloon::Size CHelpView::DrawTitle(DeviceContext dc, bool draw) {
  if (dc == nullptr) return {};
  const HDC hdc = AsHdc(dc);
  ScopedSelectObject font(hdc, titleFont_.get());
  const balloon::Size text = TextSize(hdc, title_);
  const balloon::TitleLayout layout = balloon::LayoutTitle(ClientRectOf(AsHwnd(hwnd_)), text);
  if (draw) {
    ScopedBkMode transparent(hdc, TRANSPARENT);
    ScopedTextColor color(hdc, foreColor_);
    DrawTextIn(hdc, title_, ToRECT(layout.textBox), DT_SINGLELINE);
    ScopedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, foreColor_));
    ScopedSelectObject selectPen(hdc, pen.get());
    MoveToEx(hdc, layout.textBox.left, layout.separatorY, nullptr);
    LineTo(hdc, layout.textBox.right, layout.separatorY);
  }
  return layout.size;
}

balloon::Size CHelpView::DrawBody(DeviceContext dc, int top, bool draw) {
  if (dc == nullptr) return {};
  const HDC hdc = AsHdc(dc);
  ScopedSelectObject font(hdc, bodyFont_.get());
  ScopedBkMode transparent(hdc, TRANSPARENT);
  ScopedTextColor color(hdc, foreColor_);
  const balloon::Size wideChar = TextSize(hdc, "国");
  const balloon::BodyLayout layout = balloon::LayoutBody(
      text_, ClientRectOf(AsHwnd(hwnd_)), top, wideChar, lineBytes_,
      [hdc](std::string_view piece) { return TextSize(hdc, piece).width; });
  if (draw) {
    for (const balloon::PlacedText& piece : layout.pieces) {
      DrawTextIn(hdc, piece.bytes, ToRECT(piece.box), DT_VCENTER);
    }
  }
  return {layout.size.width, layout.size.height + balloon::kBodyBottomPad};
}

balloon::Size CHelpView::MeasureContent(DeviceContext dc) {
  const balloon::Size title = DrawTitle(dc, false);
  const balloon::Size body = DrawBody(dc, 0, false);
  return balloon::ContentSize(title, body);
}

balloon::Size CHelpView::GetBalloonSize() {
  WindowDc dc(AsHwnd(hwnd_), WindowDc::Area::kClient);
  return balloon::BalloonSize(MeasureContent(dc.get()));
}

int CHelpView::GetQuadrant() const {
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  return balloon::Quadrant({anchorX_, anchorY_}, FromRECT(desktop));
}

void CHelpView::UpdateLayout() {
  const HWND hwnd = AsHwnd(hwnd_);
  RECT desktop{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  const balloon::Placement place = balloon::PlaceBalloon(
      GetBalloonSize(), GetQuadrant(), {anchorX_, anchorY_}, FromRECT(desktop));
  const balloon::Rect& w = place.window;
  MoveWindow(hwnd, w.left, w.top, w.right - w.left, w.bottom - w.top, TRUE);

  const balloon::Rect& b = place.body;
  ScopedGdiObject<HRGN> body(CreateRoundRectRgn(b.left, b.top, b.right, b.bottom, balloon::kCornerSize,
                                         balloon::kCornerSize));
  POINT tail[3];
  for (int i = 0; i < 3; ++i) tail[i] = {place.tail[i].x, place.tail[i].y};
  ScopedGdiObject<HRGN> triangle(CreatePolygonRgn(tail, 3, ALTERNATE));
  ScopedGdiObject<HRGN> outline(CreateRectRgn(0, 0, 0, 0));
  if (body.get() == nullptr || triangle.get() == nullptr || outline.get() == nullptr) return;
  CombineRgn(outline.get(), triangle.get(), body.get(), RGN_OR);
  if (balloonRegion_.get() == nullptr) balloonRegion_.reset(CreateRectRgn(0, 0, 0, 0));
  if (balloonRegion_.get() != nullptr) CombineRgn(balloonRegion_.get(), outline.get(), nullptr, RGN_COPY);
  // From here the system owns the outline and deletes it with the window or
  // when the next region replaces it.
  if (SetWindowRgn(hwnd, outline.get(), TRUE) != 0) outline.release();
}

void CHelpView::OnEraseBackground(DeviceContext dc) {
  RECT client{};
  GetClientRect(AsHwnd(hwnd_), &client);
  ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(backColor_));
  FillRect(AsHdc(dc), &client, brush.get());
}

void CHelpView::OnPaint() {
  PaintDc dc(AsHwnd(hwnd_));
  if (dc.get() == nullptr) return;
  const balloon::Size title = DrawTitle(dc.get(), true);
  DrawBody(dc.get(), title.height + balloon::kTitleBodyGap, true);
}

std::intptr_t CHelpView::OnNcCalcSize(bool validRects, void* params) {
  const HWND hwnd = AsHwnd(hwnd_);
  // The default keeps the whole window as client area (no border, no
  // caption); the balloon then reserves its border and tail.
  const LRESULT result =
      DefWindowProcA(hwnd, WM_NCCALCSIZE, validRects ? TRUE : FALSE, reinterpret_cast<LPARAM>(params));
  if (!validRects) {
    auto* proposed = static_cast<RECT*>(params);
    *proposed = ToRECT(balloon::ClientFromWindow(FromRECT(*proposed), GetQuadrant()));
    return result;
  }
  auto* calc = static_cast<NCCALCSIZE_PARAMS*>(params);
  calc->rgrc[0] = ToRECT(balloon::ClientFromWindow(FromRECT(calc->rgrc[0]), GetQuadrant()));
  if (!EqualRect(&calc->rgrc[0], &calc->rgrc[2])) {
    // The client area moved within the window (the tail changed sides) or
    // changed size: copy nothing of the old one, all of it is repainted.
    calc->rgrc[1] = calc->rgrc[0];
    SetRectEmpty(&calc->rgrc[2]);
    return WVR_VALIDRECTS;
  }
  return result;
}

void CHelpView::OnNcPaint() {
  const HWND hwnd = AsHwnd(hwnd_);
  WindowDc dc(hwnd, WindowDc::Area::kWhole);
  if (dc.get() == nullptr) return;
  RECT window{};
  GetWindowRect(hwnd, &window);
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  OffsetRect(&client, origin.x - window.left, origin.y - window.top);
  ExcludeClipRect(dc.get(), client.left, client.top, client.right, client.bottom);

  const RECT whole{0, 0, window.right - window.left, window.bottom - window.top};
  ScopedGdiObject<HBRUSH> back(CreateSolidBrush(backColor_));
  FillRect(dc.get(), &whole, back.get());
  if (balloonRegion_.get() == nullptr) return;
  // A highlight just outside and just inside the outline, then the border
  // on it; the region ends where it started.
  const HRGN region = balloonRegion_.get();
  ScopedGdiObject<HBRUSH> light(CreateSolidBrush(balloon::LightShade(backColor_)));
  ScopedGdiObject<HBRUSH> border(CreateSolidBrush(borderColor_));
  OffsetRgn(region, 1, 1);
  FrameRgn(dc.get(), region, light.get(), 1, 1);
  OffsetRgn(region, -2, -2);
  FrameRgn(dc.get(), region, light.get(), 1, 1);
  OffsetRgn(region, 1, 1);
  FrameRgn(dc.get(), region, border.get(), 1, 1);
}

LRESULT CHelpView::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      hwnd_ = hwnd;  // before CreateWindowEx returns: WM_NCCALCSIZE needs it
      break;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      break;
    case WM_ERASEBKGND:
      OnEraseBackground(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_NCCALCSIZE:
      return OnNcCalcSize(wParam != 0, reinterpret_cast<void*>(lParam));
    case WM_NCPAINT:
      OnNcPaint();
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: {
      // Client coordinates, negative above and left of the client area (the
      // capture delivers moves from anywhere on the screen).
      const balloon::Point p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const balloon::Rect& keep = message == WM_MOUSEMOVE ? hoverRect_ : clickRect_;
      if (!balloon::Contains(keep, p)) HideBalloon();
      break;
    }
    case WM_CAPTURECHANGED:
      HideBalloon();
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace qm
