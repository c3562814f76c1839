// The layer's parameter bar: the help icon, the row's texts, the three
// fields as child windows of the pane's window, the recalculate button,
// and the help balloon. The positions come from param_bar_layout.h.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <tuple>
#include <utility>

#include "avgprice/avg_price_layer.h"
#include "avgprice/layer_paint_win32.h"
#include "avgprice/param_bar_layout.h"
#include "helpview/help_view.h"
#include "interface/pane.h"
#include "plugin/module_globals.h"
#include "plugin/module_state.h"
#include "plugin/plugin_core.h"

namespace qm {
namespace {

constexpr COLORREF kButtonFrameColor = RGB(255, 0, 0);
constexpr int kIconImage = 1;  // LoadIconImage's type of an icon
// Our handling of the fields' keys, and of the picker's calendar.
constexpr UINT_PTR kFieldSubclassId = 1;
constexpr UINT_PTR kDropDownSubclassId = 2;
// The timer, on the field that shows the tip, that ends the tip.
constexpr UINT_PTR kTipTimerId = 0x5149;
constexpr UINT kTipMilliseconds = 6000;

// The texts' format: one line, vertically centred, left-aligned.
constexpr UINT kItemFormat = DT_LEFT | DT_SINGLELINE | DT_VCENTER;

// Makes the date picker's window class available, once per process.
void RegisterDatePickerClass() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_DATE_CLASSES;
    return InitCommonControlsEx(&classes) != FALSE;
  }();
  (void)registered;
}

// A visible child window of `parent` of class `windowClass`, control id
// `id`, with `text`, at an empty rectangle; null when it cannot be created.
HWND CreateField(const char* windowClass, const char* text, DWORD style, int id, HWND parent) {
  // WS_TABSTOP: the fields are tab stops, as dialog navigation expects.
  return CreateWindowExA(0, windowClass, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0,
                         0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         static_cast<HINSTANCE>(Module().instance), nullptr);
}

// A visible single-line edit field with `text` (GBK), otherwise as
// CreateField makes its fields. It is a Unicode window: a character that an
// input method types reaches it whole, where an ANSI edit window can be
// handed the two bytes of a double-byte character one by one (the system
// sends them so to a window of the code page) and, under wine, keep
// neither. Its text is read and written in the code page as before
// (GetWindowTextA, SetWindowTextA).
HWND CreateEditField(const std::string& text, DWORD style, int id, HWND parent) {
  const HWND field =
      CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0,
                      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      static_cast<HINSTANCE>(Module().instance), nullptr);
  if (field != nullptr) SetWindowTextA(field, text.c_str());
  return field;
}

// Moves `field` to `box`, repainting it.
void PlaceField(HWND field, const LayerRect& box) {
  if (field != nullptr)
    MoveWindow(field, box.left, box.top, box.right - box.left, box.bottom - box.top, TRUE);
}

std::string WindowText(HWND window) {
  if (window == nullptr) return std::string();
  const int length = GetWindowTextLengthA(window);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

// The picker's date as yyyymmdd. Its answer is not examined: a picker
// without a date leaves the record zero.
std::int32_t PickerDate(HWND picker) {
  SYSTEMTIME time{};
  if (picker != nullptr)
    SendMessageA(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
  return DateFromCalendar({time.wYear, time.wMonth, time.wDay});
}

void SetPickerDate(HWND picker, std::int32_t date) {
  if (picker == nullptr) return;
  const CalendarDate day = CalendarFromDate(date);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(day.year);
  time.wMonth = static_cast<WORD>(day.month);
  time.wDay = static_cast<WORD>(day.day);
  SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

// The edit field's first text: the saved coefficient, or 0.5 without one.
std::string CoefficientText(std::int32_t paramsValid, float coefficient) {
  return paramsValid == 1 ? FormatTwoDecimals(coefficient) : std::string(kDefaultCoefText);
}

}  // namespace

void CAvgPriceLayer::LoadHelpIcon() {
  HostUiService* ui = core_ != nullptr ? core_->ui() : nullptr;
  if (ui == nullptr) return;
  helpIcon_.reset(static_cast<HICON>(ui->LoadIconImage(Module().instance, kHelpIconId, kIconImage,
                                                       kHelpIconSize, kHelpIconSize, 0)));
  ICONINFO info{};
  if (helpIcon_.get() == nullptr || !GetIconInfo(helpIcon_.get(), &info)) return;
  // The information's two bitmaps are ours to free.
  const ScopedGdiObject<HBITMAP> mask(info.hbmMask);
  const ScopedGdiObject<HBITMAP> color(info.hbmColor);
  // An icon's hot spot is its centre.
  iconWidth_ = 2 * static_cast<int>(info.xHotspot);
  iconHeight_ = 2 * static_cast<int>(info.yHotspot);
}

int QM_CALL CAvgPriceLayer::PaintBar(DeviceContext context, const LayerRect*, int x, int y,
                                     std::int32_t) {
  return HostCall(0, [&] {
    PaintBarRow(static_cast<HDC>(context), x, y);
    return 0;
  });
}

void CAvgPriceLayer::PaintBarRow(HDC dc, int x, int y) {
  // Painted only while the pane has a current bar.
  if (pane_->axis == nullptr || pane_->series == nullptr || pane_->axis->currentBar < 0) return;
  const int dpi = ScreenDpi(App());
  FillBackground(dc, barRect_);
  if (helpIcon_.get() != nullptr) {
    iconRect_ = HelpIconRect(x, y, iconWidth_, barRect_.bottom);
    DrawIconEx(dc, iconRect_.left, iconRect_.top, helpIcon_.get(), iconWidth_, iconHeight_, 0,
               nullptr, DI_NORMAL);
  }

  const std::string value = FormatTwoDecimals(calc_.GetAvgPrice(pane_->axis->currentBar));
  BarTextWidths widths;
  widths.name = TextWidth(dc, kBarNameText);
  widths.value = TextWidth(dc, value);
  widths.dateLabel = TextWidth(dc, kDateLabelText);
  widths.priceLabel = TextWidth(dc, kPriceLabelText);
  widths.changeLabel = TextWidth(dc, kChangeLabelText);
  const ParamBarItems items = LayOutParamBar(iconRect_, widths, dpi);

  DrawTextIn(dc, kBarNameText, items.name, kItemFormat);
  DrawTextIn(dc, value, items.value, kItemFormat);
  DrawTextIn(dc, kDateLabelText, items.dateLabel, kItemFormat);

  if (datePicker_.get() == nullptr) CreateFields(items.datePicker);
  PlaceField(datePicker_.get(), CentredFieldBox(items.datePicker, fieldTextHeight_));
  DrawTextIn(dc, kPriceLabelText, items.priceLabel, kItemFormat);
  PlaceField(priceCoefEdit_.get(), CentredFieldBox(items.priceEdit, fieldTextHeight_));
  DrawTextIn(dc, kChangeLabelText, items.changeLabel, kItemFormat);
  PlaceField(changeCoefEdit_.get(), CentredFieldBox(items.changeEdit, fieldTextHeight_));

  buttonRect_ = items.button;
  const ScopedBrush frame(CreateSolidBrush(kButtonFrameColor));
  for (const LayerRect& edge : ButtonFrameEdges(buttonRect_)) {
    const RECT rect = ToRect(edge);
    FillRect(dc, &rect, frame.get());
  }
  DrawTextIn(dc, kRecalculateText, buttonRect_, DT_CENTER | DT_TOP | DT_SINGLELINE);
}

void CAvgPriceLayer::CreateFields(const LayerRect& box) {
  const HWND parent = PaneHwnd();
  RegisterDatePickerClass();
  datePicker_.reset(CreateField(DATETIMEPICK_CLASSA, "", 0, kDatePickerId, parent));
  if (const HWND picker = datePicker_.get(); picker != nullptr) {
    // The picker gives itself a sunken edge, two pixels on each side of a
    // box as low as the bar: without it, its text has the edit fields'
    // room, and it looks like them.
    const LONG_PTR ex = GetWindowLongPtrA(picker, GWL_EXSTYLE);
    SetWindowLongPtrA(picker, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE));
    SetWindowPos(picker, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  if (paramsValid_ == 1) SetPickerDate(datePicker_.get(), params_.initialDate);
  // Edit fields: single line, no border; they scroll sideways under a long text.
  const DWORD editStyle = ES_LEFT | ES_AUTOHSCROLL;
  priceCoefEdit_.reset(CreateEditField(CoefficientText(paramsValid_, params_.priceMedianCoef),
                                       editStyle, kPriceCoefEditId, parent));
  changeCoefEdit_.reset(CreateEditField(CoefficientText(paramsValid_, params_.changeMedianCoef),
                                        editStyle, kChangeCoefEditId, parent));

  const HFONT font = FieldFont(box.bottom - box.top);
  if (font != nullptr) {
    const WindowDc screen(nullptr, WindowDc::Area::kClient);
    const ScopedSelectObject select(screen.get(), font);
    TEXTMETRICA metrics{};
    if (GetTextMetricsA(screen.get(), &metrics)) fieldTextHeight_ = metrics.tmHeight;
  }
  for (const HWND field : {datePicker_.get(), priceCoefEdit_.get(), changeCoefEdit_.get()}) {
    if (field == nullptr) continue;
    // The system font the fields start with is taller than the bar at the
    // base resolution and too small at high ones.
    if (font != nullptr) SendMessageA(field, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowSubclass(field, &CAvgPriceLayer::FieldProcedure, kFieldSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
  }
  // What they start with is in effect until the first recalculation.
  KeepAppliedFields();
}

HFONT CAvgPriceLayer::FieldFont(int boxHeight) {
  if (fieldFont_.get() != nullptr) return fieldFont_.get();
  const HFONT pane = StyleFont();
  LOGFONTA face{};
  if (pane != nullptr) {
    const WindowDc screen(nullptr, WindowDc::Area::kClient);
    const ScopedSelectObject select(screen.get(), pane);
    TEXTMETRICA metrics{};
    if (GetTextMetricsA(screen.get(), &metrics) && metrics.tmHeight <= boxHeight) return pane;
    GetObjectA(pane, sizeof face, &face);
  } else {
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
  }
  // The pane's face (or the system's GUI face) at a cell height that leaves
  // a pixel above and below the text.
  face.lfHeight = FieldFontCellHeight(boxHeight);
  face.lfWidth = 0;
  fieldFont_.reset(CreateFontIndirectA(&face));
  return fieldFont_.get();
}

LRESULT CALLBACK CAvgPriceLayer::FieldProcedure(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  auto* layer = reinterpret_cast<CAvgPriceLayer*>(data);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, &CAvgPriceLayer::FieldProcedure, id);
    return DefSubclassProc(window, message, wParam, lParam);
  }
  if (id == kDropDownSubclassId) {
    // The picker's calendar: Esc and the loss of the focus (a click on the
    // chart, say) close it, as they close a drop-down list.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
      HostCall([&] {
        layer->CloseDropDown();
        SetFocus(layer->datePicker_.get());
      });
      return 0;
    }
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_KILLFOCUS) HostCall([&] { layer->CloseDropDown(); });
    return result;
  }
  switch (message) {
    case WM_TIMER:
      if (wParam == kTipTimerId) {
        HostCall([&] { layer->HideTip(); });
        return 0;
      }
      break;
    case WM_KILLFOCUS:
      if (window == layer->tipField_) HostCall([&] { layer->HideTip(); });
      break;
    case WM_KEYDOWN:
      // Any key ends the tip; Enter may show it again.
      HostCall([&] { layer->HideTip(); });
      if (HostCall(false, [&] { return layer->OnFieldKey(window, wParam); })) return 0;
      break;
    case WM_CHAR:
      // Their characters would only make the field beep.
      if (wParam == '\r' || wParam == '\t' || wParam == 0x1B) return 0;
      break;
    case WM_GETDLGCODE: {
      // A host that runs dialog navigation on its window (IsDialogMessage)
      // would take Tab, Enter and Esc for its own controls; the fields ask
      // for them, since the host's dialog knows nothing of the pane's
      // fields (they are not its children).
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      const LRESULT code = DefSubclassProc(window, message, wParam, lParam);
      if (key != nullptr && key->message == WM_KEYDOWN &&
          (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE || key->wParam == VK_TAB))
        return code | DLGC_WANTMESSAGE;
      return code;
    }
    default:
      break;
  }
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
    HostCall([&] { layer->WatchDropDown(window); });
  return result;
}

HWND CAvgPriceLayer::DropDown() const {
  const HWND picker = datePicker_.get();
  return picker != nullptr
             ? reinterpret_cast<HWND>(SendMessageA(picker, DTM_GETMONTHCAL, 0, 0))
             : nullptr;
}

void CAvgPriceLayer::WatchDropDown(HWND field) {
  if (field != datePicker_.get()) return;
  const HWND calendar = DropDown();
  if (calendar != nullptr && IsWindowVisible(calendar)) {
    SetWindowSubclass(calendar, &CAvgPriceLayer::FieldProcedure, kDropDownSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
  }
}

void CAvgPriceLayer::CloseDropDown() {
  const HWND calendar = DropDown();
  if (calendar == nullptr || !IsWindowVisible(calendar)) return;
  SendMessageA(datePicker_.get(), DTM_CLOSEMONTHCAL, 0, 0);
  // A picker that does not know the message leaves it open.
  if (IsWindowVisible(calendar)) ShowWindow(calendar, SW_HIDE);
}

bool CAvgPriceLayer::OnFieldKey(HWND field, WPARAM key) {
  switch (key) {
    case VK_RETURN:
      Recalculate();
      return true;
    case VK_TAB: {
      // Picker, price coefficient, change coefficient, and round again.
      const HWND order[] = {datePicker_.get(), priceCoefEdit_.get(), changeCoefEdit_.get()};
      const int count = 3;
      int at = 0;
      while (at < count && order[at] != field) ++at;
      if (at == count) return false;
      const int step = (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? count - 1 : 1;
      const HWND next = order[(at + step) % count];
      SetFocus(next);
      if (next != datePicker_.get()) SendMessageA(next, EM_SETSEL, 0, -1);
      return true;
    }
    case VK_ESCAPE:
      // What the fields show is what is in effect again; then back to the
      // chart, whose keys move the bars.
      CloseDropDown();
      RestoreAppliedFields();
      if (const HWND pane = PaneHwnd(); pane != nullptr) SetFocus(pane);
      return true;
    default:
      return false;
  }
}

void CAvgPriceLayer::OnLButtonDown(HWND, int x, int y) {
  switch (HitTestBar(iconRect_, buttonRect_, x, y)) {
    case BarHit::kHelp:
      ShowHelp(1, 2);
      break;
    case BarHit::kRecalculate:
      Recalculate();
      break;
    case BarHit::kNone:
      break;
  }
}

void CAvgPriceLayer::Recalculate() {
  // A field whose text is not wholly a number would be saved as a
  // coefficient other than the one it shows, and one too large for a
  // 32-bit float as infinity: refuse it, show which field it is and say
  // why.
  const std::string priceText = WindowText(priceCoefEdit_.get());
  const std::string changeText = WindowText(changeCoefEdit_.get());
  float price = 0, change = 0;
  for (const auto& [field, text, value] :
       {std::tuple{priceCoefEdit_.get(), &priceText, &price},
        std::tuple{changeCoefEdit_.get(), &changeText, &change}}) {
    if (field == nullptr) continue;
    const CoefficientProblem problem = ReadCoefficientField(*text, value);
    if (problem == CoefficientProblem::kNone) continue;
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
    MessageBeep(MB_ICONWARNING);
    ShowTip(field, CoefficientTipText(problem));
    return;
  }
  HideTip();
  applied_ = true;
  params_.initialDate = PickerDate(datePicker_.get());
  if (priceCoefEdit_.get() != nullptr) params_.priceMedianCoef = price;
  if (changeCoefEdit_.get() != nullptr) params_.changeMedianCoef = change;
  KeepAppliedFields();

  const std::uint32_t chartValue = pane_->chart->GetParamsContext();
  if (core_ != nullptr) {
    core_->SetParams(chartValue, params_.initialDate, params_.priceMedianCoef,
                     params_.changeMedianCoef);
  }
  Calculate();
  Rescale();
  rescalePending_ = 1;
  if (const HWND window = PaneHwnd(); window != nullptr) InvalidateArea(window, plotRect_);
}

void CAvgPriceLayer::KeepAppliedFields() {
  appliedPriceText_ = WindowText(priceCoefEdit_.get());
  appliedChangeText_ = WindowText(changeCoefEdit_.get());
  appliedDate_ = PickerDate(datePicker_.get());
}

void CAvgPriceLayer::RestoreAppliedFields() {
  HideTip();
  if (priceCoefEdit_.get() != nullptr) SetWindowTextA(priceCoefEdit_.get(), appliedPriceText_.c_str());
  if (changeCoefEdit_.get() != nullptr)
    SetWindowTextA(changeCoefEdit_.get(), appliedChangeText_.c_str());
  if (appliedDate_ != 0) SetPickerDate(datePicker_.get(), appliedDate_);
}

void CAvgPriceLayer::ShowTip(HWND field, const std::string& text) {
  HideTip();
  if (tip_.get() == nullptr) {
    // A tracking tooltip in the balloon form, as an edit field shows its
    // own balloon tips; a pop-up owned by the pane's window.
    tip_.reset(CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP | TTS_BALLOON,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               PaneHwnd(), nullptr, static_cast<HINSTANCE>(Module().instance),
                               nullptr));
    if (tip_.get() == nullptr) return;
    TOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_CENTERTIP;
    tool.hwnd = PaneHwnd();
    tool.uId = 1;
    tool.lpszText = const_cast<char*>("");
    SendMessageA(tip_.get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(tip_.get(), TTM_SETMAXTIPWIDTH, 0, DpiScaled(300, ScreenDpi(App())));
  }
  TOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.hwnd = PaneHwnd();
  tool.uId = 1;
  tool.lpszText = const_cast<char*>(text.c_str());
  SendMessageA(tip_.get(), TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  RECT box{};
  GetWindowRect(field, &box);
  SendMessageA(tip_.get(), TTM_TRACKPOSITION, 0,
               MAKELPARAM((box.left + box.right) / 2, box.bottom));
  SendMessageA(tip_.get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  tipField_ = field;
  SetTimer(field, kTipTimerId, kTipMilliseconds, nullptr);
}

void CAvgPriceLayer::HideTip() {
  if (tipField_ == nullptr) return;
  KillTimer(tipField_, kTipTimerId);
  tipField_ = nullptr;
  if (tip_.get() == nullptr) return;
  TOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.hwnd = PaneHwnd();
  tool.uId = 1;
  SendMessageA(tip_.get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

void CAvgPriceLayer::ShowHelp(int titleId, int textId) {
  const HWND parent = PaneHwnd();
  if (helpView_ == nullptr) {
    helpView_ = std::make_unique<CHelpView>(core_ != nullptr ? core_->ui() : nullptr);
    helpView_->Create(parent);
  }
  helpView_->SetTexts(titleId, textId);
  const bool dark = pane_->style != nullptr && pane_->style->IsDarkScheme() != 0;
  helpView_->SetBackColor(dark ? kHelpDarkBack : kHelpLightBack);
  helpView_->SetBorderColor(dark ? kHelpDarkBack : kHelpLightBack);
  helpView_->SetForeColor(dark ? kHelpDarkFore : kHelpLightFore);
  // The tail points at the centre of the help icon, in screen coordinates.
  RECT outer{};
  if (parent != nullptr) GetWindowRect(parent, &outer);
  const int x = outer.left + iconRect_.left + (iconRect_.right - iconRect_.left) / 2;
  const int y = outer.top + iconRect_.top + (iconRect_.bottom - iconRect_.top) / 2;
  helpView_->SetAnchor(x, y);
  helpView_->ShowBalloon();
}

}  // namespace qm
