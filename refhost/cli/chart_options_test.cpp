// The command lines of render and show, as tables.
#include "refhost/cli/chart_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::refhost {
namespace {

// Flattens a view to "first:last@current", so one string comparison covers all three numbers and a
// table column can hold either a view or an error text.
std::string Show(const BarView& v) {
  return std::to_string(v.first) + ":" + std::to_string(v.last) + "@" + std::to_string(v.current);
}

// ParsedArgs of a render or show command line.
ParsedArgs Parsed(const std::vector<std::string>& words, bool render) {
  ParsedArgs parsed;
  std::string error;
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
  // returning ParsedArgs cannot do. After a failure the test goes on with whatever was parsed.
  EXPECT_TRUE(ParseArgs(words, 0, ChartOptionSpecs(render), parsed, error)) << error;
  return parsed;
}

// Reads three command lines into the same ChartOptions. The second and third thus also check that
// ReadChartOptions puts back the defaults instead of keeping values from the read before.
TEST(ChartOptions, ReadsRenderOptions) {
  ChartOptions o;
  std::string error;
  ASSERT_TRUE(ReadChartOptions(
      Parsed({"--sector", "880301", "--out", "a.png", "--width", "640", "--height", "300",
              "--dpi", "120", "--light", "--bars", "10:20", "--current", "15", "--hover", "299",
              "--click-help", "--date", "2013-05-07", "--price-coef", "0.25", "--change-coef",
              "1e-1", "--open-calendar", "--type-price-coef", "abc"},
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
  EXPECT_EQ(o.current, "15");
  // Rows count from 0, so 299 is the last one in a pane 300 high and the largest --hover accepted
  // here.
  EXPECT_EQ(o.hover, 299);
  EXPECT_TRUE(o.clickHelp);
  EXPECT_TRUE(o.typeDate && o.typePriceCoef && o.typeChangeCoef);
  // The dashes are gone: the date is held as the number yyyymmdd, 2013 * 10000 + 5 * 100 + 7.
  EXPECT_EQ(o.date, 20130507);
  EXPECT_EQ(o.priceCoef, 0.25f);
  // Compared exactly: "1e-1" has to round to the same 32-bit float as the literal 0.1f.
  EXPECT_EQ(o.changeCoef, 0.1f);
  EXPECT_EQ(o.changeCoefText, "1e-1");  // typed as given
  EXPECT_TRUE(o.openCalendar);
  EXPECT_TRUE(o.typePriceKeys);
  EXPECT_EQ(o.priceKeysText, "abc");  // any text: the field refuses it

  // Here `o` still holds the first command line's values, such as width 640 and hover 299; the
  // checks below fail if one of them survives.
  ASSERT_TRUE(ReadChartOptions(Parsed({"--sector", "880302", "--out", "b.png"}, true), true, o,
                               error));
  // No size given: the window's default at the resolution, found later.
  EXPECT_EQ(o.width, 0);
  EXPECT_EQ(o.height, 0);
  EXPECT_EQ(o.dpi, 96);
  EXPECT_FALSE(o.light || o.clickHelp || o.Recalculates() || o.openCalendar || o.typePriceKeys);
  EXPECT_EQ(o.hover, -1);
  EXPECT_EQ(o.current, "");
  // The value "-2" begins with a dash, yet has to be taken as the coefficient and not as another
  // option; negative coefficients are accepted.
  ASSERT_TRUE(ReadChartOptions(Parsed({"--sector", "880302", "--out", "b.png", "--price-coef",
                                       "-2"},
                                      true),
                               true, o, error));
  EXPECT_TRUE(o.Recalculates());  // one typed field is enough to press the button
  EXPECT_EQ(o.priceCoef, -2.0f);
}

TEST(ChartOptions, RefusesBadRenderAndShowOptions) {
  // `render` picks both the option table for ParseArgs and the mode of ReadChartOptions. The words
  // must get through ParseArgs, since Parsed expects that to succeed; the refusal has to come from
  // ReadChartOptions.
  struct Case {
    bool render;
    std::vector<std::string> words;
    const char* error;
  };
  // Sizes sit one step outside their limits (199 below 200, 4097 above 4096). The limit for
  // --hover follows the height given: 100 rows allow 0 to 99. 20130230 has the right shape but
  // names no day. 1e40 overflows only a float, while -1e400 is beyond a double too, and both must
  // get the "too large" message.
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
      {true, {"--sector", "880301", "--out", "a.png", "--current", ""},
       "--current needs a bar number or a date"},
      {true, {"--sector", "880301", "--out", "a.png", "--date", "20130230"},
       "--date '20130230' is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)"},
      {true, {"--sector", "880301", "--out", "a.png", "--change-coef", "abc"},
       "--change-coef 'abc' is not a number"},
      // Typed into its field, infinity would be applied and saved.
      {true, {"--sector", "880301", "--out", "a.png", "--price-coef", "1e40"},
       "--price-coef '1e40' is too large for a 32-bit float (at most about 3.4e38)"},
      {true, {"--sector", "880301", "--out", "a.png", "--change-coef", "-1e400"},
       "--change-coef '-1e400' is too large for a 32-bit float (at most about 3.4e38)"},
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
  // Refused one stage earlier than the table's rows: the option table of show has no --out, so
  // ParseArgs itself fails.
  EXPECT_FALSE(ParseArgs({"--sector", "1", "--out", "a.png"}, 0, ChartOptionSpecs(false), parsed,
                         error));
  ChartOptions o;
  // The same words without --out fail for render, as the table's second row shows, but are
  // complete for show.
  EXPECT_TRUE(ReadChartOptions(Parsed({"--sector", "880301"}, false), false, o, error)) << error;
}

// 1500 ascending dates: the 1st to the 28th of every month from January 2015.
std::vector<std::int32_t> Days1500() {
  // Stopping at day 28 keeps every date valid in every month and leaves gaps at the month ends,
  // which supply dates that are no bar's. A year holds 12 * 28 = 336 bars, so 1500 bars are four
  // years and 156 more, ending on 20190616.
  std::vector<std::int32_t> days;
  // The size is tested in all three loops, so the list stops at exactly 1500 in the middle of a
  // month.
  for (int year = 2015; days.size() < 1500; ++year)
    for (int month = 1; month <= 12 && days.size() < 1500; ++month)
      for (int day = 1; day <= 28 && days.size() < 1500; ++day)
        days.push_back(year * 10000 + month * 100 + day);
  return days;
}

TEST(ChartOptions, ResolvesTheOpeningView) {
  // Bars are numbered from 1 on the command line (bar 1400 is index 1399,
  // dated 2019-02-28); the views here show indexes from 0.
  const std::vector<std::int32_t> days = Days1500();
  // Four years take indexes 0 to 1343, January 2019 the next 28, and index 1399 is the 28th day of
  // February. The table relies on this, hence ASSERT.
  ASSERT_EQ(days[1399], 20190228);
  struct Case {
    const char* bars;
    const char* current;
    bool ok;
    const char* result;  // the view or the error
  };
  // The default view at this plot width spans 149 bars, 1351 to 1499. A current bar inside it
  // leaves the range alone; bar 101 (index 100) lies before it, so the range moves to start there,
  // 100 to 248. 20190129 falls in the gap after January 28, and the next bar, February 1, is index
  // 1344 + 28 = 1372, shown as bar 1373.
  const Case cases[] = {
      {"", "", true, "1351:1499@1499"},
      {"", "1400", true, "1351:1499@1399"},
      {"", "20190228", true, "1351:1499@1399"},  // the same bar by its date
      {"", "2019-02-28", true, "1351:1499@1399"},
      {"", "101", true, "100:248@100"},  // the default range moves to show it
      {"", "1", true, "0:148@0"},
      {"", "1500", true, "1351:1499@1499"},
      {"", "1501", false, "--current '1501' is neither a bar number from 1 to 1500 nor a date of one"},
      {"", "0", false, "--current '0' is neither a bar number from 1 to 1500 nor a date of one"},
      {"", "x", false, "--current 'x' is neither a bar number from 1 to 1500 nor a date of one"},
      {"", "20190129", false,
       "--current 20190129 is not a trading day of the sector (the next one is bar 1373 "
       "(20190201))"},
      {"", "20141231", false,
       "--current 20141231 is not a trading day of the sector (its bars start at 20150101)"},
      {"", "20300101", false,
       "--current 20300101 is not a trading day of the sector (its bars end at 20190616)"},
      {"11:21", "", true, "10:20@20"},
      {"11:21", "11", true, "10:20@10"},
      {"11:21", "20150111", true, "10:20@10"},
      {"11:21", "22", false, "--current 22 (bar 22 (20150122)) lies outside --bars 11:21"},
      {"10:1501", "", false, "--bars 10:1501: the series has 1500 bars (1 to 1500)"},
      {"0:10", "", false, "--bars 0:10: bars are numbered from 1"},
  };
  for (const Case& c : cases) {
    ChartOptions o;
    o.bars = c.bars;
    o.current = c.current;
    BarView view;
    std::string error;
    const bool ok = ResolveBarView(o, days, 896, view, error);
    EXPECT_EQ(ok, c.ok) << c.bars << " " << c.current;
    EXPECT_EQ(ok ? Show(view) : error, c.result) << c.bars << " " << c.current;
  }
  BarView view;
  std::string error;
  // Default options ask for nothing that could be refused, so the error can only come from the
  // empty series.
  EXPECT_FALSE(ResolveBarView(ChartOptions(), {}, 896, view, error));
  EXPECT_EQ(error, "the sector's series has no bars");
  // What the user reads: the number from 1 and the date.
  EXPECT_EQ(BarText(days, 1399), "bar 1400 (20190228)");
  EXPECT_EQ(BarText(days, 0), "bar 1 (20150101)");
}

}  // namespace
}  // namespace qm::refhost
