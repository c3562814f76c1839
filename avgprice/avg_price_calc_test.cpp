#include "avgprice/avg_price_calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/history_test_files.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::FakeCalcContext;
using testing::FakeDaySeries;
using testing::FakeSecurity;
using testing::MemberRow;

constexpr std::uint32_t kAlways = 20991231;  // a membership that lasts

// One bar of a constituent: its date, price (field 3) and change in percent
// (field 4).
struct StockBar {
  int date;
  float price;
  float change;
};

// A library loaded against a data root whose HisBoard.dat holds the rows a
// test gives, and a host serving the stocks the test adds.
class AvgPriceCalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.app.dataRoot = dir.root();
  }
  void TearDown() override {
    if (plugin != nullptr) plugin->Release();
  }

  // Writes the history file with `rows` and initialises the plug-in.
  void Start(const std::vector<MemberRow>& rows) {
    dir.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat", testing::HistoryFileBytes({}, rows));
    plugin = static_cast<PluginMain*>(CreatePluginObject(1, 1));
    ASSERT_EQ(plugin->Initialize(&host.app), 1);
  }

  FakeDaySeries& AddStock(const std::string& code, const std::vector<StockBar>& bars) {
    std::vector<int> dates;
    for (const StockBar& b : bars) dates.push_back(b.date);
    FakeDaySeries& series = host.AddStock(code, dates);
    for (std::size_t i = 0; i < bars.size(); ++i) {
      series.SetValue(static_cast<int>(i), kAvgPriceFieldPrice, bars[i].price);
      series.SetValue(static_cast<int>(i), kAvgPriceFieldChange, bars[i].change);
    }
    return series;
  }

  // The core of the plug-in that Start initialised.
  CoreRef Core() const { return static_cast<CSectorPlugin*>(plugin)->core(); }

  // The calculator's values for bars 0 to count - 1.
  static std::vector<float> Values(const CAvgPriceCalc& calc, int count) {
    std::vector<float> out;
    for (int bar = 0; bar < count; ++bar) out.push_back(calc.GetAvgPrice(bar));
    return out;
  }

  testing::TempDir dir;
  testing::FakeHost host;
  PluginMain* plugin = nullptr;
};

// Sector n's security: its code ends in the four digits of n.
std::string SectorCode(int n) {
  std::string digits = std::to_string(n);
  return "BK" + std::string(4 - digits.size(), '0') + digits;
}

TEST_F(AvgPriceCalcTest, InitialValueBlendsMeanAndMedianPrice) {
  struct Case {
    std::vector<float> prices;
    float priceMedianCoef;
    float expected;
  };
  const Case cases[] = {
      {{10, 20, 60}, 0.5f, 25.0f},        // mean 30, median 20
      {{10, 20, 60}, 0.0f, 30.0f},        // the mean alone
      {{10, 20, 60}, 1.0f, 20.0f},        // the median alone
      {{10, 20, 30, 100}, 1.0f, 25.0f},   // even count: mean of the middle two
      {{10, 20, 30, 100}, 0.0f, 40.0f},
      {{10, 20, 30, 100}, 0.25f, 36.25f},
      {{60, 10, 20}, 2.0f, 10.0f},        // no clamping: -1 * 30 + 2 * 20
      {{7}, 0.5f, 7.0f},
  };
  std::vector<MemberRow> rows;
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    for (std::size_t s = 0; s < cases[c].prices.size(); ++s) {
      const std::string code = "S" + std::to_string(c) + "-" + std::to_string(s);
      rows.push_back({static_cast<std::uint32_t>(c + 1), code, 20240101, kAlways});
      AddStock(code, {{20240102, cases[c].prices[s], 0.0f}});
    }
  }
  Start(rows);
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    FakeSecurity sector(SectorCode(static_cast<int>(c + 1)));
    FakeCalcContext context(&sector, {20240102});
    CAvgPriceCalc calc(Core());
    calc.Calculate(&context, 20240102, cases[c].priceMedianCoef, 0.5f);
    EXPECT_EQ(calc.initialValue(), cases[c].expected) << "case " << c;
    EXPECT_EQ(calc.GetAvgPrice(0), cases[c].expected) << "case " << c;
    EXPECT_EQ(calc.startBar(), 0);
  }
}

TEST_F(AvgPriceCalcTest, EachDayGrowsByTheBlendOfMeanAndMedianChange) {
  struct Case {
    std::vector<float> changes;  // of the second day; the first day prices 25 each
    float changeMedianCoef;
    float expected;
  };
  const Case cases[] = {
      {{1, 2, 6}, 0.5f, 25.625f},  // 0.5 * 1.03 + 0.5 * 1.02 = 1.025
      {{1, 2, 6}, 0.0f, 25.75f},   // the mean change alone
      {{1, 2, 6}, 1.0f, 25.5f},    // the median change alone
      {{-4, 2, 6, 100}, 1.0f, 26.0f},  // median of an even count: 4
  };
  std::vector<MemberRow> rows;
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    for (std::size_t s = 0; s < cases[c].changes.size(); ++s) {
      const std::string code = "G" + std::to_string(c) + "-" + std::to_string(s);
      rows.push_back({static_cast<std::uint32_t>(c + 1), code, 20240101, kAlways});
      AddStock(code, {{20240102, 25.0f, 9.0f}, {20240103, 99.0f, cases[c].changes[s]}});
    }
  }
  Start(rows);
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    FakeSecurity sector(SectorCode(static_cast<int>(c + 1)));
    FakeCalcContext context(&sector, {20240102, 20240103});
    CAvgPriceCalc calc(Core());
    calc.Calculate(&context, 20240102, 0.5f, cases[c].changeMedianCoef);
    // The start bar is the initial value; its own day's change is not applied.
    EXPECT_EQ(Values(calc, 2), (std::vector<float>{25.0f, cases[c].expected})) << "case " << c;
  }
}

TEST_F(AvgPriceCalcTest, EachBarGrowsFromTheStoredFloatOfTheBarBefore) {
  // Seven days of +7% from 3. The values were worked out independently with
  // single-precision rounding after every bar and the float constant 0.01;
  // chaining in double would end at 4.8173441886901855 and the double
  // constant 0.01 at 4.817345142364502.
  std::vector<StockBar> bars;
  std::vector<int> dates;
  for (int day = 0; day < 8; ++day) {
    bars.push_back({20240102 + day, 3.0f, 7.0f});
    dates.push_back(20240102 + day);
  }
  AddStock("600000", bars);
  Start({{1, "600000", 20240101, kAlways}});
  FakeSecurity sector(SectorCode(1));
  FakeCalcContext context(&sector, dates);
  CAvgPriceCalc calc(Core());
  calc.Calculate(&context, 20240102, 0.5f, 0.5f);
  const std::vector<float> expected = {3.0f,
                                       3.2100000381469727f,
                                       3.4347000122070312f,
                                       3.675128936767578f,
                                       3.9323880672454834f,
                                       4.207655429840088f,
                                       4.502191066741943f,
                                       4.817344665527344f};
  EXPECT_EQ(Values(calc, 8), expected);
}

TEST_F(AvgPriceCalcTest, NoConstituentPriceOnTheInitialDateGivesZerosThroughout) {
  // Sector 1: members without a bar on 20240102 (one of them finds the bar
  // before when asked for that day). Sector 2: a member the host has no
  // series for and one it does not know. Sector 3: no members that day.
  AddStock("A", {{20231229, 10.0f, 0.0f}, {20240103, 11.0f, 5.0f}}).findNearest = true;
  AddStock("B", {{20240103, 12.0f, 5.0f}});
  host.AddStockWithoutSeries("C");
  Start({{1, "A", 20230101, kAlways},
         {1, "B", 20230101, kAlways},
         {2, "C", 20230101, kAlways},
         {2, "UNKNOWN", 20230101, kAlways},
         {3, "B", 20240103, kAlways}});
  for (int sectorNumber : {1, 2, 3, 4}) {
    FakeSecurity sector(SectorCode(sectorNumber));
    FakeCalcContext context(&sector, {20240102, 20240103});
    CAvgPriceCalc calc(Core());
    calc.Calculate(&context, 20240102, 0.5f, 0.5f);
    EXPECT_EQ(calc.computed(), 1);
    EXPECT_EQ(Values(calc, 2), (std::vector<float>{0.0f, 0.0f})) << "sector " << sectorNumber;
  }
}

TEST_F(AvgPriceCalcTest, AStockListedTwiceCountsTwice) {
  // Two overlapping memberships of A: the list reads A, A, B.
  AddStock("A", {{20240102, 10.0f, 0.0f}, {20240103, 0.0f, 10.0f}});
  AddStock("B", {{20240102, 40.0f, 0.0f}, {20240103, 0.0f, 40.0f}});
  Start({{1, "A", 20230101, kAlways}, {1, "A", 20240101, kAlways}, {1, "B", 20230101, kAlways}});
  FakeSecurity sector(SectorCode(1));
  FakeCalcContext context(&sector, {20240102, 20240103});
  CAvgPriceCalc calc(Core());
  calc.Calculate(&context, 20240102, 0.5f, 1.0f);
  // Prices 10, 10, 40: mean 20, median 10; changes 10, 10, 40: median 10.
  EXPECT_EQ(calc.initialValue(), 15.0f);
  EXPECT_EQ(calc.GetAvgPrice(1), 16.5f);
}

TEST_F(AvgPriceCalcTest, ADayWithoutValuesRepeatsTheDayBefore) {
  // On 20240104 neither stock has a bar; on 20240105 only B has one, and
  // A's absence leaves B's change alone.
  AddStock("A", {{20240102, 100.0f, 0.0f}, {20240103, 0.0f, 25.0f}});
  AddStock("B", {{20240102, 100.0f, 0.0f}, {20240103, 0.0f, 25.0f}, {20240105, 0.0f, -20.0f}});
  Start({{1, "A", 20230101, kAlways}, {1, "B", 20230101, kAlways}});
  FakeSecurity sector(SectorCode(1));
  FakeCalcContext context(&sector, {20240102, 20240103, 20240104, 20240105});
  CAvgPriceCalc calc(Core());
  calc.Calculate(&context, 20240102, 0.5f, 0.5f);
  EXPECT_EQ(Values(calc, 4), (std::vector<float>{100.0f, 125.0f, 125.0f, 100.0f}));
}

TEST_F(AvgPriceCalcTest, AnInitialDateOutsideTheSeriesStartsFromTheBarFound) {
  // A is a member from 20240101 on, B only until 20231231: bar 0's
  // constituent is A alone, priced on the initial date itself.
  AddStock("A", {{20231229, 10.0f, 0.0f}, {20240102, 20.0f, 0.0f}, {20240104, 40.0f, 0.0f},
                 {20240105, 50.0f, 0.0f}});
  AddStock("B", {{20231229, 90.0f, 0.0f}, {20240102, 90.0f, 0.0f}, {20240104, 90.0f, 0.0f}});
  Start({{1, "A", 20240101, kAlways}, {1, "B", 20230101, 20231231}});
  struct Case {
    bool nearest;      // the context's FindDate answers the bar before
    int initialDate;
    int startBar;
    float initialValue;
  };
  const Case cases[] = {
      {false, 20231229, 0, 10.0f},  // not a bar of the context: bar 0
      {false, 20240104, 1, 40.0f},  // a bar of the context
      {true, 20240105, 1, 50.0f},   // found as bar 1, priced on 20240105
      {false, 20240103, 0, 0.0f},   // no stock has a bar that day
  };
  for (const Case& c : cases) {
    FakeSecurity sector(SectorCode(1));
    FakeCalcContext context(&sector, {20240102, 20240104});
    context.findNearest = c.nearest;
    CAvgPriceCalc calc(Core());
    calc.Calculate(&context, c.initialDate, 0.5f, 0.5f);
    EXPECT_EQ(calc.startBar(), c.startBar) << c.initialDate;
    EXPECT_EQ(calc.initialValue(), c.initialValue) << c.initialDate;
    EXPECT_EQ(calc.GetAvgPrice(c.startBar), c.initialValue) << c.initialDate;
  }
}

TEST_F(AvgPriceCalcTest, ValuesCloserThanTheToleranceAreStillTakenByPosition) {
  const float a = 1.0f;
  const float b = std::nextafter(1.0f, 2.0f);  // within 1e-6 of a
  AddStock("A", {{20240102, a, 0.0f}});
  AddStock("B", {{20240102, b, 0.0f}});
  AddStock("C", {{20240102, 5.0f, 0.0f}});
  Start({{1, "A", 20230101, kAlways}, {1, "B", 20230101, kAlways}, {1, "C", 20230101, kAlways},
         {2, "A", 20230101, kAlways}, {2, "B", 20230101, kAlways}});
  FakeSecurity odd(SectorCode(1));
  FakeCalcContext oddContext(&odd, {20240102});
  CAvgPriceCalc calc(Core());
  calc.Calculate(&oddContext, 20240102, 1.0f, 0.5f);
  // In the order a < b < 5 the middle position holds b, although a and b
  // compare equal within the tolerance.
  EXPECT_EQ(calc.initialValue(), b) << calc.initialValue();

  FakeSecurity even(SectorCode(2));
  FakeCalcContext evenContext(&even, {20240102});
  calc.Calculate(&evenContext, 20240102, 1.0f, 0.5f);
  EXPECT_EQ(calc.initialValue(), static_cast<float>((static_cast<double>(a) + b) * 0.5));
}

TEST_F(AvgPriceCalcTest, QueriesOutsideTheCalculatedBarsGiveZero) {
  AddStock("A", {{20240102, 1.0f, 10.0f}, {20240103, 1.0f, 10.0f}, {20240104, 10.0f, 0.0f},
                 {20240105, 1.0f, 100.0f}, {20240108, 1.0f, 100.0f}});
  Start({{1, "A", 20230101, kAlways}});
  FakeSecurity sector(SectorCode(1));
  FakeCalcContext context(&sector, {20240102, 20240103, 20240104, 20240105, 20240108});
  CAvgPriceCalc calc(Core());
  EXPECT_EQ(calc.startBar(), -1);
  EXPECT_EQ(calc.GetAvgPrice(0), 0.0f);  // before any calculation
  calc.Calculate(&context, 20240104, 0.5f, 0.5f);
  EXPECT_EQ(calc.startBar(), 2);
  EXPECT_EQ(Values(calc, 6), (std::vector<float>{0.0f, 0.0f, 10.0f, 20.0f, 40.0f, 0.0f}));
  EXPECT_EQ(calc.GetAvgPrice(-1), 0.0f);

  // The bar count is asked on every query: a bar the series gains has no
  // value, and one it loses gives 0 although a value is stored.
  context.dates.push_back(20240109);
  EXPECT_EQ(calc.GetAvgPrice(5), 0.0f);
  context.dates.resize(4);
  const int callsBefore = context.barCountCalls;
  EXPECT_EQ(calc.GetAvgPrice(4), 0.0f);
  EXPECT_EQ(calc.GetAvgPrice(3), 20.0f);
  EXPECT_EQ(context.barCountCalls, callsBefore + 2);
}

TEST_F(AvgPriceCalcTest, AContextWithoutSecurityKeepsTheEarlierSeries) {
  AddStock("A", {{20240102, 10.0f, 0.0f}, {20240103, 0.0f, 10.0f}, {20240104, 0.0f, 10.0f}});
  Start({{1, "A", 20230101, kAlways}});
  FakeSecurity sector(SectorCode(1));
  FakeCalcContext first(&sector, {20240102, 20240103, 20240104});
  CAvgPriceCalc calc(Core());
  calc.Calculate(&first, 20240102, 0.5f, 0.5f);
  const std::vector<float> before = Values(calc, 3);
  EXPECT_EQ(before, (std::vector<float>{10.0f, 11.0f, 12.1f}));

  FakeCalcContext shorter(nullptr, {20240102, 20240103});
  calc.Calculate(&shorter, 20240103, 0.25f, 1.0f);
  EXPECT_EQ(calc.context(), &shorter);
  EXPECT_EQ(calc.initialDate(), 20240103);
  EXPECT_EQ(calc.priceMedianCoef(), 0.25f);
  EXPECT_EQ(calc.changeMedianCoef(), 1.0f);
  EXPECT_EQ(calc.startBar(), 0);
  // The stored series stays, bounded by the bar count of the new context.
  EXPECT_EQ(Values(calc, 3), (std::vector<float>{before[0], before[1], 0.0f}));
}

TEST_F(AvgPriceCalcTest, ACalculationOverNoBarsEmptiesTheSeries) {
  AddStock("A", {{20240102, 10.0f, 0.0f}, {20240103, 0.0f, 10.0f}});
  Start({{1, "A", 20230101, kAlways}});
  FakeSecurity sector(SectorCode(1));
  FakeCalcContext context(&sector, {20240102, 20240103});
  CAvgPriceCalc calc(Core());
  calc.Calculate(&context, 20240102, 0.5f, 0.5f);
  EXPECT_EQ(calc.GetAvgPrice(1), 11.0f);
  context.dates.clear();
  calc.Calculate(&context, 20240102, 0.5f, 0.5f);  // start bar 0 is not below 0 bars
  context.dates = {20240102, 20240103};
  EXPECT_EQ(Values(calc, 2), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(calc.computed(), 1);
}

}  // namespace
}  // namespace qm
