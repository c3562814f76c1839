// The geometry of the average-price layer, free of any window system.
//
// A layer covers a plot rectangle of the pane. Along its top runs the
// parameter bar (h = 17 pixels at 96 dots per inch); below it lies the curve
// area, where the index is drawn in its own value scale, and beside it the
// value-scale column with three labels at the quarter rows of the curve
// area and, while the mouse is over the curve, a hover label. A plot
// rectangle too low for both (at most 2 x h) shows only the bar.
//
// The value range is the range of the visible values widened by 1/18 of
// its span on both sides (by 1 when the span is nearly 0), so the curve
// never touches the edges. Values within 0.000001 of 0 count as empty: the
// calculation answers 0 where it has no value.
//
// Every pixel size scales with the screen resolution as value x dpi / 96 in
// integer arithmetic. Every function here is pure; the Win32 layer
// (avg_price_layer_win32.cpp) draws what these functions place.
#ifndef QUILLMARK_AVGPRICE_AVG_PRICE_LAYOUT_H_
#define QUILLMARK_AVGPRICE_AVG_PRICE_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "interface/chart_interfaces.h"

namespace qm {

constexpr int kBaseDpi = 96;
constexpr int kBarHeight = 17;    // the parameter bar's row, at 96 dpi
constexpr int kLabelHeight = 15;  // a scale or hover label's row, at 96 dpi
constexpr int kGridRows = 3;      // grid lines and scale labels at 1/4, 2/4, 3/4
constexpr double kEmptyValue = 0.000001;

// `value` pixels at 96 dpi scaled to `dpi`: value x dpi / 96, truncated.
int DpiScaled(int value, int dpi);

// True when `v` lies strictly between -0.000001 and 0.000001: no value.
bool IsEmptyValue(float v);

// True when `update` and `r` overlap or touch: neither lies wholly to one
// side of the other (edges are inclusive here).
bool Touches(const LayerRect& update, const LayerRect& r);

// True when left <= x < right and top <= y < bottom.
bool Contains(const LayerRect& r, int x, int y);

// Where the bar and the curve area go in the plot rectangle `plot`.
struct LayerLayout {
  LayerRect bar;
  LayerRect chart;
  std::int32_t collapsed;  // 1: only the bar is shown
};

// The layout of `plot` at `dpi`: with h = DpiScaled(17), a plot higher than
// 2 x h gets the bar (left, top, right, top + h - 1) and the curve area
// below it from top + h; otherwise it collapses: the curve area is
// (0, 0, 1, 1) and the bar takes the whole plot less its first column.
LayerLayout LayOutLayer(const LayerRect& plot, int dpi);

// The drawn value range: high above low.
struct ValueRange {
  float high = 0.0f;
  float low = 0.0f;
  // No value in view: the range is the nominal -1 to 1 of an empty curve.
  bool empty = false;
};

// Collects the visible values of the curve and gives their widened range.
class RangeFinder {
 public:
  // Takes `v` into the range unless it is empty.
  void Add(float v);
  // The range of the values added, widened by 1/18 of its span on each
  // side, or by 1 when that margin is below 0.000001 (no values: -1 to 1,
  // marked empty).
  ValueRange Finish() const;

 private:
  float high_ = 0.0f;
  float low_ = 0.0f;
  bool any_ = false;
};

// The mapping between values and rows of the curve area.
class ValueScale {
 public:
  ValueScale(const LayerRect& chart, ValueRange range) : chart_(chart), range_(range) {}

  // The row of `v`: chart.bottom - trunc(height x (v - low) / (high - low)).
  // Values far outside the range are clamped to rows a long way off the
  // area rather than overflowing.
  int ValueToY(float v) const;
  // The value at row `y`: (chart.bottom - y) x (high - low) / height + low;
  // low for an area without height.
  float YToValue(int y) const;

 private:
  LayerRect chart_;
  ValueRange range_;
};

// The row of grid line `k` (1 to 3): chart.top + k x (height / 4).
int GridRowY(const LayerRect& chart, int k);

// Writes `v` with "%.3f" into `out`, cut to `size` bytes with its NUL.
void FormatScaleValue(float v, char* out, std::size_t size);

// One label of the value scale.
struct ScaleLabel {
  LayerRect box;   // drawn right-aligned, vertically centred
  char text[32];   // "%.3f" of the value at the label's grid row
};

// Label `k` (1 to 3) of the scale column `scale` beside the curve area
// `chart` in the range `range`: at the row of grid line k, DpiScaled(15)
// high, centred on the row, showing the value at that row. An empty range
// shows the quarters of its nominal -1 to 1 instead (0.500, 0.000,
// -0.500): the grid's rows, a quarter of the height truncated, lie a little
// off them, and values read off those rows would be numbers no curve has.
ScaleLabel ScaleLabelAt(int k, const LayerRect& chart, const LayerRect& scale, ValueRange range,
                        int dpi);

// Which of the three scale labels are drawn beside the curve area `chart`:
// a label is drawn when its box lies within the area's rows and overlaps no
// label drawn before it, taken in the order middle, upper, lower. In a tall
// area that is all three; in a short one the middle label alone, or none
// when not even it fits. Labels that are drawn keep their rows and values.
std::array<bool, kGridRows> ShownScaleLabels(const LayerRect& chart, const LayerRect& scale,
                                             int dpi);

// Where the note on the initial date goes in the curve area `chart`: a row
// DpiScaled(15) high, DpiScaled(4) below the area's top, as wide as the
// area, cut at its bottom.
LayerRect NoteRect(const LayerRect& chart, int dpi);

// Where the hover label for mouse row `y` goes in the scale column: centred
// on y, held inside the curve area's rows at its top and bottom.
LayerRect HoverLabelRect(int y, const LayerRect& chart, const LayerRect& scale, int dpi);

// What a mouse move to row `y` must repaint in the scale column, given the
// hover label painted last (`shown`, empty when none): false when nothing
// (y outside the curve area's rows, ends included, and no label shown);
// otherwise true and *out = the label rectangle for y, stretched up to
// shown.top and down to shown.bottom where those reach further.
bool HoverRepaintRect(int y, const LayerRect& chart, const LayerRect& scale,
                      const LayerRect& shown, int dpi, LayerRect* out);

// A line of the curve, from (x0, y0) to (x1, y1).
struct CurveSegment {
  int x0, y0, x1, y1;
};

// Joins the points of the valued bars, in bar order, into line segments.
// Bars without a value leave no gap: the line runs from the last valued bar
// to the next one. The first value only starts the line, and no segment
// starts at a point whose x or y is 0 or less.
//
// A point that no line reaches nor leaves (a single valued bar in view)
// would show nothing; the tracer reports it as a lone point, which the
// layer draws as a short mark (LoneMark). Points with x or y of 0 or less
// are never reported.
class CurveTracer {
 public:
  explicit CurveTracer(const ValueScale& scale) : scale_(scale) {}

  // Takes bar column `x` with value `v`: an empty value is passed over.
  // Otherwise its point (x, ValueToY(v)) becomes the current one, and the
  // result is true with *segment set when a line runs to it.
  bool Next(int x, float v, CurveSegment* segment);
  // After the last bar: true with *lone set when the last point is alone.
  // Only the last point can be: a line leaves every other point that may
  // be drawn.
  bool Finish(CurveSegment* lone) const;

 private:
  ValueScale scale_;
  int px_ = 0;
  int py_ = 0;
  bool reached_ = false;  // a line runs to the current point
};

// The mark of a lone point (x, y) at `dpi`: a horizontal stroke through it,
// DpiScaled(2) pixels (at least 1) to either side, the end pixel included.
CurveSegment LoneMark(int x, int y, int dpi);

}  // namespace qm

#endif  // QUILLMARK_AVGPRICE_AVG_PRICE_LAYOUT_H_
