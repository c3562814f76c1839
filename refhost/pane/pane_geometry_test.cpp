// The pane's geometry, as tables.
#include "refhost/pane/pane_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "avgprice/avg_price_layout.h"

#include <string>


namespace qm::refhost {
namespace {

std::string Show(const LayerRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

std::string Show(const BarView& v) {
  return std::to_string(v.first) + ":" + std::to_string(v.last) + "@" + std::to_string(v.current);
}

TEST(PaneGeometry, LayoutScalesWithDpiAndNeverInverts) {
  struct Case {
    int width, height, dpi;
    const char* plot;
    const char* scale;
    const char* bars;
    const char* dates;
  };
  const Case cases[] = {
      {960, 400, 96, "(0,0,960,382)", "(896,0,960,382)", "(0,0,896,382)", "(0,382,960,400)"},
      {960, 400, 120, "(0,0,960,378)", "(880,0,960,378)", "(0,0,880,378)", "(0,378,960,400)"},
      {960, 400, 144, "(0,0,960,373)", "(864,0,960,373)", "(0,0,864,373)", "(0,373,960,400)"},
      {50, 10, 96, "(0,0,50,0)", "(0,0,50,0)", "(0,0,0,0)", "(0,0,50,10)"},
      {-5, -5, 96, "(0,0,0,0)", "(0,0,0,0)", "(0,0,0,0)", "(0,0,0,0)"},
  };
  for (const Case& c : cases) {
    const PaneLayout layout = LayOutPane(c.width, c.height, c.dpi, ScaleColumnWidth(0, c.dpi));
    EXPECT_EQ(Show(layout.plot), c.plot) << c.width << "x" << c.height << "@" << c.dpi;
    EXPECT_EQ(Show(layout.bars), c.bars) << c.width << "x" << c.height << "@" << c.dpi;
    EXPECT_EQ(Show(layout.scale), c.scale) << c.width << "x" << c.height << "@" << c.dpi;
    EXPECT_EQ(Show(layout.dates), c.dates) << c.width << "x" << c.height << "@" << c.dpi;
  }
}

TEST(PaneGeometry, ScaleColumnHoldsItsWidestLabel) {
  // The widest label of a scale, as a text to measure.
  const struct {
    float low, high;
    const char* widest;
  } texts[] = {
      {18.5f, 25.25f, "88.888"},
      {-1.0f, 1.0f, "-8.888"},        // the empty curve's scale
      {-16990.5f, -16000.0f, "-88888.888"},
      {-0.25f, 12345.0f, "-88888.888"},  // a sign from the low end, digits from the high one
      {9999.9996f, 9999.9998f, "88888.888"},  // "%.3f" rounds up to five digits
      {0.0f, 0.5f, "8.888"},
  };
  for (const auto& t : texts) EXPECT_EQ(WidestScaleText(t.low, t.high), t.widest) << t.low;
  // Labels and DpiScaled(4) on each side, never below DpiScaled(64).
  const struct {
    int label, dpi, width;
  } widths[] = {{30, 96, 64}, {56, 96, 64}, {57, 96, 65}, {90, 96, 98},
                {90, 144, 102}, {40, 144, 96}, {0, 192, 128}, {-3, 96, 64}};
  for (const auto& w : widths) EXPECT_EQ(ScaleColumnWidth(w.label, w.dpi), w.width) << w.label;
  // The pane gives the column its width from the right edge.
  const PaneLayout wide = LayOutPane(960, 400, 96, 98);
  EXPECT_EQ(Show(wide.scale), "(862,0,960,382)");
  EXPECT_EQ(Show(wide.bars), "(0,0,862,382)");
  EXPECT_EQ(Show(LayOutPane(50, 100, 96, 98).scale), "(0,0,50,82)");  // never wider than the pane
}

TEST(PaneGeometry, DefaultPaneShowsTheWholeBar) {
  const struct {
    PaneSize minimum;
    int dpi;
    PaneSize size;
  } cases[] = {
      {{764, 95}, 96, {960, 400}},      // room enough at 96 dpi
      {{1146, 140}, 144, {1206, 600}},  // the bar and 60 pixels more
      {{1528, 190}, 192, {1608, 800}},
      {{900, 500}, 96, {960, 500}},     // never below the minimum
  };
  for (const auto& c : cases) {
    const PaneSize size = DefaultPaneSize(c.minimum, c.dpi);
    EXPECT_EQ(size.width, c.size.width) << c.dpi;
    EXPECT_EQ(size.height, c.size.height) << c.dpi;
  }
}

TEST(PaneGeometry, DefaultViewShowsTheLastBarsThatFit) {
  struct Case {
    int bars, plotWidth, dpi;
    const char* view;
  };
  const Case cases[] = {
      {1500, 896, 96, "1351:1499@1499"},  // 896 / 6 = 149 bars
      {1500, 896, 144, "1401:1499@1499"}, // 9 pixels each: 99 bars
      {40, 896, 96, "0:39@39"},           // all of a short series
      {1, 896, 96, "0:0@0"},
      {1500, 3, 96, "1499:1499@1499"},    // at least one bar
      {0, 896, 96, "0:-1@-1"},            // none
  };
  for (const Case& c : cases)
    EXPECT_EQ(Show(DefaultView(c.bars, c.plotWidth, c.dpi)), c.view)
        << c.bars << " bars, " << c.plotWidth << " px @" << c.dpi;
}

TEST(PaneGeometry, BarColumnsAreSlotMiddlesSpreadEvenly) {
  const LayerRect plot{10, 0, 110, 50};  // 100 pixels
  const BarView view{20, 29, 29};        // 10 bars of 10 pixels
  EXPECT_EQ(BarColumn(view, plot, 20), 15);
  EXPECT_EQ(BarColumn(view, plot, 21), 25);
  EXPECT_EQ(BarColumn(view, plot, 29), 105);
  EXPECT_EQ(BarColumn(view, plot, 19), 5);    // beyond the left edge
  EXPECT_EQ(BarColumn(view, plot, 17), -15);
  EXPECT_EQ(BarColumn(view, plot, 30), 115);
  // Three bars on 100 pixels: slots of 33.3, middles at 16.6, 50, 83.3.
  const BarView three{0, 2, 2};
  EXPECT_EQ(BarColumn(three, {0, 0, 100, 10}, 0), 16);
  EXPECT_EQ(BarColumn(three, {0, 0, 100, 10}, 1), 50);
  EXPECT_EQ(BarColumn(three, {0, 0, 100, 10}, 2), 83);
  EXPECT_EQ(BarColumn(three, {0, 0, 100, 10}, -1), -17);  // rounded down, not toward zero
  EXPECT_EQ(BarColumn(BarView(), plot, 5), 10);  // an empty view
}

TEST(PaneGeometry, MovingTheCurrentBarScrollsJustEnough) {
  struct Case {
    BarView from;
    int to;
    const char* view;
  };
  const Case cases[] = {
      {{100, 149, 149}, 148, "100:149@148"},  // within: the range stays
      {{100, 149, 149}, 150, "101:150@150"},  // one past the end: one step
      {{100, 149, 100}, 99, "99:148@99"},     // one before the start
      {{100, 149, 120}, 0, "0:49@0"},         // Home
      {{100, 149, 120}, 199, "150:199@199"},  // End
      {{100, 149, 120}, -5, "0:49@0"},        // clamped to the series
      {{100, 149, 120}, 900, "150:199@199"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Show(MoveCurrentTo(c.from, 200, c.to)), c.view) << Show(c.from) << " -> " << c.to;
}

TEST(PaneGeometry, ZoomKeepsTheCurrentBarInPlace) {
  struct Case {
    BarView from;
    int notches;
    const char* view;
  };
  const Case cases[] = {
      {{100, 199, 199}, 1, "120:199@199"},   // in: 80 bars, the current one stays last
      {{100, 199, 100}, 1, "100:179@100"},   // ... or first
      {{100, 199, 150}, 1, "110:189@150"},   // ... or halfway
      {{100, 199, 199}, -1, "75:199@199"},   // out: 125 bars
      {{100, 199, 199}, 2, "136:199@199"},   // two notches: 64 bars
      {{0, 11, 5}, 3, "1:10@5"},             // never fewer than ten bars
      {{0, 299, 150}, -1, "0:299@150"},      // never more than all
      {{10, 19, 19}, -1, "8:19@19"},         // 12 bars
      {{280, 299, 290}, -1, "275:299@290"},  // kept within the series
  };
  for (const Case& c : cases)
    EXPECT_EQ(Show(ZoomView(c.from, 300, c.notches)), c.view) << Show(c.from) << " " << c.notches;
  EXPECT_EQ(Show(ZoomView({0, 4, 4}, 5, 3)), "0:4@4");  // a series shorter than ten bars
}

TEST(PaneGeometry, BarRanges) {
  struct Case {
    const char* text;
    bool ok;
    const char* result;  // "first:last" or the error
  };
  const Case cases[] = {
      // Bars numbered from 1 as the user reads them, indexes from 0.
      {"1:10", true, "0:9"},
      {"6:6", true, "5:5"},
      {"91:100", true, "90:99"},
      {"9:5", false, "--bars 9:5: FIRST is after LAST"},
      {"1:101", false, "--bars 1:101: the series has 100 bars (1 to 100)"},
      {"0:9", false, "--bars 0:9: bars are numbered from 1"},
      {"5:0", false, "--bars 5:0: bars are numbered from 1"},
      {"-1:5", false, "--bars '-1:5' is not FIRST:LAST (two bar numbers)"},
      {"5", false, "--bars '5' is not FIRST:LAST (two bar numbers)"},
      {"1:2:3", false, "--bars '1:2:3' is not FIRST:LAST (two bar numbers)"},
      {":5", false, "--bars ':5' is not FIRST:LAST (two bar numbers)"},
      {"1 :5", false, "--bars '1 :5' is not FIRST:LAST (two bar numbers)"},
  };
  for (const Case& c : cases) {
    int first = -7, last = -7;
    std::string error;
    const bool ok = ParseBarRange(c.text, 100, first, last, error);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(ok ? std::to_string(first) + ":" + std::to_string(last) : error, c.result) << c.text;
  }
}

}  // namespace
TEST(PaneGeometry, MinimumPaneHoldsTheBarAndThreeLabels) {
  const struct {
    int barWidth, dpi, width, height;
  } cases[] = {
      {700, 96, 764, 17 + 60 + 18},    // 4 labels of 15 under the bar
      {875, 120, 955, 21 + 72 + 22},   // 80 of scale, labels of 18
      {1050, 144, 1146, 25 + 88 + 27},
      {0, 96, 64, 95},
      {-5, 96, 64, 95},
  };
  for (const auto& c : cases) {
    const PaneSize size = MinimumPaneSize(c.barWidth, ScaleColumnWidth(0, c.dpi), c.dpi);
    EXPECT_EQ(size.width, c.width) << c.dpi;
    EXPECT_EQ(size.height, c.height) << c.dpi;
    // At that size the layer does not collapse, and its curve area takes
    // the labels' rows.
    const PaneLayout pane = LayOutPane(size.width, size.height, c.dpi, ScaleColumnWidth(0, c.dpi));
    const LayerLayout layer = LayOutLayer(pane.plot, c.dpi);
    EXPECT_EQ(layer.collapsed, 0);
    EXPECT_GE(pane.bars.right - pane.bars.left, c.barWidth);
    const auto shown = ShownScaleLabels(layer.chart, pane.scale, c.dpi);
    EXPECT_TRUE(shown[0] && shown[1] && shown[2]) << c.dpi;
  }
}

TEST(PaneGeometry, CaptionCountsBarsFromOne) {
  const std::vector<std::int32_t> dates = {20200102, 20200103, 20200106, 20200107};
  const struct {
    BarView view;
    const char* caption;
  } cases[] = {
      {{0, 3, 3}, "2020-01-07 (bar 4 of 4; bars 1 to 4, 2020-01-02 to 2020-01-07)"},
      {{1, 2, 1}, "2020-01-03 (bar 2 of 4; bars 2 to 3, 2020-01-03 to 2020-01-06)"},
      {{0, 0, 0}, "2020-01-02 (bar 1 of 4; bars 1 to 1, 2020-01-02 to 2020-01-02)"},
      {{0, -1, -1}, ""},  // no bars
      {{0, 4, 3}, ""},    // beyond the series
  };
  for (const auto& c : cases) EXPECT_EQ(ViewCaption(c.view, dates), c.caption);
}

}  // namespace qm::refhost
