// The command lines of render and show, as tables.
#include "refhost/cli/chart_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::refhost {
namespace {

std::string Show(const BarView& v) {
  return std::to_string(v.first) + ":" + std::to_string(v.last) + "@" + std::to_string(v.current);
}

// ParsedArgs of a render or show command line.
ParsedArgs Parsed(const std::vector<std::string>& words, bool render) {
  ParsedArgs parsed;
  std::string error;
  EXPECT_TRUE(ParseArgs(words, 0, ChartOptionSpecs(render), parsed, error)) << error;
  return parsed;
}

TEST(ChartOptions, ReadsRenderOptions) {
  ChartOptions o;
  std::string error;
  ASSERT_TRUE(ReadChartOptions(
      Parsed({"--sector", "880301", "--out", "a.png", "--width", "640", "--height", "300",
              "--dpi", "120", "--light", "--bars", "10:20", "--current", "15", "--hover", "299",
              "--click-help", "--date", "2013-05-07", "--price-coef", "0.25", "--change-coef",
              "1e-1"},
             true),
      true, o, error))
      << error;
  EXPECT_EQ(o.sector, "880301");
  EXPECT_EQ(o.out, "a.png");
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 300);
  EXPECT_EQ(o.dpi, 120);
  EXPECT_TRUE(o.light);
  EXPECT_EQ(o.bars, "10:20");
  EXPECT_EQ(o.current, 15);
  EXPECT_EQ(o.hover, 299);
  EXPECT_TRUE(o.clickHelp);
  EXPECT_TRUE(o.typeDate && o.typePriceCoef && o.typeChangeCoef);
  EXPECT_EQ(o.date, 20130507);
  EXPECT_EQ(o.priceCoef, 0.25f);
  EXPECT_EQ(o.changeCoef, 0.1f);
  EXPECT_EQ(o.changeCoefText, "1e-1");  // typed as given

  ASSERT_TRUE(ReadChartOptions(Parsed({"--sector", "880302", "--out", "b.png"}, true), true, o,
                               error));
  EXPECT_EQ(o.width, 960);
  EXPECT_EQ(o.height, 400);
  EXPECT_EQ(o.dpi, 96);
  EXPECT_FALSE(o.light || o.clickHelp || o.Recalculates());
  EXPECT_EQ(o.hover, -1);
  EXPECT_EQ(o.current, -1);
  ASSERT_TRUE(ReadChartOptions(Parsed({"--sector", "880302", "--out", "b.png", "--price-coef",
                                       "-2"},
                                      true),
                               true, o, error));
  EXPECT_TRUE(o.Recalculates());  // one typed field is enough to press the button
  EXPECT_EQ(o.priceCoef, -2.0f);
}

TEST(ChartOptions, RefusesBadRenderAndShowOptions) {
  struct Case {
    bool render;
    std::vector<std::string> words;
    const char* error;
  };
  const Case cases[] = {
      {true, {"--out", "a.png"}, "expected --sector CODE"},
      {true, {"--sector", "880301"}, "expected --out FILE.png"},
      {true, {"--sector", "880301", "--out", "a.png", "x"}, "unexpected 'x'"},
      {true, {"--sector", "880301", "--out", "a.png", "--width", "199"},
       "--width '199' is not a whole number from 200 to 4096"},
      {true, {"--sector", "880301", "--out", "a.png", "--height", "4097"},
       "--height '4097' is not a whole number from 60 to 4096"},
      {true, {"--sector", "880301", "--out", "a.png", "--dpi", "9x"},
       "--dpi '9x' is not a whole number from 48 to 480"},
      {true, {"--sector", "880301", "--out", "a.png", "--height", "100", "--hover", "100"},
       "--hover '100' is not a whole number from 0 to 99"},
      {true, {"--sector", "880301", "--out", "a.png", "--current", "-1"},
       "--current '-1' is not a whole number from 0 to 999999999"},
      {true, {"--sector", "880301", "--out", "a.png", "--date", "20130230"},
       "--date '20130230' is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)"},
      {true, {"--sector", "880301", "--out", "a.png", "--change-coef", "abc"},
       "--change-coef 'abc' is not a number"},
      {false, {"--width", "300"}, "expected --sector CODE"},
  };
  for (const Case& c : cases) {
    ChartOptions o;
    std::string error;
    EXPECT_FALSE(ReadChartOptions(Parsed(c.words, c.render), c.render, o, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  // show takes none of render's own options.
  ParsedArgs parsed;
  std::string error;
  EXPECT_FALSE(ParseArgs({"--sector", "1", "--out", "a.png"}, 0, ChartOptionSpecs(false), parsed,
                         error));
  ChartOptions o;
  EXPECT_TRUE(ReadChartOptions(Parsed({"--sector", "880301"}, false), false, o, error)) << error;
}

TEST(ChartOptions, ResolvesTheOpeningView) {
  struct Case {
    const char* bars;
    int current;
    bool ok;
    const char* result;  // the view or the error
  };
  const Case cases[] = {
      {"", -1, true, "1351:1499@1499"},
      {"", 1400, true, "1351:1499@1400"},
      {"", 100, true, "100:248@100"},  // the default range moves to show it
      {"", 1500, false, "--current 1500: the series has 1500 bars (0 to 1499)"},
      {"10:20", -1, true, "10:20@20"},
      {"10:20", 10, true, "10:20@10"},
      {"10:20", 21, false, "--current 21 lies outside --bars 10:20"},
      {"10:1500", -1, false, "--bars 10:1500: the series has 1500 bars (0 to 1499)"},
  };
  for (const Case& c : cases) {
    ChartOptions o;
    o.bars = c.bars;
    o.current = c.current;
    BarView view;
    std::string error;
    const bool ok = ResolveBarView(o, 1500, 896, view, error);
    EXPECT_EQ(ok, c.ok) << c.bars << " " << c.current;
    EXPECT_EQ(ok ? Show(view) : error, c.result) << c.bars << " " << c.current;
  }
  BarView view;
  std::string error;
  EXPECT_FALSE(ResolveBarView(ChartOptions(), 0, 896, view, error));
  EXPECT_EQ(error, "the sector's series has no bars");
}

}  // namespace
}  // namespace qm::refhost
