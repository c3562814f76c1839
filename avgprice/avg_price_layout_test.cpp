// The layer's geometry: the collapse at exactly 2 x h, the value range and
// its mapping to rows, the scale labels, the hover label and what a mouse
// move repaints, and the joining of the curve across empty bars.
#include "avgprice/avg_price_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Rectangles are compared as text, so a failed check prints all four edges of both.
std::string Show(const LayerRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom) + ")";
}

// Products that do not divide evenly pin the truncation: 15 x 120 / 96 is 18.75 and gives 18, 17 x
// 144 / 96 is 25.5 and gives 25.
TEST(AvgPriceLayout, SizesScaleWithTheScreenResolution) {
  const struct {
    int dpi, bar, label;
  } cases[] = {{96, 17, 15}, {120, 21, 18}, {144, 25, 22}, {192, 34, 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(DpiScaled(kBarHeight, c.dpi), c.bar) << c.dpi;
    EXPECT_EQ(DpiScaled(kLabelHeight, c.dpi), c.label) << c.dpi;
  }
}

// Each resolution has a plot one row higher than 2 x h and one of exactly 2 x h: 35 and 34 rows at
// 96 dpi, 43 and 42 at 120, 51 and 50 at 144. The collapsed curve area stays the same wherever the
// plot lies, while the bar follows the plot.
TEST(AvgPriceLayout, CollapsesAtTwiceTheBarHeight) {
  const struct {
    int dpi;
    LayerRect plot;
    int collapsed;
    LayerRect bar, chart;
  } cases[] = {
      {96, {0, 0, 300, 100}, 0, {0, 0, 300, 16}, {0, 17, 300, 100}},
      {96, {5, 40, 300, 75}, 0, {5, 40, 300, 56}, {5, 57, 300, 75}},  // 35 high
      {96, {5, 40, 300, 74}, 1, {6, 40, 300, 74}, {0, 0, 1, 1}},     // exactly 34
      {96, {5, 40, 300, 40}, 1, {6, 40, 300, 40}, {0, 0, 1, 1}},
      {120, {0, 0, 300, 43}, 0, {0, 0, 300, 20}, {0, 21, 300, 43}},
      {120, {0, 0, 300, 42}, 1, {1, 0, 300, 42}, {0, 0, 1, 1}},
      {144, {0, 10, 300, 61}, 0, {0, 10, 300, 34}, {0, 35, 300, 61}},
      {144, {0, 10, 300, 60}, 1, {1, 10, 300, 60}, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const LayerLayout layout = LayOutLayer(c.plot, c.dpi);
    SCOPED_TRACE(Show(c.plot) + " at " + std::to_string(c.dpi));
    EXPECT_EQ(layout.collapsed, c.collapsed);
    EXPECT_EQ(Show(layout.bar), Show(c.bar));
    EXPECT_EQ(Show(layout.chart), Show(c.chart));
  }
}

TEST(AvgPriceLayout, RangeWidensTheVisibleValuesByAnEighteenth) {
  const struct {
    const char* name;
    std::vector<float> values;
    float high, low;
  } cases[] = {
      {"100 and 118", {100.0f, 118.0f}, 119.0f, 99.0f},
      {"empty bars among them", {0.0f, 118.0f, 0.0000005f, 100.0f, -0.0000009f}, 119.0f, 99.0f},
      {"no values", {0.0f, 0.0f}, 1.0f, -1.0f},
      {"nothing visible", {}, 1.0f, -1.0f},
      {"flat at 10", {10.0f, 10.0f, 10.0f}, 11.0f, 9.0f},
      {"one value", {25.625f}, 26.625f, 24.625f},
      {"negative values", {-5.0f, -23.0f}, -4.0f, -24.0f},
      {"nearly equal values", {10.0f, 10.0000005f}, 11.0f, 9.0f},
  };
  for (const auto& c : cases) {
    RangeFinder finder;
    for (float v : c.values) finder.Add(v);
    const ValueRange range = finder.Finish();
    EXPECT_FLOAT_EQ(range.high, c.high) << c.name;
    EXPECT_FLOAT_EQ(range.low, c.low) << c.name;
    // Only a range without any value is the empty curve's.
    EXPECT_EQ(range.empty, c.high == 1.0f && c.low == -1.0f) << c.name;
  }
}

// The bound itself is not among the samples: 0.000001 is rounded when stored as a float, so it is
// not quite the double it is compared with.
TEST(AvgPriceLayout, EmptyValuesLieStrictlyWithinAMillionth) {
  EXPECT_TRUE(IsEmptyValue(0.0f));
  EXPECT_TRUE(IsEmptyValue(0.00000099f));
  EXPECT_TRUE(IsEmptyValue(-0.00000099f));
  EXPECT_FALSE(IsEmptyValue(0.0000011f));
  EXPECT_FALSE(IsEmptyValue(-0.0000011f));
  EXPECT_FALSE(IsEmptyValue(25.0f));
}

// A range of 20 over 400 rows makes one unit 20 rows. 100.04 lies 20.8 rows above the bottom and
// 100.06 lies 21.2, so truncation gives rows 397 and 396. The values 79 and 139 land a full height
// below and above the area, since rows are not held to its edges.
TEST(AvgPriceLayout, ValuesMapToRowsOfTheCurveArea) {
  const LayerRect chart{0, 17, 600, 417};  // 400 high
  const ValueScale scale(chart, {119.0f, 99.0f});
  const struct {
    float value;
    int y;
  } rows[] = {{99.0f, 417}, {119.0f, 17}, {109.0f, 217}, {100.0f, 397}, {118.0f, 37},
              {104.0f, 317}, {100.04f, 397}, {100.06f, 396}, {79.0f, 817}, {139.0f, -383}};
  for (const auto& r : rows) EXPECT_EQ(scale.ValueToY(r.value), r.y) << r.value;

  const struct {
    int y;
    float value;
  } values[] = {{117, 114.0f}, {217, 109.0f}, {317, 104.0f}, {417, 99.0f}, {17, 119.0f}};
  for (const auto& v : values) EXPECT_FLOAT_EQ(scale.YToValue(v.y), v.value) << v.y;

  // A value far outside the range stays a row far off the area, not an overflow.
  EXPECT_GT(scale.ValueToY(-3.0e38f), 1 << 20);
  EXPECT_LT(scale.ValueToY(3.0e38f), -(1 << 20));
  // An area without height has the lower bound on its only row.
  EXPECT_FLOAT_EQ(ValueScale({0, 5, 10, 5}, {119.0f, 99.0f}).YToValue(5), 99.0f);
}

TEST(AvgPriceLayout, ScaleLabelsSitOnTheQuarterRows) {
  const LayerRect chart{0, 17, 600, 417};
  const LayerRect scale{600, 17, 660, 417};
  const struct {
    ValueRange range;
    int dpi;
    const char* texts[3];
    int halfHeight;
  } cases[] = {
      {{119.0f, 99.0f}, 96, {"114.000", "109.000", "104.000"}, 7},
      {{1.0f, -1.0f}, 96, {"0.500", "0.000", "-0.500"}, 7},
      {{119.0f, 99.0f}, 144, {"114.000", "109.000", "104.000"}, 11},
  };
  for (const auto& c : cases) {
    for (int k = 1; k <= kGridRows; ++k) {
      const ScaleLabel label = ScaleLabelAt(k, chart, scale, c.range, c.dpi);
      const int y = 17 + 100 * k;
      EXPECT_EQ(GridRowY(chart, k), y);
      EXPECT_STREQ(label.text, c.texts[k - 1]) << k;
      EXPECT_EQ(Show(label.box), Show({600, y - c.halfHeight, 660, y + c.halfHeight})) << k;
    }
  }
}

TEST(AvgPriceLayout, AnEmptyScaleShowsTheQuartersOfItsRange) {
  // Curve areas whose height is no multiple of 4: the grid rows lie a
  // little off the quarters. The empty curve's labels are the quarters of
  // -1 to 1; a curve's own range of -1 to 1 keeps the values at the rows.
  const LayerRect scale{600, 0, 660, 500};
  const struct {
    int height;
    bool empty;
    const char* texts[3];
  } cases[] = {
      {383, true, {"0.500", "0.000", "-0.500"}},
      {401, true, {"0.500", "0.000", "-0.500"}},
      {403, true, {"0.500", "0.000", "-0.500"}},
      {383, false, {"0.504", "0.008", "-0.488"}},
  };
  for (const auto& c : cases) {
    const LayerRect chart{0, 17, 600, 17 + c.height};
    const ValueRange range{1.0f, -1.0f, c.empty};
    for (int k = 1; k <= kGridRows; ++k) {
      const ScaleLabel label = ScaleLabelAt(k, chart, scale, range, 96);
      EXPECT_STREQ(label.text, c.texts[k - 1]) << c.height << (c.empty ? " empty, " : ", ") << k;
      // The label stays on its grid row either way.
      const int y = GridRowY(chart, k);
      EXPECT_EQ(Show(label.box), Show({600, y - 7, 660, y + 7})) << c.height << ", " << k;
    }
  }
}

TEST(AvgPriceLayout, GridRowsStepByAQuarterTruncated) {
  const LayerRect chart{0, 20, 10, 27};  // 7 high: step 1
  EXPECT_EQ(GridRowY(chart, 1), 21);
  EXPECT_EQ(GridRowY(chart, 3), 23);
  EXPECT_EQ(GridRowY({0, 0, 10, 403}, 2), 200);
}

// The size passed is one less than the array, so the untouched last x shows that nothing is
// written past it.
TEST(AvgPriceLayout, ScaleValueTextIsCutToItsBuffer) {
  char text[5] = {'x', 'x', 'x', 'x', 'x'};
  FormatScaleValue(114.0f, text, 4);
  EXPECT_STREQ(text, "114");
  EXPECT_EQ(text[4], 'x');
}

// At 96 dpi half a label is 7 rows, so rows 107 to 493 are centred in a box 14 high; beyond them
// the box is pinned to an edge and has the full 15.
TEST(AvgPriceLayout, HoverLabelStaysWithinTheCurveArea) {
  const LayerRect chart{0, 100, 600, 500};
  const LayerRect scale{600, 100, 660, 500};
  const struct {
    int y, dpi;
    LayerRect label;
  } cases[] = {
      {300, 96, {600, 293, 660, 307}},
      {493, 96, {600, 486, 660, 500}},  // chart.bottom - half: still centred
      {494, 96, {600, 485, 660, 500}},
      {900, 96, {600, 485, 660, 500}},
      {107, 96, {600, 100, 660, 114}},  // chart.top + half: centred
      {106, 96, {600, 100, 660, 115}},
      {0, 96, {600, 100, 660, 115}},
      {300, 144, {600, 289, 660, 311}},
      {495, 144, {600, 478, 660, 500}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Show(HoverLabelRect(c.y, chart, scale, c.dpi)), Show(c.label)) << c.y << " at " << c.dpi;
}

// A label without height still stretches the result: at row 100 the new label is 100 to 115, and
// the top of none pulls it up to 40. When the mouse leaves with a label shown, HoverLabelRect pins
// the new one to the nearer edge, so row 40 gives 100 to 115 joined with 293 to 307, that is 100
// to 307.
TEST(AvgPriceLayout, MouseMoveRepaintsTheNewAndTheOldHoverLabel) {
  const LayerRect chart{0, 100, 600, 500};
  const LayerRect scale{600, 100, 660, 500};
  const LayerRect none{600, 40, 660, 40};  // painted with the mouse above the area
  const LayerRect shown{600, 293, 660, 307};
  const struct {
    const char* name;
    int y;
    LayerRect shown;
    bool repaint;
    LayerRect rect;
  } cases[] = {
      {"above, nothing shown", 40, none, false, {}},
      {"below, nothing shown", 501, none, false, {}},
      {"on the top row, nothing shown", 100, none, true, {600, 40, 660, 115}},
      {"on the bottom row, nothing shown", 500, none, true, {600, 40, 660, 500}},
      {"above, a label shown", 40, shown, true, {600, 100, 660, 307}},
      {"below, a label shown", 600, shown, true, {600, 293, 660, 500}},
      {"inside, overlapping the label", 296, shown, true, {600, 289, 660, 307}},
      {"inside, further down", 400, shown, true, {600, 293, 660, 407}},
  };
  for (const auto& c : cases) {
    LayerRect out{-1, -1, -1, -1};
    EXPECT_EQ(HoverRepaintRect(c.y, chart, scale, c.shown, 96, &out), c.repaint) << c.name;
    // On false *out is left alone, so there is no rectangle to compare.
    if (c.repaint) {
      EXPECT_EQ(Show(out), Show(c.rect)) << c.name;
    }
  }
}

// The first two rectangles meet r in a single corner point and still touch; the next three lie one
// column or row away.
TEST(AvgPriceLayout, RectanglesTouchAtTheirEdgesAndContainHalfOpen) {
  const LayerRect r{10, 20, 30, 40};
  const struct {
    LayerRect update;
    bool touches;
  } cases[] = {{{0, 0, 10, 20}, true},   {{30, 40, 50, 60}, true}, {{0, 0, 9, 100}, false},
               {{31, 0, 50, 100}, false}, {{0, 41, 50, 60}, false}, {{15, 25, 16, 26}, true}};
  for (const auto& c : cases) EXPECT_EQ(Touches(c.update, r), c.touches) << Show(c.update);

  EXPECT_TRUE(Contains(r, 10, 20));
  EXPECT_TRUE(Contains(r, 29, 39));
  EXPECT_FALSE(Contains(r, 30, 25));
  EXPECT_FALSE(Contains(r, 15, 40));
  EXPECT_FALSE(Contains(r, 9, 25));
  EXPECT_FALSE(Contains({0, 0, 0, 0}, 0, 0));  // an empty rectangle holds no point
}

std::string ShowSegment(const CurveSegment& s) {
  return std::to_string(s.x0) + "," + std::to_string(s.y0) + "-" + std::to_string(s.x1) + "," +
         std::to_string(s.y1);
}

// The segments the tracer draws for values at columns 10, 20, 30, ...; the
// lone points it reports go to `lone` as "x,y".
std::vector<std::string> Trace(const std::vector<float>& values, int firstX = 10,
                               std::vector<std::string>* lone = nullptr) {
  CurveTracer tracer{ValueScale({0, 0, 100, 100}, {100.0f, 0.0f})};  // row = 100 - value
  std::vector<std::string> lines;
  std::vector<std::string> alone;
  const auto point = [](const CurveSegment& p) {
    return std::to_string(p.x0) + "," + std::to_string(p.y0);
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    CurveSegment s{};
    // Empty values still use up a column, so the x in a segment tells which bar it came from.
    if (tracer.Next(firstX + 10 * static_cast<int>(i), values[i], &s))
      lines.push_back(ShowSegment(s));
  }
  CurveSegment last{};
  if (tracer.Finish(&last)) alone.push_back(point(last));
  if (lone != nullptr) *lone = alone;
  return lines;
}

TEST(AvgPriceLayout, CurveJoinsTheValuedBarsAcrossEmptyOnes) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(Trace({50, 60, 40}), (Lines{"10,50-20,40", "20,40-30,60"}));
  EXPECT_EQ(Trace({0, 0, 50, 0, 0, 60, 0.0000005f, 40}), (Lines{"30,50-60,40", "60,40-80,60"}));
  EXPECT_EQ(Trace({50}), Lines{});
  EXPECT_EQ(Trace({0, 0, 0}), Lines{});
  // No line starts at a point on or beyond the area's left or top edge.
  EXPECT_EQ(Trace({50, 60, 70}, 0), (Lines{"10,40-20,30"}));
  // The value 100 falls on row 0 and 120 on row -20; neither may start a line, so both traces
  // begin at the second point.
  EXPECT_EQ(Trace({100, 60, 70}), (Lines{"20,40-30,30"}));
  EXPECT_EQ(Trace({120, 60, 70}), (Lines{"20,40-30,30"}));
}

// In the last case the valued rows are 40, -20 and 30: the line to -20 is drawn but none starts
// there, which leaves the point at column 40 alone. With 60 and 120 the last point is above the
// area but was reached, so nothing is reported.
TEST(AvgPriceLayout, PointsNoLineReachesAreReportedAlone) {
  using Lines = std::vector<std::string>;
  const struct {
    std::vector<float> values;
    int firstX;
    Lines lines, lone;
  } cases[] = {
      {{50}, 10, {}, {"10,50"}},                                  // a single value
      {{0, 0, 50, 0, 0}, 10, {}, {"30,50"}},                      // amid empty bars
      {{50, 60}, 10, {"10,50-20,40"}, {}},                        // joined: none alone
      {{0, 0, 0}, 10, {}, {}},                                    // nothing to show
      {{50, 60, 70}, 0, {"10,40-20,30"}, {}},                     // first on the edge
      {{50}, 0, {}, {}},                                          // alone on the edge
      {{120, 60}, 10, {}, {"20,40"}},                             // the first above the top
      {{60, 120}, 10, {"10,40-20,-20"}, {}},                      // reached, then above
      {{60, 120, 0, 70}, 10, {"10,40-20,-20"}, {"40,30"}},        // nothing leaves the top
  };
  for (const auto& c : cases) {
    Lines lone;
    EXPECT_EQ(Trace(c.values, c.firstX, &lone), c.lines);
    EXPECT_EQ(lone, c.lone) << c.values.size() << " values from " << c.firstX;
  }
}

// At 96 dpi the reach is 2, so the stroke from 98 to 103, its end left out, covers five pixels
// centred on 100.
TEST(AvgPriceLayout, LoneMarkIsAShortStrokeThroughThePoint) {
  EXPECT_EQ(ShowSegment(LoneMark(100, 50, 96)), "98,50-103,50");
  EXPECT_EQ(ShowSegment(LoneMark(100, 50, 144)), "97,50-104,50");
  EXPECT_EQ(ShowSegment(LoneMark(100, 50, 48)), "99,50-102,50");  // at least a pixel each side
}

// With 56 rows the boxes are 24 to 38, 38 to 52 and 52 to 66, which share edges without
// overlapping. With 17 rows at 120 dpi the middle row is 29 and its box starts at 20, above the
// top of 21. The scale column's own rows play no part; its left and right edges are used.
TEST(AvgPriceLayout, ScaleLabelsThatWouldOverlapAreLeftOut) {
  const LayerRect scale{600, 0, 660, 500};
  using Shown = std::array<bool, kGridRows>;
  const struct {
    int top, height, dpi;
    Shown shown;
  } cases[] = {
      {17, 400, 96, {true, true, true}},
      {17, 56, 96, {true, true, true}},     // step 14, boxes of 14 meet edge to edge
      {17, 55, 96, {false, true, false}},   // step 13: the outer two overlap the middle
      {17, 30, 96, {false, true, false}},
      {21, 22, 120, {false, true, false}},  // step 5, boxes of 18 around top + 10
      {21, 17, 120, {false, false, false}}, // the middle box would leave the area
      {17, 14, 96, {false, false, false}},
      {17, 0, 96, {false, false, false}},
      {25, 88, 144, {true, true, true}},    // step 22, boxes of 22
      {25, 87, 144, {false, true, false}},
  };
  for (const auto& c : cases) {
    const LayerRect chart{0, c.top, 600, c.top + c.height};
    const Shown shown = ShownScaleLabels(chart, scale, c.dpi);
    EXPECT_EQ(shown, c.shown) << c.height << " rows at " << c.dpi << " dpi";
    // Whatever is drawn lies in the area and overlaps nothing else drawn.
    for (int k = 1; k <= kGridRows; ++k) {
      if (!shown[k - 1]) continue;
      // The range affects the text and not the box, so its values do not matter here.
      const LayerRect box = ScaleLabelAt(k, chart, scale, {1.0f, -1.0f}, c.dpi).box;
      EXPECT_GE(box.top, chart.top);
      EXPECT_LE(box.bottom, chart.bottom);
      for (int j = k + 1; j <= kGridRows; ++j) {
        if (!shown[j - 1]) continue;
        const LayerRect other = ScaleLabelAt(j, chart, scale, {1.0f, -1.0f}, c.dpi).box;
        // Rows never decrease as k grows, so it is enough to check that this box ends before or
        // where the later one begins.
        EXPECT_LE(box.bottom, other.top) << k << " and " << j;
      }
    }
  }
}

// At 96 dpi the note runs from 17 + 4 = 21 to 21 + 15 = 36. In an area of two rows the top is
// itself held at the bottom edge, so the note becomes an empty rectangle at 19 and not one turned
// upside down.
TEST(AvgPriceLayout, NoteSitsAtTheTopOfTheCurveArea) {
  EXPECT_EQ(Show(NoteRect({0, 17, 760, 400}, 96)), Show({0, 21, 760, 36}));
  EXPECT_EQ(Show(NoteRect({0, 25, 760, 400}, 144)), Show({0, 31, 760, 53}));
  EXPECT_EQ(Show(NoteRect({0, 17, 760, 30}, 96)), Show({0, 21, 760, 30}));  // cut at the bottom
  EXPECT_EQ(Show(NoteRect({0, 17, 760, 19}, 96)), Show({0, 19, 760, 19}));
}

}  // namespace
}  // namespace qm
