// The layer's parameter bar: the help icon, the row's texts, the three
// fields as child windows of the pane's window, the recalculate button,
// and the help balloon. The positions come from param_bar_layout.h.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "avgprice/avg_price_layer.h"
#include "avgprice/layer_paint_win32.h"
#include "avgprice/param_bar_layout.h"
#include "helpview/help_view.h"
#include "host/pane.h"
#include "plugin/module_globals.h"
#include "plugin/module_state.h"
#include "plugin/sector_plugin.h"

namespace qm {
namespace {

constexpr COLORREF kButtonFrameColor = RGB(255, 0, 0);
constexpr int kIconImage = 1;  // LoadIconImage's type of an icon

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
  return CreateWindowExA(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         static_cast<HINSTANCE>(Module().instance), nullptr);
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

// The edit field's first text: the saved coefficient, or 0.5 without one.
std::string CoefficientText(std::int32_t paramsValid, float coefficient) {
  return paramsValid == 1 ? FormatTwoDecimals(coefficient) : std::string(kDefaultCoefText);
}

}  // namespace

void CAvgPriceLayer::LoadHelpIcon() {
  HostUiService* ui = Module().ui;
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
  const int dpi = ScreenDpi();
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

  const HWND parent = PaneHwnd();
  if (datePicker_.get() == nullptr) {
    RegisterDatePickerClass();
    datePicker_.reset(CreateField(DATETIMEPICK_CLASSA, "", 0, kDatePickerId, parent));
    if (datePicker_.get() != nullptr && paramsValid_ == 1) {
      const CalendarDate date = CalendarFromDate(params_.initialDate);
      SYSTEMTIME time{};
      time.wYear = static_cast<WORD>(date.year);
      time.wMonth = static_cast<WORD>(date.month);
      time.wDay = static_cast<WORD>(date.day);
      SendMessageA(datePicker_.get(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    }
  }
  PlaceField(datePicker_.get(), items.datePicker);

  // Edit fields: single line, no border; they scroll sideways under a long text.
  const DWORD editStyle = ES_LEFT | ES_AUTOHSCROLL;
  DrawTextIn(dc, kPriceLabelText, items.priceLabel, kItemFormat);
  if (priceCoefEdit_.get() == nullptr) {
    const std::string text = CoefficientText(paramsValid_, params_.priceMedianCoef);
    priceCoefEdit_.reset(CreateField("EDIT", text.c_str(), editStyle, kPriceCoefEditId, parent));
  }
  PlaceField(priceCoefEdit_.get(), items.priceEdit);
  DrawTextIn(dc, kChangeLabelText, items.changeLabel, kItemFormat);
  if (changeCoefEdit_.get() == nullptr) {
    const std::string text = CoefficientText(paramsValid_, params_.changeMedianCoef);
    changeCoefEdit_.reset(CreateField("EDIT", text.c_str(), editStyle, kChangeCoefEditId, parent));
  }
  PlaceField(changeCoefEdit_.get(), items.changeEdit);

  buttonRect_ = items.button;
  const ScopedBrush frame(CreateSolidBrush(kButtonFrameColor));
  for (const LayerRect& edge : ButtonFrameEdges(buttonRect_)) {
    const RECT rect = ToRect(edge);
    FillRect(dc, &rect, frame.get());
  }
  DrawTextIn(dc, kRecalculateText, buttonRect_, DT_CENTER | DT_TOP | DT_SINGLELINE);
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
  // The picker's answer is not examined: a picker without a date leaves the
  // record zero.
  SYSTEMTIME time{};
  SendMessageA(datePicker_.get(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
  params_.initialDate = DateFromCalendar({time.wYear, time.wMonth, time.wDay});
  params_.priceMedianCoef = ParseCoefficient(WindowText(priceCoefEdit_.get()));
  params_.changeMedianCoef = ParseCoefficient(WindowText(changeCoefEdit_.get()));

  const std::uint32_t chartValue = pane_->chart->GetParamsContext();
  if (CSectorPlugin* plugin = Module().plugin; plugin != nullptr) {
    plugin->SetParams(chartValue, params_.initialDate, params_.priceMedianCoef,
                      params_.changeMedianCoef);
  }
  calc_.Calculate(pane_->series, params_.initialDate, params_.priceMedianCoef,
                  params_.changeMedianCoef);
  Rescale();
  rescalePending_ = 1;
  if (const HWND window = PaneHwnd(); window != nullptr) InvalidateArea(window, plotRect_);
}

void CAvgPriceLayer::ShowHelp(int titleId, int textId) {
  const HWND parent = PaneHwnd();
  if (helpView_ == nullptr) {
    helpView_ = std::make_unique<CHelpView>();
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
