/*
 * Runs the basic indicator set against a fake host and compares the bars it writes with values
 * worked by hand. A fixture ties a fake sector and its membership list to an indicator group on
 * the same registry and core; a test then gives the member stocks bars and field values, and
 * Compute fills a guarded buffer through a fake context. Membership is fixed when the fixture is
 * built, while stocks and formula outputs must be in the host before Compute runs. Positions 0 to
 * 7 read one field, and 8 to 10 subtract a bear output from a bull output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "indicators/basic/basic_group.h"
#include "testing/sector_fixture.h"
#include "plugin/module_globals.h"

namespace qm {
namespace {

using testing::FakeCalcContext;
using testing::FakeDaySeries;
using testing::kGuard;
using testing::kUnwritten;
using testing::SectorFixture;

using Member = SectorFixture::Member;

constexpr int kDay = 20240102;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A NaN equals nothing, not even itself, so a pair of NaNs is matched through isnan; == already
// treats two infinities of the same sign as equal.
bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// A sector fixture with the basic group made for its host.
struct BasicFixture {
  explicit BasicFixture(const std::vector<Member>& members)
      : sector(members), group(new CBasicIndicatorGroup(&sector.host.registry, sector.core())) {}
  // The destructor body runs before the members are destroyed, so the group is released while the
  // registry and core it was built on still exist.
  ~BasicFixture() { group->Release(); }

  IndicatorSet* set() { return group->GetIndicatorSet(nullptr, 0); }
  int id(int position) { return set()->GetOutputId(position); }

  // Computes `position` over `dates`; the result code, the bars' values
  // in `bars`, and whether the guard after them held.
  int Compute(int position, const std::vector<int>& dates, std::vector<float>* bars) {
    FakeCalcContext context(&sector.sector, dates);
    SectorFixture::AddBuffer(context, id(position));
    const int result = set()->Compute(&context, 0, 0, id(position));
    EXPECT_TRUE(SectorFixture::GuardIntact(context, id(position)));
    *bars = SectorFixture::Bars(context, id(position));
    return result;
  }

  // Must stay declared before group: members are initialised in declaration order, and group is
  // built from this one's registry and core.
  SectorFixture sector;
  CBasicIndicatorGroup* group;
};

// Members "S0", "S1", ... in the sector for the whole of January 2024.
std::vector<Member> JanuaryMembers(std::size_t count) {
  std::vector<Member> members;
  for (std::size_t i = 0; i < count; ++i) members.push_back({"S" + std::to_string(i), 20240101, 20240131});
  return members;
}

// The test writes `field` while Compute reads the field that belongs to `position`, so the two
// have to agree in each case.
struct FieldCase {
  const char* what;
  int position;
  int field;                  // set on each member's one bar
  std::vector<float> values;  // one member per value
  float expected;
};

TEST(BasicCompute, WorkedFieldValues) {
  // With four values the median is the mean of the middle two, (2 + 4) / 2 = 3, against a mean of
  // 15 / 4 = 3.75. Floats near 4e8 are 32 apart, so the amount total of 400000001 is expected as
  // the float nearest to it, which is 4e8.
  const FieldCase cases[] = {
      {"price change median", 4, 4, {1.0f, 3.0f, 2.0f}, 2.0f},
      {"price change mean", 5, 4, {1.0f, 3.0f, 2.0f}, 2.0f},
      {"turnover median", 0, 9, {1.0f, 2.0f, 4.0f, 8.0f}, 3.0f},
      {"turnover mean", 1, 9, {1.0f, 2.0f, 4.0f, 8.0f}, 3.75f},
      {"float shares median", 2, 7, {5e8f, 1e8f, 3e8f}, 3e8f},
      {"float shares mean", 3, 7, {5e8f, 1e8f, 3e8f}, 3e8f},
      {"volume total", 6, 5, {100.0f, 250.0f}, 350.0f},
      {"amount total", 7, 6, {1.5e8f, 2.5e8f, 1.0f}, static_cast<float>(4e8 + 1.0)},
      {"volume total of no member", 6, 5, {}, 0.0f},
  };
  for (const FieldCase& c : cases) {
    BasicFixture f(JanuaryMembers(c.values.size()));
    for (std::size_t i = 0; i < c.values.size(); ++i)
      f.sector.host.AddStock("S" + std::to_string(i), {kDay}).SetValue(0, c.field, c.values[i]);
    std::vector<float> bars;
    EXPECT_EQ(f.Compute(c.position, {kDay}, &bars), kIndicatorOk) << c.what;
    EXPECT_EQ(bars, std::vector<float>{c.expected}) << c.what;
  }
}

// Field numbers under which the fake host's OutputTable knows the formula
// outputs.
constexpr int kBullVolume = 20, kBearVolume = 21, kBullAmount = 22, kBearAmount = 23;

// Compute finds these outputs by name. If a name here did not match the one it asks for, the pair
// would count as unknown and each member would contribute 0.
void AddFormulaOutputs(testing::FakeHost& host) {
  host.outputs.AddFormulaOutput("多方资金量(1)", kBullVolume);
  host.outputs.AddFormulaOutput("空方资金量(1)", kBearVolume);
  host.outputs.AddFormulaOutput("多方资金额(1)", kBullAmount);
  host.outputs.AddFormulaOutput("空方资金额(1)", kBearAmount);
}

struct Flow {
  float bull;
  float bear;
  float floatShares;
};

struct FlowCase {
  const char* what;
  int position;
  std::vector<Flow> members;
  float expected;
};

TEST(BasicCompute, WorkedFormulaValues) {
  // Position change is (bull - bear) / float shares * 100, so the first three members used give 2,
  // 20 and 5: mean of the first two 11, median of all three 5. Net flow adds 3000 and -500. With
  // zero float shares the values are infinity, 2 and 3, whose middle is 3; 0 / 0 gives a NaN that
  // sorts after 1 and 2, leaving 2 in the middle.
  const FlowCase cases[] = {
      {"position change of one member", 8, {{600, 400, 10000}}, 2.0f},
      {"position change mean", 9, {{600, 400, 10000}, {300, 100, 1000}}, 11.0f},
      {"position change median", 8, {{600, 400, 10000}, {300, 100, 1000}, {150, 100, 1000}}, 5.0f},
      {"net flow total", 10, {{5000, 2000, 1}, {1000, 1500, 1}}, 2500.0f},
      {"zero float shares: +infinity in the upper half", 8,
       {{600, 400, 0}, {600, 400, 10000}, {400, 100, 10000}}, 3.0f},
      {"zero float shares: the mean is infinite", 9, {{600, 400, 0}, {600, 400, 10000}}, kInf},
      {"zero over zero: NaN sorts last", 8, {{500, 500, 0}, {600, 400, 10000}, {200, 100, 10000}}, 2.0f},
      {"net flow does not divide", 10, {{600, 400, 0}}, 200.0f},
  };
  for (const FlowCase& c : cases) {
    BasicFixture f(JanuaryMembers(c.members.size()));
    AddFormulaOutputs(f.sector.host);
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      FakeDaySeries& s = f.sector.host.AddStock("S" + std::to_string(i), {kDay});
      // The volume pair and the amount pair get the same numbers, so one table of cases serves
      // both the position change and the net flow.
      s.SetValue(0, kBullVolume, c.members[i].bull);
      s.SetValue(0, kBearVolume, c.members[i].bear);
      s.SetValue(0, kBullAmount, c.members[i].bull);
      s.SetValue(0, kBearAmount, c.members[i].bear);
      s.SetValue(0, 7, c.members[i].floatShares);
    }
    std::vector<float> bars;
    EXPECT_EQ(f.Compute(c.position, {kDay}, &bars), kIndicatorOk) << c.what;
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_TRUE(SameFloat(bars[0], c.expected)) << c.what << ": " << bars[0];
  }
}

TEST(BasicCompute, FormulaOutputsAreLookedUpOncePerCall) {
  BasicFixture f(JanuaryMembers(3));
  AddFormulaOutputs(f.sector.host);
  for (int i = 0; i < 3; ++i) {
    FakeDaySeries& s = f.sector.host.AddStock("S" + std::to_string(i), {kDay, kDay + 1});
    s.SetField(kBullAmount, {5, 6});
    s.SetField(kBearAmount, {1, 1});
  }
  // Drops the calls logged during set-up, so the counts below belong to the one Compute.
  f.sector.host.log.Clear();
  std::vector<float> bars;
  EXPECT_EQ(f.Compute(10, {kDay, kDay + 1}, &bars), kIndicatorOk);
  EXPECT_EQ(bars, (std::vector<float>{12.0f, 15.0f}));
  // One look-up for the bull side and one for the bear side, although three members on two bars
  // make six contributions. The bars are 3 * (5 - 1) = 12 and 3 * (6 - 1) = 15.
  EXPECT_EQ(f.sector.host.log.Count("FindOutput"), 2);
  EXPECT_EQ(f.sector.host.log.Count("QueryByGuid"), 1);
}

TEST(BasicCompute, MissingFormulaOutputMakesEveryMemberCountZero) {
  BasicFixture f(JanuaryMembers(2));
  // With one side missing the other is not used either. Taking the absent bear value as 0 would
  // give 600 / 10000 * 100 = 6 instead of the expected 0.
  f.sector.host.outputs.AddFormulaOutput("多方资金量(1)", kBullVolume);  // no bear side
  for (int i = 0; i < 2; ++i) {
    FakeDaySeries& s = f.sector.host.AddStock("S" + std::to_string(i), {kDay});
    s.SetValue(0, kBullVolume, 600);
    s.SetValue(0, 7, 10000);
  }
  for (int position : {8, 9}) {
    std::vector<float> bars;
    EXPECT_EQ(f.Compute(position, {kDay}, &bars), kIndicatorOk);
    EXPECT_EQ(bars, std::vector<float>{0.0f}) << position;
  }
}

TEST(BasicCompute, UnreachableOutputTableLeavesEveryMemberOut) {
  BasicFixture f(JanuaryMembers(2));
  AddFormulaOutputs(f.sector.host);
  for (int i = 0; i < 2; ++i) {
    FakeDaySeries& s = f.sector.host.AddStock("S" + std::to_string(i), {kDay});
    s.SetValue(0, kBullAmount, 9);
    s.SetValue(0, 5, 4);
  }
  // Set after the fixture is built, so the history is in place and just the OutputTable is out of
  // reach. Compute then writes zeros and returns before it creates the SectorWalk, which is why no
  // FindStock is logged for S0.
  f.sector.host.provider.refuse = true;
  f.sector.host.log.Clear();
  std::vector<float> bars;
  EXPECT_EQ(f.Compute(10, {kDay}, &bars), kIndicatorOk);
  EXPECT_EQ(bars, std::vector<float>{0.0f});
  EXPECT_EQ(f.sector.host.log.Count("FindStock(S0)"), 0);
  // Field values need no OutputTable.
  EXPECT_EQ(f.Compute(6, {kDay}, &bars), kIndicatorOk);
  // Two members of volume 4 each; the provider is still refusing, which field indicators do not
  // notice.
  EXPECT_EQ(bars, std::vector<float>{8.0f});
}

TEST(BasicCompute, MembersJoinLeaveAndMissDays) {
  constexpr int d0 = 20231229, d1 = 20240102, d2 = 20240103, d3 = 20240104, d4 = 20240105;
  BasicFixture f({
      {"600001", 20240101, 20240131},  // every day
      {"600002", 20240103, 20240131},  // joins on d2
      {"600003", 20240101, 20240103},  // leaves after d2
      {"600004", 20240101, 20240131},  // suspended on d3
      {"600005", 20240101, 20240131},  // the host has no series for it
      {"600006", 20240101, 20240131},  // the host does not know it
      {"600007", 20240101, 20240104},  // listed twice from d2 to d3
      {"600007", 20240103, 20240131},
      {"600008", 20240101, 20240131},  // its FindDate answers the bar before
  });
  testing::FakeHost& host = f.sector.host;
  const std::vector<int> all = {d1, d2, d3, d4};
  host.AddStock("600001", all).SetField(5, {10, 20, 30, 40});
  // This stock has a bar on d1 too, so its membership dates alone keep the 100 out of that total.
  // The same holds for 600003 on d3 and d4.
  host.AddStock("600002", all).SetField(5, {100, 100, 100, 100});
  host.AddStock("600003", all).SetField(5, {1000, 1000, 1000, 1000});
  host.AddStock("600004", {d1, d2, d4}).SetField(5, {5, 5, 5});
  host.AddStockWithoutSeries("600005");
  host.AddStock("600007", all).SetField(5, {7, 7, 7, 7});
  FakeDaySeries& nearest = host.AddStock("600008", {d1});
  nearest.SetField(5, {3});
  // For d2 and later, FindDate answers the d1 bar. The total takes the 3 on d1 and not again,
  // because a bar counts just when its own date is the one asked for.
  nearest.findNearest = true;

  std::vector<float> total;
  EXPECT_EQ(f.Compute(6, {d0, d1, d2, d3, d4}, &total), kIndicatorOk);
  const std::vector<float> expectedTotal = {
      0.0f,                                   // before any membership
      10 + 1000 + 5 + 7 + 3,                  // d1
      20 + 100 + 1000 + 5 + 7 + 7,            // d2
      30 + 100 + 7 + 7,                       // d3
      40 + 100 + 5 + 7,                       // d4
  };
  EXPECT_EQ(total, expectedTotal);
}

TEST(BasicCompute, MeanCountsOnlyMembersWithTheDay) {
  constexpr int d1 = 20240102, d2 = 20240103;
  BasicFixture f(JanuaryMembers(3));
  f.sector.host.AddStock("S0", {d1, d2}).SetField(4, {1.0f, 2.0f});
  f.sector.host.AddStock("S1", {d1}).SetField(4, {5.0f});  // suspended on d2
  f.sector.host.AddStockWithoutSeries("S2");
  std::vector<float> mean;
  EXPECT_EQ(f.Compute(5, {d1, d2}, &mean), kIndicatorOk);
  // The divisor is the number of contributions, not of members: (1 + 5) / 2 = 3 on d1 and 2 / 1 =
  // 2 on d2. Dividing by all three members would give 2 and about 0.67.
  EXPECT_EQ(mean, (std::vector<float>{3.0f, 2.0f}));
}

// A context whose bar count the test chooses.
class CountedContext : public FakeCalcContext {
 public:
  // The count is separate from the dates, so a context with one date and a one-bar buffer can
  // still report 0 or -1 bars.
  CountedContext(SecurityRef* sector, std::vector<int> barDates, int count)
      : FakeCalcContext(sector, std::move(barDates)), count_(count) {}
  int QM_CALL GetBarCount() override { return count_; }

 private:
  int count_;
};

TEST(BasicCompute, RefusalsLeaveTheBufferUntouched) {
  BasicFixture f(JanuaryMembers(1));
  f.sector.host.AddStock("S0", {kDay}).SetValue(0, 5, 1);
  IndicatorSet* set = f.set();
  const int id = f.id(6);
  EXPECT_EQ(set->Compute(nullptr, 0, 0, id), kIndicatorRefused);

  // Each case breaks one condition and keeps the others valid, so the refusal can be traced to
  // that condition.
  struct Case {
    const char* what;
    SecurityRef* security;
    int barCount;
    bool buffer;
    int id;
  } cases[] = {
      {"unknown id", &f.sector.sector, 1, true, 99999},
      {"no buffer", &f.sector.sector, 1, false, id},
      {"no bars", &f.sector.sector, 0, true, id},
      {"negative bar count", &f.sector.sector, -1, true, id},
      {"no security", nullptr, 1, true, id},
  };
  for (const Case& c : cases) {
    CountedContext context(c.security, {kDay}, c.barCount);
    if (c.buffer) SectorFixture::AddBuffer(context, id);
    EXPECT_EQ(set->Compute(&context, 0, 0, c.id), kIndicatorRefused) << c.what;
    if (c.buffer) {
      EXPECT_EQ(SectorFixture::Bars(context, id), std::vector<float>{kUnwritten}) << c.what;
      EXPECT_TRUE(SectorFixture::GuardIntact(context, id)) << c.what;
    }
  }
}

TEST(BasicCompute, UnknownSectorGivesZeroForEveryBar) {
  BasicFixture f(JanuaryMembers(1));
  f.sector.host.AddStock("S0", {kDay}).SetValue(0, 9, 3);
  // The history holds no members for this code. That is an empty sector and not a refusal: the
  // call succeeds and writes 0 to both bars, and the turnover of 3 given to S0 must not show.
  testing::FakeSecurity other("880002");
  FakeCalcContext context(&other, {kDay, kDay + 1});
  SectorFixture::AddBuffer(context, f.id(0));
  EXPECT_EQ(f.set()->Compute(&context, 0, 0, f.id(0)), kIndicatorOk);
  EXPECT_EQ(SectorFixture::Bars(context, f.id(0)), (std::vector<float>{0.0f, 0.0f}));
}

TEST(BasicCompute, SharedIdComputesTheLowerPosition) {
  SectorFixture sector(JanuaryMembers(3));
  // The median of these is 3 and the mean 12 / 3 = 4, so the result tells which of the two
  // positions was computed.
  const float values[] = {1.0f, 3.0f, 8.0f};
  for (int i = 0; i < 3; ++i) sector.host.AddStock("S" + std::to_string(i), {kDay}).SetValue(0, 4, values[i]);
  // Positions 4 (median) and 5 (mean) share id 50.
  testing::ListedIdTable table({40, 41, 42, 43, 50, 50, 46, 47, 48, 49, 51});
  testing::FakeIndicatorRegistry registry(&sector.host.log, &table, nullptr, nullptr);
  auto* group = new CBasicIndicatorGroup(&registry, sector.core());
  FakeCalcContext context(&sector.sector, {kDay});
  SectorFixture::AddBuffer(context, 50);
  EXPECT_EQ(group->GetIndicatorSet(nullptr, 0)->Compute(&context, 0, 0, 50), kIndicatorOk);
  EXPECT_EQ(SectorFixture::Bars(context, 50), std::vector<float>{3.0f});
  group->Release();
}

TEST(BasicCompute, BeforeInitialiseEverySectorIsEmpty) {
  testing::FakeHost host;
  testing::FakeSecurity sector(testing::kSectorCode);
  // A core that was never bound to a host has no history.
  auto* group = new CBasicIndicatorGroup(&host.registry, std::make_shared<PluginCore>());
  IndicatorSet* set = group->GetIndicatorSet(nullptr, 0);
  FakeCalcContext context(&sector, {kDay});
  SectorFixture::AddBuffer(context, set->GetOutputId(7));
  EXPECT_EQ(set->Compute(&context, 0, 0, set->GetOutputId(7)), kIndicatorOk);
  EXPECT_EQ(SectorFixture::Bars(context, set->GetOutputId(7)), std::vector<float>{0.0f});
  group->Release();
}

}  // namespace
}  // namespace qm
