/*
 * Turns a layer's plot area, its values and a mouse row into rectangles, scale labels and curve
 * segments, without drawing anything. The plot is first split into a bar and a chart; RangeFinder
 * gathers the values and yields a padded range, and ValueScale uses that range to convert between
 * values and rows of the chart. CurveTracer must be fed points in drawing order, with Finish
 * called after the last, because each segment starts at the point kept from the call before.
 */
#include "avgprice/avg_price_layout.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace qm {
namespace {

// The margin's factor, 1/18 as the single-precision number 0.0555556.
constexpr double kMarginFactor = 1.0f / 18.0f;

// Rows further off the curve area than this are all the same to a drawing,
// and keep the arithmetic of callers far from overflow.
constexpr double kRowLimit = 1 << 28;

}  // namespace

// Multiplying before dividing keeps the fraction until the end, where it is cut off.
int DpiScaled(int value, int dpi) { return value * dpi / kBaseDpi; }

// Zero, and whatever lies closer to it than kEmptyValue on either side, counts as no value.
bool IsEmptyValue(float v) { return v > -kEmptyValue && v < kEmptyValue; }

// Edges are inclusive, so rectangles that merely share an edge touch; Contains leaves out the
// right and bottom edges.
bool Touches(const LayerRect& update, const LayerRect& r) {
  return update.left <= r.right && update.right >= r.left && update.top <= r.bottom &&
         update.bottom >= r.top;
}

bool Contains(const LayerRect& r, int x, int y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

LayerLayout LayOutLayer(const LayerRect& plot, int dpi) {
  const int h = DpiScaled(kBarHeight, dpi);
  LayerLayout layout{};
  // With h = 20 a plot 41 rows high is split, while one of 40 collapses to the bar alone.
  if (plot.bottom - plot.top > 2 * h) {
    layout.collapsed = 0;
    layout.bar = {plot.left, plot.top, plot.right, plot.top + h - 1};
    layout.chart = {plot.left, plot.top + h, plot.right, plot.bottom};
  } else {
    layout.collapsed = 1;
    // A one-by-one chart at the origin stands in while collapsed, so its height is never zero.
    layout.chart = {0, 0, 1, 1};
    layout.bar = {plot.left + 1, plot.top, plot.right, plot.bottom};
  }
  return layout;
}

void RangeFinder::Add(float v) {
  if (IsEmptyValue(v)) return;
  any_ = true;
  // An empty high_ or low_ means not set yet, so the first real value fills both.
  if (IsEmptyValue(high_) || static_cast<double>(v - high_) > kEmptyValue) high_ = v;
  if (IsEmptyValue(low_) || static_cast<double>(v - low_) < kEmptyValue) low_ = v;
}

ValueRange RangeFinder::Finish() const {
  float margin = static_cast<float>(static_cast<double>(high_ - low_) * kMarginFactor);
  // Equal values leave no spread; a margin of 1 keeps the range from having zero height. Otherwise
  // 1 to 10 becomes 0.5 to 10.5.
  if (static_cast<double>(margin) < kEmptyValue) margin = 1.0f;
  return {high_ + margin, low_ - margin, !any_};
}

int ValueScale::ValueToY(float v) const {
  const double height = chart_.bottom - chart_.top;
  const double span = static_cast<double>(range_.high) - range_.low;
  double offset = height * (static_cast<double>(v) - range_.low) / span;
  // A zero span can give 0/0, which lands on the bottom row. The limits below catch infinities
  // too, since converting an out-of-range double to int is undefined.
  if (std::isnan(offset)) offset = 0.0;
  if (offset > kRowLimit) offset = kRowLimit;
  if (offset < -kRowLimit) offset = -kRowLimit;
  return chart_.bottom - static_cast<int>(offset);  // truncation toward zero
}

float ValueScale::YToValue(int y) const {
  const int height = chart_.bottom - chart_.top;
  if (height == 0) return range_.low;
  const double span = static_cast<double>(range_.high) - range_.low;
  return static_cast<float>(static_cast<double>(chart_.bottom - y) * span / height + range_.low);
}

// The step is rounded down before multiplying, so rows are evenly spaced and the remainder falls
// below the last: a height of 103 gives offsets 25, 50 and 75.
int GridRowY(const LayerRect& chart, int k) { return chart.top + k * ((chart.bottom - chart.top) / 4); }

void FormatScaleValue(float v, char* out, std::size_t size) {
  if (size == 0) return;
  std::snprintf(out, size, "%.3f", static_cast<double>(v));
}

ScaleLabel ScaleLabelAt(int k, const LayerRect& chart, const LayerRect& scale, ValueRange range,
                        int dpi) {
  const int y = GridRowY(chart, k);
  const int half = DpiScaled(kLabelHeight, dpi) / 2;
  ScaleLabel label{};
  label.box = {scale.left, y - half, scale.right, y + half};
  // With data, the value is read back from the row itself, so the label matches the line despite
  // rounding; an empty range is divided by k alone.
  const float value =
      range.empty ? range.high - static_cast<float>(k) * (range.high - range.low) / (kGridRows + 1)
                  : ValueScale(chart, range).YToValue(y);
  FormatScaleValue(value, label.text, sizeof label.text);
  return label;
}

std::array<bool, kGridRows> ShownScaleLabels(const LayerRect& chart, const LayerRect& scale,
                                             int dpi) {
  std::array<bool, kGridRows> shown{};
  std::array<LayerRect, kGridRows> boxes{};
  const int half = DpiScaled(kLabelHeight, dpi) / 2;
  for (int k = 1; k <= kGridRows; ++k) {
    const int y = GridRowY(chart, k);
    boxes[k - 1] = {scale.left, y - half, scale.right, y + half};
  }
  const auto overlap = [](const LayerRect& a, const LayerRect& b) {
    return a.top < b.bottom && b.top < a.bottom;  // rows only: one column
  };
  // The middle label is placed first and so wins over its neighbours when space is short. Boxes
  // that just meet do not overlap.
  for (const int k : {2, 1, 3}) {
    const LayerRect& box = boxes[k - 1];
    bool fits = chart.top <= box.top && box.bottom <= chart.bottom && box.top < box.bottom;
    for (int other = 0; other < kGridRows && fits; ++other)
      if (shown[other] && overlap(box, boxes[other])) fits = false;
    shown[k - 1] = fits;
  }
  return shown;
}

LayerRect NoteRect(const LayerRect& chart, int dpi) {
  // Both edges are capped at the chart's bottom, so a short chart shrinks the note, down to zero
  // height.
  const int top = std::min(chart.bottom, chart.top + DpiScaled(4, dpi));
  const int bottom = std::min(chart.bottom, top + DpiScaled(kLabelHeight, dpi));
  return {chart.left, top, chart.right, bottom};
}

LayerRect HoverLabelRect(int y, const LayerRect& chart, const LayerRect& scale, int dpi) {
  const int lh = DpiScaled(kLabelHeight, dpi);
  const int half = lh / 2;
  // Near an edge the label stops following the mouse and stays inside: with lh = 14 and a chart
  // from 0 to 100, row 97 gives 86 to 100.
  if (y > chart.bottom - half) return {scale.left, chart.bottom - lh, scale.right, chart.bottom};
  if (y < chart.top + half) return {scale.left, chart.top, scale.right, chart.top + lh};
  return {scale.left, y - half, scale.right, y + half};
}

bool HoverRepaintRect(int y, const LayerRect& chart, const LayerRect& scale,
                      const LayerRect& shown, int dpi, LayerRect* out) {
  const bool inside = chart.top <= y && y <= chart.bottom;
  if (!inside && shown.bottom - shown.top <= 0) return false;
  LayerRect r = HoverLabelRect(y, chart, scale, dpi);
  // Growing the new label's rows over the shown one lets a single repaint erase the old and draw
  // the new.
  if (shown.top < r.top) r.top = shown.top;
  if (shown.bottom > r.bottom) r.bottom = shown.bottom;
  *out = r;
  return true;
}

bool CurveTracer::Next(int x, float v, CurveSegment* segment) {
  if (IsEmptyValue(v)) return false;  // the previous point stays
  const int y = scale_.ValueToY(v);
  // A previous point counts only if both coordinates are positive. As empty values leave it alone,
  // the next segment bridges the gap.
  const bool joined = px_ > 0 && py_ > 0;
  if (joined) *segment = {px_, py_, x, y};
  px_ = x;
  py_ = y;
  reached_ = joined;
  return joined;
}

bool CurveTracer::Finish(CurveSegment* lone) const {
  // Reports the last point when no segment ended there, so a single value can still be marked.
  if (reached_ || px_ <= 0 || py_ <= 0) return false;
  *lone = {px_, py_, px_, py_};
  return true;
}

CurveSegment LoneMark(int x, int y, int dpi) {
  const int reach = std::max(1, DpiScaled(2, dpi));
  // With x = 10 and reach 2 this runs from 8 to 13, which is centred on x if the end column is not
  // drawn.
  return {x - reach, y, x + reach + 1, y};
}

}  // namespace qm
