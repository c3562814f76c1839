// CAvgPriceLayer: the average-price index drawn in one chart pane.
//
// The host creates a layer through CAvgPriceIndicator::CreateLayer for each
// pane that shows the indicator. The layer owns the pane's calculation
// (CAvgPriceCalc), which it runs at construction when saved parameters
// exist and again whenever the user presses the recalculate button; it
// never recalculates on paint. It paints, inside the plot rectangle the
// host gives it, the parameter bar (param_bar_layout.h) and below it the
// grid and the red index curve in the layer's own value scale, and the
// scale's labels and hover label in the scale column
// (avg_price_layout.h). The bar's three fields are real child windows of
// the pane's window: two edit fields and a date picker, created at the
// first paint of the bar in a font that fits the bar; the help icon opens
// the help balloon (CHelpView). In the fields Enter recalculates, Tab and
// Shift+Tab move between them and Esc gives the keys back to the chart; the
// picker's calendar closes on Esc and when it loses the focus.
//
// What the drawing adds so that a user can read it: a single valued bar
// shows as a short mark, the scale drops labels that would overlap in a
// short curve area, and an applied initial date that is no bar of the
// series gets a note in the curve area, since its curve is empty: the next
// trading day, or that the date lies before or after the sector's data;
// so does a pane without parameters in effect, saying what to give and
// that 重新计算 applies it.
// A coefficient field whose text is not wholly a number is refused with a
// tip at the field saying what it needs, and Esc puts back the values in
// effect, so that the fields never show coefficients other than those
// applied without the user seeing it.
//
// Every layer of every pane shares the one set of parameters of the plug-in
// core it was made with (PluginCore::GetParams/SetParams), and holds a
// reference to that core, so a layer keeps working after the plug-in object
// ended. A layer keeps the
// host's PaneContext, which must outlive it, and no pointer to its
// indicator. User-interface thread only; Windows build only
// (avg_price_layer_win32.cpp).
#ifndef QUILLMARK_AVGPRICE_AVG_PRICE_LAYER_H_
#define QUILLMARK_AVGPRICE_AVG_PRICE_LAYER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "avgprice/avg_price_calc.h"
#include "avgprice/avg_price_layout.h"
#include "interface/chart_interfaces.h"
#include "platform/gdi_scoped_win32.h"
#include "plugin/avg_price_params.h"
#include "plugin/plugin_core.h"

namespace qm {

class CHelpView;
struct PaneContext;

class CAvgPriceLayer final : public ChartLayer {
 public:
  // A layer for `pane`, which PaneAllowsLayer accepted, on `core`: loads the
  // help icon, takes the saved parameters and, when there are any,
  // calculates and finds the value range. Allocate with new: the host ends
  // it with Release.
  CAvgPriceLayer(PaneContext* pane, CoreRef core);
  CAvgPriceLayer(const CAvgPriceLayer&) = delete;
  CAvgPriceLayer& operator=(const CAvgPriceLayer&) = delete;

  void* QM_CALL Query(int id) override;
  void QM_CALL Layout(LayerRect scale, LayerRect plot) override;
  // Mouse moves update the hover label; a left click on the help icon opens
  // the balloon, on the recalculate button applies the fields.
  int QM_CALL OnMouse(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                      std::intptr_t lParam, std::int32_t reserved) override;
  // Nothing without the pane's axis or series. Finds the value range anew
  // when the visible bars changed or a recalculation asked for it.
  void QM_CALL Paint(DeviceContext dc, const LayerRect* update, std::int32_t value1,
                     std::int32_t value2, std::int32_t value3, std::int32_t value4) override;
  // Paints nothing while the pane has no current bar.
  int QM_CALL PaintBar(DeviceContext dc, const LayerRect* update, int x, int y,
                       std::int32_t reserved) override;
  int QM_CALL GetValueRange(float* low, float* high, std::int32_t reserved) override;
  void QM_CALL Reserved6(std::int32_t value1, std::int32_t value2) override;
  void QM_CALL Release() override;
  void QM_CALL Reserved8(std::int32_t value) override;
  int QM_CALL Reserved9() override;
  void QM_CALL Reserved10(std::int32_t value) override;
  void* QM_CALL Destroy(std::uint32_t flags) override;

 private:
  template <class T>
  friend void* DestroySlot(T*, std::uint32_t);
  // Destroys the icon, the balloon, then the three fields.
  ~CAvgPriceLayer();

  // The index at `bar` (0 where there is none).
  float GetBarValue(int bar) const { return calc_.GetAvgPrice(bar); }
  // Finds the value range of the visible bars.
  void Rescale();
  // The pane's window handle, or null.
  HWND PaneHwnd() const;
  // The host's application object of the core, or null.
  HostApp* App() const { return core_ != nullptr ? core_->app() : nullptr; }
  void FillBackground(HDC dc, const LayerRect& r) const;
  COLORREF StyleColor(int index) const;
  HFONT StyleFont() const;

  void PaintGrid(HDC dc);
  void PaintCurve(HDC dc);
  // The note on an empty curve: no parameters in effect, or an applied
  // initial date that is not a bar of the series.
  void PaintNote(HDC dc);
  void PaintScale(HDC dc);
  void PaintBarRow(HDC dc, int x, int y);
  // Creates the three fields at their first paint, in the font that fits
  // their `box` (one of their rectangles).
  void CreateFields(const LayerRect& box);
  // The fields' font: the pane's when it fits `boxHeight`, otherwise one of
  // the bar's own (fieldFont_), made on the first call.
  HFONT FieldFont(int boxHeight);

  // Runs the calculation with params_ and, when the initial date is no bar
  // of the series, words the note about it.
  void Calculate();

  // Loads the help icon and measures it.
  void LoadHelpIcon();
  void OnMouseMove(HWND window, int x, int y);
  void OnLButtonDown(HWND window, int x, int y);
  // Reads the three fields into params_, stores them with the plug-in,
  // recalculates and repaints the whole layer. A coefficient field whose
  // text is not wholly a number, or a number beyond the range of a 32-bit
  // float (ReadCoefficientField), stops it first:
  // nothing is read or stored, the field gets the focus with its text
  // selected, the warning sound plays and a tip at the field says why.
  void Recalculate();
  // Shows the tip `text` (GBK) below the middle of `field`, until a key in
  // a field, the field's loss of the focus or a few seconds end it.
  void ShowTip(HWND field, const std::string& text);
  void HideTip();
  // Puts the values in effect back into the three fields: the texts and
  // the date they last applied (or started with).
  void RestoreAppliedFields();
  // Remembers what the three fields hold now as the values in effect.
  void KeepAppliedFields();
  // The keys of the fields (subclass procedure in param_bar_win32.cpp):
  // Enter recalculates, Tab and Shift+Tab move between the fields, Esc puts
  // back the values in effect and gives the focus back to the pane's
  // window. True when the key was taken.
  bool OnFieldKey(HWND field, WPARAM key);
  static LRESULT CALLBACK FieldProcedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR layer);
  // The date picker's drop-down calendar, or null.
  HWND DropDown() const;
  // After a click or key on `field`: when it is the picker and its calendar
  // has dropped down, our procedure watches the calendar's keys and focus.
  void WatchDropDown(HWND field);
  // Closes the picker's calendar if it is open.
  void CloseDropDown();
  void ShowHelp(int titleId, int textId);

  PaneContext* pane_;
  CoreRef core_;  // before calc_, which is made with it
  std::int32_t shownFirstBar_ = 0;
  std::int32_t shownLastBar_ = 0;
  std::int32_t shownCurrentBar_ = 0;
  ValueRange range_;
  LayerRect plotRect_{};
  LayerRect barRect_{};
  LayerRect scaleRect_{};
  LayerRect chartRect_{};
  LayerRect hoverLabelRect_{};
  std::int32_t hoverY_ = 0;
  std::int32_t collapsed_ = 0;
  std::unique_ptr<CHelpView> helpView_;
  ScopedIcon helpIcon_;
  LayerRect iconRect_{};
  int iconWidth_ = 0;
  int iconHeight_ = 0;
  ScopedFont fieldFont_;  // the fields' font when the pane's does not fit; before them
  int fieldTextHeight_ = 0;  // the cell height of the fields' font
  ScopedChildWindow priceCoefEdit_;
  ScopedChildWindow changeCoefEdit_;
  ScopedChildWindow datePicker_;
  LayerRect buttonRect_{};
  CAvgPriceCalc calc_;
  std::int32_t rescalePending_ = 0;
  std::int32_t paramsValid_ = 0;
  bool applied_ = false;  // parameters in effect: saved ones, or applied in this pane
  AvgPriceParams params_{};
  std::string dateNote_;  // GBK; empty while the applied initial date is a bar of the series
  ScopedChildWindow tip_;  // the refused field's tip, a tooltip window; made on first use
  HWND tipField_ = nullptr;  // the field the tip is shown at, or null
  std::string appliedPriceText_;   // the fields' texts of the values in effect
  std::string appliedChangeText_;
  std::int32_t appliedDate_ = 0;  // the picker's date in effect, yyyymmdd
};

}  // namespace qm

#endif  // QUILLMARK_AVGPRICE_AVG_PRICE_LAYER_H_
