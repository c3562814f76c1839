// refhost/pane: the chart pane host. Its geometry (here) and the PNG files
// of its pictures (png_writer.h) are portable; the pane's windows, which
// play the host's chart for one layer, are Win32 (pane_host_win32.h). It
// uses only the portable core; the render and show commands set it up.
//
// The geometry of the reference host's chart pane, free of any window system.
//
// A pane is one child window: the plot, which the layer covers (its
// parameter bar along the top, its curve area below), with the value-scale
// column at the plot's right end, and a strip of dates along the bottom.
// The host shows a window of the series' bars, the visible range, spread
// evenly over the plot's width left of the scale column, each bar in the
// middle of its slot; one of them is the current bar, the one whose value
// and date the pane names. The scale column lies inside the plot, so that
// whatever repaints the layer's whole area repaints its labels too.
//
// The user moves the current bar (Left/Right, Home/End), and the visible
// range follows so that the current bar stays in view; the mouse wheel
// zooms the range around the current bar. Every pixel size scales with the
// screen resolution as value x dpi / 96 in integer arithmetic, as the
// layer's own sizes do.
#ifndef QUILLMARK_REFHOST_PANE_PANE_GEOMETRY_H_
#define QUILLMARK_REFHOST_PANE_PANE_GEOMETRY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interface/chart_interfaces.h"

namespace qm::refhost {

// Where the pane's parts go in its client area.
struct PaneLayout {
  LayerRect plot;   // what the layer covers: everything above the dates
  LayerRect scale;  // the value-scale column, the plot's right end
  LayerRect bars;   // the plot left of the scale column, where the bars lie
  LayerRect dates;  // the date strip under the plot
};

// The parts of a client area `width` x `height` at `dpi`: a scale column
// `scaleWidth` pixels wide (ScaleColumnWidth) and a date strip 18 pixels
// (at 96 dpi) high; parts that do not fit shrink to nothing, never
// inverted.
PaneLayout LayOutPane(int width, int height, int dpi, int scaleWidth);

// The value-scale column's width at `dpi` for labels whose widest is
// `labelWidth` pixels: the label and DpiScaled(4) free on either side,
// never narrower than DpiScaled(64). The layer draws its labels
// right-aligned in the column it is given and cuts what does not fit.
int ScaleColumnWidth(int labelWidth, int dpi);

// A text as wide as the widest label ("%.3f", the layer's form) that a
// value scale from `low` to `high` can show: the sign when a value can be
// negative, as many digits before the point as the largest magnitude
// needs, all "8", then ".888". The host measures it in the pane's font.
std::string WidestScaleText(float low, float high);

// Pixels per bar that a pane starts with, at 96 dpi.
constexpr int kDefaultBarSpacing = 6;
// The fewest bars a zoom shows (fewer when the series is shorter).
constexpr int kMinVisibleBars = 10;

// The visible bars (first to last inclusive) and the current bar.
struct BarView {
  int first = 0;
  int last = -1;
  int current = -1;
};

inline bool operator==(const BarView& a, const BarView& b) {
  return a.first == b.first && a.last == b.last && a.current == b.current;
}

// The view a pane opens with over `barCount` bars and a plot `plotWidth`
// wide: the last bars that fit at kDefaultBarSpacing (scaled), all of them
// when they fit; the current bar is the last. An empty view (last < first,
// current -1) for no bars.
BarView DefaultView(int barCount, int plotWidth, int dpi);

// Parses "FIRST:LAST", bar numbers as the user reads them, counting from 1
// (1 <= FIRST <= LAST <= barCount), into bar indexes from 0 (`first`,
// `last`). False with a GBK `error` otherwise.
bool ParseBarRange(std::string_view text, int barCount, int& first, int& last,
                   std::string& error);

// The column of the middle of `bar`'s slot when `view`'s bars share the
// width of `plot` evenly. Bars outside the view get the columns their
// slots would have beyond the edges.
int BarColumn(const BarView& view, const LayerRect& plot, int bar);

// `view` with the current bar moved to `bar` (clamped to the series) and
// the range shifted, keeping its length, just far enough to show it.
BarView MoveCurrentTo(const BarView& view, int barCount, int bar);

// `view` zoomed by `notches` wheel notches (positive: in): each notch shows
// 4/5 (in) or 5/4 (out) as many bars, at least kMinVisibleBars and at most
// all; the current bar keeps its place in the range as nearly as it can.
BarView ZoomView(const BarView& view, int barCount, int notches);

// The visible count `view` shows (0 when empty).
inline int VisibleBars(const BarView& view) {
  return view.last >= view.first ? view.last - view.first + 1 : 0;
}

// The smallest client area of a pane, in pixels.
struct PaneSize {
  int width = 0;
  int height = 0;
};

// The smallest pane at `dpi` that shows a parameter bar `barWidth` pixels
// wide whole beside a scale column `scaleWidth` wide, and a curve area
// high enough for the three scale labels at their rows (four label
// heights, the layer's DpiScaled(15) each) under the bar's DpiScaled(17)
// rows, above the date strip.
PaneSize MinimumPaneSize(int barWidth, int scaleWidth, int dpi);

// The pane a window opens with at `dpi` when no size is asked for: 960 x
// 400 at 96 dpi, its height scaled with the resolution, and at least as
// wide as `minimum` (MinimumPaneSize) and a DpiScaled(40) more, so that the
// whole parameter bar shows with room to spare.
PaneSize DefaultPaneSize(const PaneSize& minimum, int dpi);

// The window caption's account of `view` over the bars dated `dates`,
// counting bars from 1 as a person does: "2021-02-01 (bar 1500 of 1500;
// bars 1377 to 1500, 2020-07-22 to 2021-02-01)"; empty for an empty view.
std::string ViewCaption(const BarView& view, const std::vector<std::int32_t>& dates);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_PANE_PANE_GEOMETRY_H_
