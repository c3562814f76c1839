// The shipped sector computations against their step-by-step versions
// (testing/literal_compute.h) on random markets, bit for bit.
//
// Each round builds a market from a seed: stocks with gaps in their series
// (suspended days), stocks the host has no series for or does not know,
// series whose FindDate answers the nearest bar before, values that hold
// NaN, infinities, both zeros, near-equal and wildly different magnitudes
// (where the order of a sum matters), float share capitals of 0, and
// sectors whose members join, leave and are listed twice. Every basic
// position, both price statistics and the average-price index are computed
// over several contexts (the sector calendar, days outside it, bars out of
// order, an unknown sector, no bars, no security), once by a plug-in object
// running the shipped code and once by a fresh one running the literal
// versions. The two must write the same bytes (guard floats after the bars
// included), return the same results and ask the host for the same stocks.
// The one allowance: a NaN matches any NaN. Which NaN's sign and payload
// an addition of two NaNs passes on depends on the order in which the
// compiler hands it the operands, which neither the language nor IEEE 754
// fixes; every other value, the zeros' signs included, must match exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "avgprice/avg_price_calc.h"
#include "testing/literal_compute.h"
#include "testing/history_test_files.h"
#include "indicators/basic/basic_group.h"
#include "indicators/pricestat/price_stat_group.h"
#include "platform/float_bits.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::FakeCalcContext;
using testing::FakeDaySeries;
using testing::FakeSecurity;
using testing::MemberRow;

constexpr int kStocks = 40;
// Most markets are short; every third one runs over several blocks of the
// bars that the computations read member after member.
constexpr int kShortCalendar = 45;
constexpr int kLongCalendar = 300;
constexpr int kFirstDay = 10;  // the calendar's first day; earlier days exist too
constexpr int kSectors = 4;
constexpr float kUnwritten = -7777.5f;
constexpr std::size_t kGuard = 3;

// Day n of a calendar of 28-day months from 2023-01-01 (every value a
// valid yyyymmdd).
int DayOf(int n) { return 20230000 + (1 + n / 28) * 100 + 1 + n % 28; }

// A value as the fixtures draw them: mostly ordinary numbers, with every
// kind of special value now and then.
float RandomValue(std::mt19937& random) {
  const int kind = std::uniform_int_distribution<int>(0, 99)(random);
  switch (kind) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return FloatFromBits(0xFFC00003u);  // a negative NaN with a payload
    case 2: return FloatFromBits(0x7FC00011u);
    case 3: return std::numeric_limits<float>::infinity();
    case 4: return -std::numeric_limits<float>::infinity();
    case 5: case 6: case 7: return -0.0f;
    case 8: case 9: case 10: return 0.0f;
    case 11: case 12: return 1.0f;
    case 13: case 14: return 1.0000001f;  // within the median's tolerance of 1
    case 15: return 3e38f;
    case 16: return 1e30f;
    case 17: return -1e30f;
    case 18: return 1e-30f;
    default:
      return std::uniform_real_distribution<float>(-100.0f, 100.0f)(random);
  }
}

// One random market and the contexts computed over it.
struct Market {
  Market(std::uint32_t seed, int calendarDays);

  testing::TempDir root;
  testing::FakeHost host;
  std::vector<std::string> codes;
  std::vector<FakeSecurity> sectors;  // the kSectors sectors, then one no file names
  std::vector<int> calendar;
  enum class Formulas { kAll, kBullOnly, kNoTable } formulas;
  std::vector<std::vector<int>> dateRuns;  // bar dates of the contexts
};

Market::Market(std::uint32_t seed, int calendarDays) {
  std::mt19937 random(seed);
  const auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  // Every ninth day is one the sector has no bar for, but stocks may.
  int span = 0;
  for (; static_cast<int>(calendar.size()) < calendarDays; ++span)
    if (span % 9 != 4) calendar.push_back(DayOf(kFirstDay + span));

  // Codes that differ only in case are different stocks.
  for (int s = 0; s < kStocks; ++s) codes.push_back(std::string(s % 7 == 3 ? "s" : "S") + std::to_string(s));
  for (const std::string& code : codes) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    if (kind == 0) continue;  // unknown to the host
    if (kind == 1) {
      host.AddStockWithoutSeries(code);
      continue;
    }
    // A series from some day around the calendar's start to some day
    // around its end, with suspended days and days the calendar lacks.
    std::vector<int> dates;
    const int first = std::uniform_int_distribution<int>(-3, span / 2)(random);
    const int last = std::uniform_int_distribution<int>(span / 2, span + 3)(random);
    for (int n = first; n <= last; ++n) {
      if (chance(12)) continue;
      dates.push_back(DayOf(kFirstDay + n));
    }
    if (chance(20)) dates.insert(dates.begin(), DayOf(0));  // before the calendar
    if (kind == 3 && dates.size() > 4) {
      // Bars out of date order, and a date held by two bars: the host
      // promises no order, so only FindDate tells which bar holds a date.
      for (std::size_t k = 1; k + 1 < dates.size(); k += 3) std::swap(dates[k], dates[k + 1]);
      dates.insert(dates.begin() + 2, dates[dates.size() / 2]);
    }
    FakeDaySeries& series = host.AddStock(code, dates);
    series.findNearest = kind == 2;
    for (int field : {3, 4, 5, 6, 7, 9, 10, 11, 12, 13}) {
      for (std::size_t bar = 0; bar < dates.size(); ++bar) {
        float value = RandomValue(random);
        if (field == 7 && chance(5)) value = 0.0f;  // no float share capital
        series.SetValue(static_cast<int>(bar), field, value);
      }
    }
  }
  const int mode = std::uniform_int_distribution<int>(0, 5)(random);
  formulas = mode == 0 ? Formulas::kBullOnly : mode == 1 ? Formulas::kNoTable : Formulas::kAll;
  host.outputs.AddFormulaOutput("多方资金量(1)", 10);
  host.outputs.AddFormulaOutput("多方资金额(1)", 12);
  if (formulas != Formulas::kBullOnly) {
    host.outputs.AddFormulaOutput("空方资金量(1)", 11);
    host.outputs.AddFormulaOutput("空方资金额(1)", 13);
  }

  // Members with intervals that start and end inside or outside the
  // calendar, some listed twice with overlapping intervals.
  std::vector<MemberRow> rows;
  for (int sector = 1; sector <= kSectors; ++sector) {
    const int members = std::uniform_int_distribution<int>(4, 24)(random);
    for (int m = 0; m < members; ++m) {
      const std::string& code = codes[std::uniform_int_distribution<int>(0, kStocks - 1)(random)];
      const int first = std::uniform_int_distribution<int>(-5, span)(random);
      const int length = std::uniform_int_distribution<int>(0, span)(random);
      const auto day = [](int n) { return static_cast<std::uint32_t>(DayOf(kFirstDay + n)); };
      rows.push_back({static_cast<std::uint32_t>(sector), code, day(first), day(first + length)});
      if (chance(15))
        rows.push_back({static_cast<std::uint32_t>(sector), code, day(first + length / 3),
                        day(first + length / 2)});
    }
  }
  root.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat", testing::HistoryFileBytes({}, rows));
  host.app.dataRoot = root.root();
  for (int sector = 1; sector <= kSectors; ++sector) sectors.emplace_back("88000" + std::to_string(sector));
  sectors.emplace_back("889999");

  // The calendar; one with days outside it, repeated and out of order; a
  // short run from the middle; and one whose first two bars are swapped.
  dateRuns.push_back(calendar);
  std::vector<int> odd = {DayOf(0), calendar[5], calendar[5], calendar[3], DayOf(kFirstDay - 1)};
  odd.insert(odd.end(), calendar.begin() + 10, calendar.begin() + 20);
  odd.push_back(DayOf(kFirstDay + span + 30));
  odd.push_back(calendar[12]);
  dateRuns.push_back(odd);
  dateRuns.emplace_back(calendar.begin() + 20, calendar.begin() + 31);
  std::vector<int> swapped(calendar.begin(), calendar.begin() + 16);
  std::swap(swapped[0], swapped[1]);
  dateRuns.push_back(swapped);
}

// What one plug-in object computed over a market, in a fixed order.
struct Outcome {
  std::vector<int> results;
  std::vector<std::uint32_t> bits;  // every buffer, guards included, and every index value
  std::set<std::string> stocksAsked;

  void AddFloat(float value) { bits.push_back(FloatBits(value)); }
};

// How ComputeAll computes the indicator groups' outputs: the shipped
// Compute output by output, the literal versions, or the shipped batch
// path (every output of a group from one walk).
enum class Way { kShipped, kLiteral, kBatch };

// Computes everything over `market` with a fresh plug-in object, the way
// `way` says (the index by the shipped calculator unless kLiteral).
Outcome ComputeAll(Market& market, Way way) {
  const bool shipped = way != Way::kLiteral;
  market.host.log.Clear();
  market.host.outputs.nextId = 1000;
  market.host.provider.refuse = false;
  auto* plugin = static_cast<PluginMain*>(CreatePluginObject(1, 1));
  EXPECT_EQ(plugin->Initialize(&market.host.app), 1);
  const CoreRef& core = static_cast<CSectorPlugin*>(plugin)->core();
  literal::UseCore(core.get());
  auto* basic = new CBasicIndicatorGroup(&market.host.registry, core);
  auto* prices = new CPriceStatGroup(&market.host.registry, core);
  const float parameter[1] = {5.0f};
  int unused = -1;
  prices->GetIndicatorId(parameter, 1, &unused, "股价中位数");
  IndicatorSet* basicSet = basic->GetIndicatorSet(nullptr, 0);
  IndicatorSet* priceSet = prices->GetIndicatorSet(parameter, 1);
  if (market.formulas == Market::Formulas::kNoTable) market.host.provider.refuse = true;

  Outcome out;
  std::vector<int> ids;
  for (int p = 0; p < kBasicIndicatorCount; ++p) ids.push_back(basicSet->GetOutputId(p));
  for (int p = 0; p < kPriceStatCount; ++p) ids.push_back(priceSet->GetOutputId(p));

  std::vector<FakeSecurity*> securities;
  for (FakeSecurity& sector : market.sectors) securities.push_back(&sector);
  securities.push_back(nullptr);
  for (SecurityRef* security : securities) {
    std::vector<std::vector<int>> runs = market.dateRuns;
    if (security == nullptr || security == &market.sectors.back()) runs.resize(1);
    if (security == &market.sectors[0]) runs.emplace_back();  // no bars
    for (const std::vector<int>& dates : runs) {
      for (std::size_t k = 0; k < ids.size(); ++k) {
        FakeCalcContext context(security, dates);
        for (int id : ids) context.buffers[id].assign(dates.size() + kGuard, kUnwritten);
        const bool isBasic = k < static_cast<std::size_t>(kBasicIndicatorCount);
        IndicatorSet* set = isBasic ? basicSet : priceSet;
        int result;
        if (way == Way::kBatch) {
          // The whole group's outputs at once; output k is recorded.
          std::vector<float*> outputs;
          const std::size_t first = isBasic ? 0 : kBasicIndicatorCount;
          const std::size_t count = isBasic ? kBasicIndicatorCount : kPriceStatCount;
          for (std::size_t p = first; p < first + count; ++p)
            outputs.push_back(context.buffers[ids[p]].data());
          result = isBasic ? ComputeBasicSector(core.get(), &context, outputs.data())
                           : ComputePriceStatSector(core.get(), &context, outputs[0], outputs[1]);
        } else if (shipped) {
          result = set->Compute(&context, 0, 0, ids[k]);
        } else {
          result = isBasic ? literal::ComputeBasic(set, &context, ids[k])
                           : literal::ComputePriceStat(set, &context, ids[k]);
        }
        out.results.push_back(result);
        for (float value : context.buffers[ids[k]]) out.AddFloat(value);
      }
      // An id that no position holds.
      FakeCalcContext context(security, dates);
      out.results.push_back(shipped ? basicSet->Compute(&context, 0, 0, 77)
                                    : literal::ComputeBasic(basicSet, &context, 77));
    }
  }

  // The index over the calendar of each sector, for initial dates on the
  // calendar, between its days, before and after it, with several blends;
  // each calculator calculates twice, the second time over the context of
  // the next parameter set, and once more without a security.
  const int initialDates[] = {market.calendar[0],  market.calendar[7],
                              DayOf(1),            market.calendar[30],
                              market.calendar.back() + 30, market.calendar.back()};
  const float coefs[][2] = {{0.5f, 0.5f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.3f, 1.5f}, {-0.25f, 0.7f}, {2.0f, 0.1f}};
  for (FakeSecurity& sector : market.sectors) {
    for (std::size_t i = 0; i < std::size(initialDates); ++i) {
      FakeCalcContext first(&sector, market.calendar);
      FakeCalcContext second(&sector, market.dateRuns[i % market.dateRuns.size()]);
      second.findNearest = i % 2 == 1;
      FakeCalcContext noSecurity(nullptr, market.calendar);
      CAvgPriceCalc shippedCalc(core);
      literal::AvgPriceCalc literalCalc;
      const auto record = [&](int bars) {
        for (int bar = -1; bar <= bars + 1; ++bar)
          out.AddFloat(shipped ? shippedCalc.GetAvgPrice(bar) : literalCalc.GetAvgPrice(bar));
        out.results.push_back(shipped ? shippedCalc.startBar() : literalCalc.startBar());
        out.results.push_back(shipped ? shippedCalc.computed() : literalCalc.computed());
        out.AddFloat(shipped ? shippedCalc.initialValue() : literalCalc.initialValue());
      };
      const std::size_t j = (i + 1) % std::size(initialDates);
      const auto calculate = [&](FakeCalcContext& context, int date, const float* c) {
        if (shipped) {
          shippedCalc.Calculate(&context, date, c[0], c[1]);
        } else {
          literalCalc.Calculate(&context, date, c[0], c[1]);
        }
      };
      calculate(first, initialDates[i], coefs[i]);
      record(static_cast<int>(first.dates.size()));
      calculate(second, initialDates[j], coefs[j]);
      record(static_cast<int>(second.dates.size()));
      calculate(noSecurity, initialDates[i], coefs[i]);
      record(static_cast<int>(noSecurity.dates.size()));
    }
  }

  basic->Release();
  prices->Release();
  literal::UseCore(nullptr);
  plugin->Release();
  for (const std::string& call : market.host.log.Calls()) {
    if (call.rfind("FindStock(", 0) == 0 || call.rfind("GetDaySeries(", 0) == 0) out.stocksAsked.insert(call);
  }
  return out;
}

// The shipped outcome `shipped` against `other`, bit for bit but for NaN's
// sign and payload.
void ExpectSameOutcome(const Outcome& shipped, const Outcome& other, std::uint32_t seed) {
  ASSERT_EQ(shipped.results, other.results) << "seed " << seed;
  ASSERT_EQ(shipped.bits.size(), other.bits.size()) << "seed " << seed;
  for (std::size_t i = 0; i < shipped.bits.size(); ++i) {
    if (std::isnan(FloatFromBits(shipped.bits[i])) && std::isnan(FloatFromBits(other.bits[i]))) continue;
    ASSERT_EQ(shipped.bits[i], other.bits[i])
        << "seed " << seed << ", value " << i << ": " << FloatFromBits(shipped.bits[i]) << " against "
        << FloatFromBits(other.bits[i]);
  }
  EXPECT_EQ(shipped.stocksAsked, other.stocksAsked) << "seed " << seed;
}

TEST(Differential, ShippedComputationsMatchTheLiteralOnesBitForBit) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    Market market(seed * 7919u, seed % 3 == 0 ? kLongCalendar : kShortCalendar);
    const Outcome shipped = ComputeAll(market, Way::kShipped);
    ExpectSameOutcome(shipped, ComputeAll(market, Way::kLiteral), seed);
    // The batch path gives every output of a group from one walk: the same
    // values, results and stocks as Compute output by output.
    ExpectSameOutcome(shipped, ComputeAll(market, Way::kBatch), seed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The fixtures must reach what they are meant to: refusals and successes,
// NaN and both zeros in results, unwritten guards, and stocks the host does
// not know. A generator that lost one of these would let the comparison
// above pass vacuously.
TEST(Differential, FixturesReachEveryCase) {
  bool refused = false, succeeded = false, nan = false, negativeZero = false, askedUnknown = false;
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    Market market(seed * 7919u, kShortCalendar);
    const Outcome out = ComputeAll(market, Way::kShipped);
    for (int result : out.results) {
      refused = refused || result == kIndicatorRefused;
      succeeded = succeeded || result == kIndicatorOk;
    }
    for (std::uint32_t bits : out.bits) {
      nan = nan || std::isnan(FloatFromBits(bits));
      negativeZero = negativeZero || bits == 0x80000000u;
    }
    for (const std::string& call : out.stocksAsked) {
      const std::string code = call.substr(10, call.size() - 11);
      if (call.rfind("FindStock(", 0) == 0 && out.stocksAsked.count("GetDaySeries(" + code + ",0,-1)") == 0)
        askedUnknown = true;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(succeeded);
  EXPECT_TRUE(nan);
  EXPECT_TRUE(negativeZero);
  EXPECT_TRUE(askedUnknown);
}

}  // namespace
}  // namespace qm
