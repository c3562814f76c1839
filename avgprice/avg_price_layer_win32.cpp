// The layer's life, layout, mouse handling and the painting of its curve
// area and value scale. The parameter bar is in param_bar_win32.cpp.
#include "avgprice/avg_price_layer.h"

#include <windows.h>

#include <utility>

#include "avgprice/avg_price_indicator.h"
#include "avgprice/layer_paint_win32.h"
#include "avgprice/param_bar_layout.h"
#include "helpview/help_view.h"
#include "interface/pane.h"
#include "plugin/module_state.h"
#include "plugin/plugin_core.h"

namespace qm {
namespace {

constexpr COLORREF kCurveColor = RGB(255, 0, 0);

// True when the update rectangle `update` (null: all of the window) reaches `r`.
bool UpdateReaches(const LayerRect* update, const LayerRect& r) {
  // The null test comes first, so `update` is dereferenced only when there is a rectangle.
  return update == nullptr || Touches(*update, r);
}

}  // namespace

ChartLayer* NewAvgPriceLayer(PaneContext* pane, CoreRef core) {
  return new CAvgPriceLayer(pane, std::move(core));
}

// `calc_` is built from the member `core_`, because the parameter has already been moved from;
// this needs `core_` declared ahead of `calc_` in the class. The pane is only borrowed: the
// destructor leaves it alone.
CAvgPriceLayer::CAvgPriceLayer(PaneContext* pane, CoreRef core)
    : pane_(pane), core_(std::move(core)), calc_(core_) {
  LoadHelpIcon();
  const std::uint32_t chartValue = pane_->chart->GetParamsContext();
  if (core_ != nullptr) {
    paramsValid_ = core_->GetParams(chartValue, &params_.initialDate, &params_.priceMedianCoef,
                                    &params_.changeMedianCoef);
  }
  // Without stored parameters nothing is calculated here and `range_` keeps its initial 0 to 0
  // until the first Paint calls Rescale.
  if (paramsValid_ != 0) {
    applied_ = true;
    Calculate();
    Rescale();
  }
}

// Recalculates the values and then works out the note that explains an initial date with no bar.
// It neither refreshes `range_` nor asks for a repaint, so the caller has to follow it with
// Rescale, as the constructor does.
void CAvgPriceLayer::Calculate() {
  calc_.Calculate(pane_->series, params_.initialDate, params_.priceMedianCoef,
                  params_.changeMedianCoef);
  CalcContext* series = pane_->series;
  // Cleared before the early return, or the note of an earlier date would stay once a date with a
  // bar is applied.
  dateNote_.clear();
  if (series->FindDate(params_.initialDate) >= 0) return;
  // The bars are in date order: the first one after the date, by halving.
  const int count = series->GetBarCount();
  // Bars before `low` are on or before the date, bars from `high` on are after it. For 20130504
  // among ten bars starting 0502, 0503, 0506, the middles 5 and 2 lower `high` to 2, then middle 1
  // raises `low` to 2: the bar of 0506.
  int low = 0, high = count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (series->GetBarDate(middle) <= params_.initialDate) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const std::int32_t first = count > 0 ? series->GetBarDate(0) : 0;
  const std::int32_t last = count > 0 ? series->GetBarDate(count - 1) : 0;
  // `low` equals `count` when no bar follows the date, and 0 then stands for "no next day"; an
  // empty series gives 0 for all three dates.
  const std::int32_t next = low < count ? series->GetBarDate(low) : 0;
  dateNote_ = InitialDateNoteText(params_.initialDate, first, last, next);
}

CAvgPriceLayer::~CAvgPriceLayer() {
  helpIcon_.reset();
  tip_.reset();
  helpView_.reset();  // destroys the balloon's window with it
  datePicker_.reset();
  changeCoefEdit_.reset();
  priceCoefEdit_.reset();
  fieldFont_.reset();  // after the fields that used it
}

void* QM_CALL CAvgPriceLayer::Query(int id) {
  // The cast to ChartLayer* comes before the conversion to void*, since the caller reads the
  // pointer back as a ChartLayer and a base's address may differ from the object's.
  return (id == 0 || id == kChartLayerId) ? static_cast<ChartLayer*>(this) : nullptr;
}

// The scale rectangle comes first, the plot second. Only the rectangles are stored; for a plot of
// rows 0 to 400 at 96 dpi the bar ends at row 16 and the curve area starts at 17.
void QM_CALL CAvgPriceLayer::Layout(LayerRect scale, LayerRect plot) {
  HostCall([&] {
    plotRect_ = plot;
    scaleRect_ = scale;
    const LayerLayout layout = LayOutLayer(plot, ScreenDpi(App()));
    collapsed_ = layout.collapsed;
    barRect_ = layout.bar;
    chartRect_ = layout.chart;
  });
}

int QM_CALL CAvgPriceLayer::OnMouse(WindowHandle window, std::uint32_t message, std::uintptr_t,
                                    std::intptr_t lParam, std::int32_t) {
  return HostCall(0, [&] {
    // Both coordinates unsigned, as the message packs them.
    const int x = static_cast<int>(static_cast<std::uintptr_t>(lParam) & 0xFFFF);
    // Read unsigned, a row of -1 becomes 65535, which the hover test in PaintScale takes as below
    // the curve area.
    const int y = static_cast<int>((static_cast<std::uintptr_t>(lParam) >> 16) & 0xFFFF);
    if (message == WM_MOUSEMOVE) OnMouseMove(static_cast<HWND>(window), x, y);
    if (message == WM_LBUTTONDOWN) OnLButtonDown(static_cast<HWND>(window), x, y);
    return 0;
  });
}

void CAvgPriceLayer::OnMouseMove(HWND window, int, int y) {
  // `shownCurrentBar_` is left for Paint to update, so moves keep invalidating the bar until it
  // has really been painted.
  if (pane_->axis != nullptr && pane_->axis->currentBar != shownCurrentBar_)
    InvalidateArea(window, barRect_);
  // The hover label depends on the row alone, so a sideways move needs no repaint.
  if (y == hoverY_) return;
  hoverY_ = y;
  LayerRect repaint{};
  // `hoverLabelRect_` is where the last paint left the label; the repaint area has to cover it as
  // well as the new place, or the old label would remain.
  if (HoverRepaintRect(y, chartRect_, scaleRect_, hoverLabelRect_, ScreenDpi(App()), &repaint))
    InvalidateArea(window, repaint);
}

void QM_CALL CAvgPriceLayer::Paint(DeviceContext context, const LayerRect* update,
                                   std::int32_t value1, std::int32_t, std::int32_t, std::int32_t) {
  HostCall([&] {
    if (pane_ == nullptr || pane_->axis == nullptr || pane_->series == nullptr) return;
    const HDC dc = static_cast<HDC>(context);
    const PaneAxis& axis = *pane_->axis;
    bool moved = false;
    if (axis.firstBar != shownFirstBar_ || axis.lastBar != shownLastBar_) {
      shownFirstBar_ = axis.firstBar;
      shownLastBar_ = axis.lastBar;
      moved = true;
    }
    // The range must be renewed before any painting below, because the curve and the scale labels
    // both convert through `range_`.
    if (moved || rescalePending_ == 1) {
      rescalePending_ = 0;
      Rescale();
    }

    const ScopedBkMode transparent(dc, TRANSPARENT);
    const ScopedSelectObject font(dc, StyleFont());
    const ScopedTextColor text(dc, StyleColor(0));
    if (collapsed_ == 0 || UpdateReaches(update, chartRect_)) {
      // The grid goes first: it fills the curve area's background and would wipe out the curve and
      // the note.
      PaintGrid(dc);
      PaintCurve(dc);
      PaintNote(dc);
    }
    if (collapsed_ == 0) PaintScale(dc);
    if (axis.currentBar != shownCurrentBar_ || UpdateReaches(update, barRect_)) {
      shownCurrentBar_ = axis.currentBar;
      PaintBar(dc, update, barRect_.left, barRect_.top + 1, value1);
    }
  });
}

// Reports the range of the last Rescale without calculating; either pointer may be null.
int QM_CALL CAvgPriceLayer::GetValueRange(float* low, float* high, std::int32_t) {
  if (high != nullptr) *high = range_.high;
  if (low != nullptr) *low = range_.low;
  return 1;
}

void QM_CALL CAvgPriceLayer::Reserved6(std::int32_t, std::int32_t) {}

void QM_CALL CAvgPriceLayer::Release() { Destroy(kDestroyFree); }

void QM_CALL CAvgPriceLayer::Reserved8(std::int32_t) {}

int QM_CALL CAvgPriceLayer::Reserved9() { return 0; }

void QM_CALL CAvgPriceLayer::Reserved10(std::int32_t) {}

void* QM_CALL CAvgPriceLayer::Destroy(std::uint32_t flags) { return DestroySlot(this, flags); }

// Fits the range to the bars in view, both ends included, so it has to run again whenever the view
// or the values change. With no values the result is -1 to 1, and a lone value is widened by 1 on
// each side.
void CAvgPriceLayer::Rescale() {
  RangeFinder finder;
  if (pane_->axis != nullptr) {
    for (int bar = pane_->axis->firstBar; bar <= pane_->axis->lastBar; ++bar)
      finder.Add(GetBarValue(bar));
  }
  range_ = finder.Finish();
}

HWND CAvgPriceLayer::PaneHwnd() const {
  return pane_->window != nullptr ? static_cast<HWND>(pane_->window->GetHwnd()) : nullptr;
}

void CAvgPriceLayer::FillBackground(HDC dc, const LayerRect& r) const {
  if (pane_->window != nullptr) pane_->window->FillBackground(dc, r.left, r.top, r.right, r.bottom);
}

COLORREF CAvgPriceLayer::StyleColor(int index) const {
  return pane_->style != nullptr ? static_cast<COLORREF>(pane_->style->GetColor(index)) : 0;
}

// The style may hand over its font as the return value or through `out`; the returned one wins.
// The font stays the style's, so callers must not delete it.
HFONT CAvgPriceLayer::StyleFont() const {
  if (pane_->style == nullptr) return nullptr;
  FontHandle out = nullptr;
  const FontHandle font = pane_->style->GetFont(0, &out);
  return static_cast<HFONT>(font != nullptr ? font : out);
}

void CAvgPriceLayer::PaintGrid(HDC dc) {
  // The pens are declared before the selections that use them, so destruction in reverse order
  // takes each pen out of the device context before it is deleted.
  const ScopedPen solid(CreatePen(PS_SOLID, 0, StyleColor(5)));
  const ScopedPen dotted(CreatePen(PS_DOT, 0, StyleColor(4)));
  // In opaque mode GDI would fill the gaps of the dotted pen with the background colour.
  const ScopedBkMode transparent(dc, TRANSPARENT);
  const ScopedCurrentPosition position(dc);
  FillBackground(dc, chartRect_);
  {
    // The separator under the parameter bar.
    const ScopedSelectObject pen(dc, solid.get());
    MoveToEx(dc, chartRect_.left, barRect_.bottom, nullptr);
    LineTo(dc, barRect_.right, barRect_.bottom);
  }
  const ScopedSelectObject pen(dc, dotted.get());
  for (int k = 1; k <= kGridRows; ++k) {
    const int y = GridRowY(chartRect_, k);
    MoveToEx(dc, chartRect_.left, y, nullptr);
    LineTo(dc, chartRect_.right, y);
  }
}

void CAvgPriceLayer::PaintCurve(HDC dc) {
  const PaneAxis* axis = pane_->axis;
  if (axis == nullptr || axis->mapper == nullptr) return;
  const ScopedPen red(CreatePen(PS_SOLID, 1, kCurveColor));
  const ScopedSelectObject pen(dc, red.get());
  const ScopedCurrentPosition position(dc);
  const int dpi = ScreenDpi(App());
  const auto stroke = [dc](const CurveSegment& s) {
    MoveToEx(dc, s.x0, s.y0, nullptr);
    LineTo(dc, s.x1, s.y1);
  };
  // PaintScale builds its hover value from the same rectangle and range, which keeps the number
  // shown in line with the curve.
  CurveTracer tracer{ValueScale(chartRect_, range_)};
  // The axis is read again for every bar: the host may move it meanwhile.
  for (int bar = axis->firstBar; bar <= axis->lastBar; ++bar) {
    const int x = axis->mapper->BarToX(bar);
    CurveSegment segment{};
    if (tracer.Next(x, GetBarValue(bar), &segment)) stroke(segment);
  }
  // A value that no line reaches shows as a short mark of its own.
  CurveSegment lone{};
  // A start bar that is also the last bar in view yields one point and no segment; without this
  // mark the curve area would look empty.
  if (tracer.Finish(&lone)) stroke(LoneMark(lone.x0, lone.y0, dpi));
}

void CAvgPriceLayer::PaintNote(HDC dc) {
  // Without parameters nothing is calculated, and the calculation starts at
  // bar 0 with no values when the initial date is not one of the series'
  // bars; the note says why the curve is empty.
  const std::string& note = applied_ ? dateNote_ : std::string(kNoParamsNoteText);
  // An empty note means that the initial date has a bar.
  if (note.empty() || collapsed_ != 0) return;
  const ScopedSelectObject font(dc, StyleFont());
  const ScopedTextColor text(dc, StyleColor(4));
  const ScopedBkMode transparent(dc, TRANSPARENT);
  DrawTextIn(dc, note, NoteRect(chartRect_, ScreenDpi(App())),
             DT_CENTER | DT_SINGLELINE | DT_VCENTER);
}

void CAvgPriceLayer::PaintScale(HDC dc) {
  if (collapsed_ != 0 || pane_->style == nullptr) return;
  const int dpi = ScreenDpi(App());
  FillBackground(dc, scaleRect_);
  const ScopedSelectObject font(dc, StyleFont());
  const ScopedTextColor text(dc, StyleColor(4));
  const ScopedBkMode transparent(dc, TRANSPARENT);
  // In a short curve area only the labels that do not overlap are drawn.
  const auto shown = ShownScaleLabels(chartRect_, scaleRect_, dpi);
  for (int k = 1; k <= kGridRows; ++k) {
    // Grid rows count from 1, the array from 0.
    if (!shown[k - 1]) continue;
    const ScaleLabel label = ScaleLabelAt(k, chartRect_, scaleRect_, range_, dpi);
    DrawTextIn(dc, label.text, label.box, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
  }
  // Both comparisons are strict, so the edge rows of the curve area give no label. Drawn after the
  // scale labels, the hover box covers any it overlaps.
  if (chartRect_.top < hoverY_ && hoverY_ < chartRect_.bottom) {
    char value[32];
    FormatScaleValue(ValueScale(chartRect_, range_).YToValue(hoverY_), value, sizeof value);
    const LayerRect box = HoverLabelRect(hoverY_, chartRect_, scaleRect_, dpi);
    const ScopedBrush fill(CreateSolidBrush(StyleColor(56)));
    const RECT rect = ToRect(box);
    FillRect(dc, &rect, fill.get());
    const ScopedTextColor hoverText(dc, StyleColor(57));
    DrawTextIn(dc, value, box, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    hoverLabelRect_ = box;
  } else {
    // With no label an empty rectangle at the mouse's row is kept, for instance 760,0,860,0 before
    // the first move; the next repaint area is stretched to it.
    hoverLabelRect_ = {scaleRect_.left, hoverY_, scaleRect_.right, hoverY_};
  }
}

}  // namespace qm
