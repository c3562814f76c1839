/*
 * Checks the price statistics group and its series against a fake host. Tests on GroupFixture run
 * without a plug-in core and look at names, ids, the creation of series and the withdrawal of
 * outputs; those on ComputeFixture add a sector with dated members and compare computed bars. A
 * GetIndicatorId request leads to a series, whose registered ids then select the output in
 * GetOutputName and Compute. Buffers are filled with a marker value first, so that stray writes
 * show. Both fixtures release their group while the host it withdraws outputs from still exists.
 */
#include "indicators/pricestat/price_stat_group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "testing/sector_fixture.h"
#include "testing/fake_host.h"
#include "testing/heap_probe.h"
#include "testing/slot_of.h"

namespace qm {
namespace {

using testing::FakeCalcContext;
using testing::FakeHost;
using testing::kUnwritten;
using testing::SectorFixture;
using testing::SlotCase;
using testing::SlotOf;

// The one trading day of the simpler tests; it lies inside the memberships 20240101 to 20240131
// that they set up, so their members count on it.
constexpr int kDay = 20240102;

TEST(PriceStatGroup, DestructorSlotsFollowTheInterfaces) {
  // Slots count from 0 in declaration order: Query is 0 in both classes, so the group's tenth
  // operation has slot 9. An operation inserted or moved in either interface shifts these numbers
  // and breaks the binary contract with the host.
  const SlotCase cases[] = {
      {"CPriceStatGroup::Destroy", SlotOf(&CPriceStatGroup::Destroy), 9},
      {"CPriceStatSeries::Destroy", SlotOf(&CPriceStatSeries::Destroy), 10},
      {"CPriceStatSeries::Compute", SlotOf(&CPriceStatSeries::Compute), 4},
  };
  for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// A group for the fake host's registry, released at the end of the test
// unless the test releases it itself.
struct GroupFixture {
  // The null core is enough here: names, ids and series do not depend on a sector's members.
  GroupFixture() : group(new CPriceStatGroup(&host.registry, nullptr)) {}
  // A test that releases the group itself must set `group` to null afterwards, or it would be
  // released twice.
  ~GroupFixture() {
    if (group != nullptr) group->Release();
  }
  // GetIndicatorId with one parameter value.
  int IdOf(const char* name, float parameter) {
    // -5 comes back when the call writes nothing, which keeps that case apart from the -1 of a
    // request that ran out of memory.
    int id = -5;
    EXPECT_EQ(group->GetIndicatorId(&parameter, 1, &id, name), kIndicatorOk);
    return id;
  }

  // Declared before `group` because the constructor takes the address of its registry, and still
  // alive when the destructor's body releases the group.
  FakeHost host;
  CPriceStatGroup* group;
};

TEST(PriceStatGroup, NamesAndFixedAnswers) {
  GroupFixture f;
  EXPECT_STREQ(f.group->GetGroupName(), "日期成分股股价");
  EXPECT_EQ(f.group->GetParamCount(), 1);
  // Starts at a value other than 0, so the check proves that GetParamInfo wrote it.
  std::int32_t info = 9;
  f.group->GetParamInfo(&info);
  EXPECT_EQ(info, 0);
  // The answers are positions in the list that GetIndicatorNames gives: median 0, mean 1.
  EXPECT_EQ(f.group->FindIndicator("股价平均数"), 1);
  EXPECT_EQ(f.group->FindIndicator("股价中位数"), 0);
  EXPECT_EQ(f.group->FindIndicator("成交量累计"), -1);
  const IndicatorNameList* list = nullptr;
  f.group->GetIndicatorNames(&list);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2);
  EXPECT_STREQ(list->names[0], "股价中位数");
  EXPECT_STREQ(list->names[1], "股价平均数");
  // Query returns an untyped pointer, so the comparison is made with the address of the interface
  // part that the host would use.
  EXPECT_EQ(f.group->Query(kIndicatorGroupId), static_cast<IndicatorGroup*>(f.group));
  EXPECT_EQ(f.group->Query(kIndicatorSetId), nullptr);
  // No output exists before the first series.
  EXPECT_TRUE(f.host.outputs.registered.empty());
  EXPECT_EQ(f.group->GetIndicatorSet(nullptr, 0), nullptr);
}

// The name that `set` gives for `id`. The buffer is larger than kPriceStatOutputNameSize and
// filled with 0x7F, so a write behind the terminating NUL, such as padding up to the full
// capacity, fails the test.
std::string OutputName(IndicatorSet* set, int id) {
  char buffer[40];
  std::memset(buffer, 0x7F, sizeof buffer);
  set->GetOutputName(buffer, id);
  const std::string text(buffer);
  for (std::size_t i = text.size() + 1; i < sizeof buffer; ++i)
    EXPECT_EQ(buffer[i], 0x7F) << "byte " << i << " after the name was written";
  return text;
}

TEST(PriceStatGroup, FirstRequestCreatesTheSeriesThatLaterRequestsShare) {
  GroupFixture f;
  // Asking for the median alone registers both outputs, position 0 first, so the median has the
  // first registered id.
  const int median = f.IdOf("股价中位数", 5.0f);
  ASSERT_EQ(f.group->series().size(), 1u);
  ASSERT_EQ(f.host.outputs.registered.size(), 2u);
  EXPECT_EQ(median, f.host.outputs.registered[0]);
  CPriceStatSeries* series = f.group->series()[0];
  EXPECT_EQ(f.host.outputs.sets[0], series);
  EXPECT_EQ(f.host.outputs.sets[1], series);

  // The value 10 neither makes a new series nor changes the shared one: the names below still show
  // the 5 of the first request.
  const int mean = f.IdOf("股价平均数", 10.0f);
  EXPECT_EQ(f.group->series().size(), 1u);
  EXPECT_EQ(mean, f.host.outputs.registered[1]);
  EXPECT_EQ(OutputName(series, median), "股价中位数(5)");
  EXPECT_EQ(OutputName(series, mean), "股价平均数(5)");

  const float ten = 10.0f;
  const float two[] = {1.0f, 2.0f};
  EXPECT_EQ(f.group->GetIndicatorSet(&ten, 1), series);
  // The count must be exactly 1 and the values present: a count of 0, a count of 2 and a null
  // pointer each find no series, though one exists.
  EXPECT_EQ(f.group->GetIndicatorSet(&ten, 0), nullptr);
  EXPECT_EQ(f.group->GetIndicatorSet(two, 2), nullptr);
  EXPECT_EQ(f.group->GetIndicatorSet(nullptr, 1), nullptr);
  EXPECT_EQ(series->GetOutputCount(), 2);
  EXPECT_EQ(series->GetOutputId(2), -1);
  EXPECT_EQ(series->Query(kIndicatorSetId), series);
  EXPECT_EQ(series->Query(kIndicatorGroupId), nullptr);
  EXPECT_EQ(series->Reserved6(1), 0);
  EXPECT_EQ(series->Reserved7(), 0);
  EXPECT_EQ(series->Reserved9(1), 0);
}

// The parameter is stored signed but printed as its unsigned 32-bit pattern, so -1 shows as
// 4294967295. 2147483520 is the largest float below 2^31; 3e9 and NaN do not fit and give the
// lowest integer, shown as 2147483648.
TEST(PriceStatGroup, ParameterIsTruncatedTowardZeroAndShownUnsigned) {
  const struct {
    float value;
    std::int32_t parameter;
    const char* name;
  } cases[] = {
      {5.9f, 5, "股价中位数(5)"},
      {-1.5f, -1, "股价中位数(4294967295)"},
      {0.0f, 0, "股价中位数(0)"},
      {2147483520.0f, 2147483520, "股价中位数(2147483520)"},
      {3e9f, std::numeric_limits<std::int32_t>::min(), "股价中位数(2147483648)"},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<std::int32_t>::min(),
       "股价中位数(2147483648)"},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh group: an existing series would accept the next value and keep its
    // own parameter.
    GroupFixture f;
    const int id = f.IdOf("股价中位数", c.value);
    ASSERT_EQ(f.group->series().size(), 1u);
    EXPECT_EQ(f.group->series()[0]->parameter(), c.parameter) << c.value;
    EXPECT_EQ(OutputName(f.group->series()[0], id), c.name) << c.value;
  }
}

// Five two-byte characters make 10 bytes, "(4294967295)" adds 12 and the NUL 1: exactly the 23 of
// kPriceStatOutputNameSize. A longer indicator name would need a larger constant or be cut.
TEST(PriceStatGroup, LongestOutputNameFillsTheWholeBuffer) {
  GroupFixture f;
  const int id = f.IdOf("股价平均数", -1.0f);
  char buffer[kPriceStatOutputNameSize + 4];
  std::memset(buffer, 0x7F, sizeof buffer);
  f.group->series()[0]->GetOutputName(buffer, id);
  EXPECT_EQ(std::string(buffer), "股价平均数(4294967295)");
  EXPECT_EQ(buffer[kPriceStatOutputNameSize - 1], '\0');
  for (std::size_t i = kPriceStatOutputNameSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x7F);
}

// The capacity of 23 leaves 22 bytes of text. In the last case eleven two-byte characters fill
// them exactly, so nothing of "(5)" remains.
TEST(PriceStatGroup, FormatParamNameCutsAtACharacterBoundary) {
  const struct {
    const char* name;
    std::uint32_t parameter;
    const char* expected;
  } cases[] = {
      {"股价", 7, "股价(7)"},
      // 20 bytes of name and "(5)": cut to 22 bytes within the whole characters.
      {"一二三四五六七八九十", 5, "一二三四五六七八九十(5"},
      // 21 bytes: the 11th character would end at byte 23, so it goes.
      {"A一二三四五六七八九十壹", 5, "A一二三四五六七八九十"},
      {"一二三四五六七八九十壹", 5, "一二三四五六七八九十壹"},
  };
  for (const auto& c : cases) {
    char buffer[kPriceStatOutputNameSize + 4];
    std::memset(buffer, 0x7F, sizeof buffer);
    FormatParamName(buffer, kPriceStatOutputNameSize, c.name, c.parameter);
    EXPECT_EQ(std::string(buffer), c.expected) << c.expected;
    for (std::size_t i = kPriceStatOutputNameSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x7F);
  }
  // With a capacity of 0 there is no room even for the NUL, so the byte must keep its value.
  char untouched = 0x7F;
  FormatParamName(&untouched, 0, "股价", 1);
  EXPECT_EQ(untouched, 0x7F);
}

TEST(PriceStatGroup, RequestsThatCreateNothing) {
  GroupFixture f;
  int id = 4242;
  const float five = 5.0f;
  EXPECT_EQ(f.group->GetIndicatorId(&five, 1, &id, "成交量累计"), kIndicatorOk);
  // The beginning of a valid name is not enough; names are compared whole.
  EXPECT_EQ(f.group->GetIndicatorId(&five, 1, &id, "股价中位"), kIndicatorOk);
  EXPECT_EQ(f.group->GetIndicatorId(nullptr, 1, &id, "股价中位数"), kIndicatorOk);
  EXPECT_EQ(f.group->GetIndicatorId(&five, 0, &id, "股价中位数"), kIndicatorOk);
  EXPECT_EQ(f.group->GetIndicatorId(&five, 1, &id, nullptr), kIndicatorOk);
  // One check serves all five requests: had any of them written an id, even -1, 4242 would be
  // gone.
  EXPECT_EQ(id, 4242);
  EXPECT_TRUE(f.group->series().empty());
  EXPECT_TRUE(f.host.outputs.registered.empty());
}

// A request with two values is never accepted by an existing series, so each one creates another,
// using the first value (3) as its parameter. With two outputs per series, the means of the second
// and third series are at registered[3] and registered[5].
TEST(PriceStatGroup, SeveralParameterValuesCreateAFurtherSeriesEachTime) {
  GroupFixture f;
  const float two[] = {3.0f, 4.0f};
  int first = -1, second = -1;
  f.IdOf("股价中位数", 5.0f);
  EXPECT_EQ(f.group->GetIndicatorId(two, 2, &first, "股价平均数"), kIndicatorOk);
  EXPECT_EQ(f.group->GetIndicatorId(two, 2, &second, "股价平均数"), kIndicatorOk);
  ASSERT_EQ(f.group->series().size(), 3u);
  EXPECT_EQ(first, f.host.outputs.registered[3]);
  EXPECT_EQ(second, f.host.outputs.registered[5]);
  EXPECT_EQ(f.group->series()[1]->parameter(), 3);
  // Acceptance looks at the request only: the newest series answers.
  const float one = 1.0f;
  EXPECT_EQ(f.group->GetIndicatorSet(&one, 1), f.group->series()[2]);
  EXPECT_EQ(f.IdOf("股价平均数", 1.0f), f.host.outputs.registered[5]);
}

TEST(PriceStatGroup, ReleaseWithdrawsEachSeriesOutputsInCreationOrder) {
  GroupFixture f;
  const float two[] = {3.0f, 4.0f};
  int id = 0;
  f.IdOf("股价中位数", 5.0f);
  f.group->GetIndicatorId(two, 2, &id, "股价中位数");
  CPriceStatSeries* first = f.group->series()[0];
  // Withdrawal uses the ids a series holds at its end, not those it registered: 77 is withdrawn in
  // place of r[1].
  first->SetOutputId(1, 77);  // the ids held at that time are withdrawn
  first->SetOutputId(2, 78);  // no such position
  EXPECT_EQ(first->GetOutputId(1), 77);
  f.group->Release();
  f.group = nullptr;
  const std::vector<int>& r = f.host.outputs.registered;
  EXPECT_EQ(f.host.outputs.unregistered, (std::vector<int>{r[0], 77, r[2], r[3]}));
}

TEST(PriceStatGroup, GroupWithoutSeriesWithdrawsNothing) {
  GroupFixture f;
  f.group->Release();
  f.group = nullptr;
  EXPECT_TRUE(f.host.outputs.unregistered.empty());
}

// An output table that counts what it is asked and allocates nothing, so
// that it can serve inside an AllocationProbe.
class CountingOutputTable : public OutputTable {
 public:
  // Gives 40 to the first output and 41 to the second, so a successful median request must answer
  // 40.
  int QM_CALL RegisterOutput(IndicatorSet*) override { return 40 + registered++; }
  void QM_CALL UnregisterOutput(int) override { ++unregistered; }
  int QM_CALL FindOutput(const char*, int*) override { return 0; }
  int registered = 0;
  int unregistered = 0;
};

TEST(PriceStatGroup, ARequestThatRunsOutOfMemoryWritesNoIdAndLeavesNoOutput) {
  // Let k allocations succeed and refuse the rest, for k = 0, 1, 2, ...,
  // until the series is made: every refusal before that still answers 0,
  // writes -1 and leaves no output registered.
  const float five = 5.0f;
  bool made = false;
  // The limit of 100 ends the loop if the request never succeeds; the check on `made` after it
  // then fails.
  for (int granted = 0; !made && granted < 100; ++granted) {
    testing::CallLog log;
    CountingOutputTable table;
    testing::FakeIndicatorRegistry registry(&log, &table, nullptr, nullptr);
    auto* group = new CPriceStatGroup(&registry, nullptr);
    int id = 12345;
    int result;
    {
      // The probe covers the request alone. The group is built before it, and the checks run after
      // it because series() copies a list and so needs memory itself.
      testing::AllocationProbe probe(0, granted);
      result = group->GetIndicatorId(&five, 1, &id, "股价中位数");
    }
    EXPECT_EQ(result, kIndicatorOk) << granted;
    made = !group->series().empty();
    if (made) {
      EXPECT_EQ(id, 40) << granted;
      EXPECT_EQ(table.registered, 2) << granted;
    } else {
      EXPECT_EQ(id, -1) << granted;
      // The counter never goes down, so 0 means that RegisterOutput was not called at all, rather
      // than called and then undone.
      EXPECT_EQ(table.registered, 0) << granted;
    }
    group->Release();
    // Holds for both outcomes: 2 and 2 once the series exists, 0 and 0 before.
    EXPECT_EQ(table.unregistered, table.registered) << granted;
  }
  EXPECT_TRUE(made);
}

// A sector fixture with a price statistics series made for its host.
struct ComputeFixture {
  explicit ComputeFixture(const std::vector<SectorFixture::Member>& members)
      : sector(members), group(new CPriceStatGroup(&sector.host.registry, sector.core())) {
    const float five = 5.0f;
    // The first request creates the series and the second finds it again, so both ids belong to
    // series()[0].
    group->GetIndicatorId(&five, 1, &ids[0], "股价中位数");
    group->GetIndicatorId(&five, 1, &ids[1], "股价平均数");
    series = group->series().at(0);
  }
  // Runs before `sector` is destroyed, because the group withdraws its outputs from the host
  // inside it.
  ~ComputeFixture() { group->Release(); }

  // Both positions over `dates`: bars[position].
  std::vector<std::vector<float>> ComputeBoth(const std::vector<int>& dates) {
    std::vector<std::vector<float>> bars;
    for (int position = 0; position < 2; ++position) {
      // A new context for each position gives both buffers their unwritten marker again; otherwise
      // the first result would still stand in the buffer that must stay untouched.
      FakeCalcContext context(&sector.sector, dates);
      // Both buffers are added although one is written: Compute refuses when either is absent.
      SectorFixture::AddBuffer(context, ids[0]);
      SectorFixture::AddBuffer(context, ids[1]);
      EXPECT_EQ(series->Compute(&context, 0, 0, ids[position]), kIndicatorOk);
      EXPECT_TRUE(SectorFixture::GuardIntact(context, ids[0]));
      EXPECT_TRUE(SectorFixture::GuardIntact(context, ids[1]));
      // Only the requested position's buffer is written.
      EXPECT_EQ(SectorFixture::Bars(context, ids[1 - position]),
                std::vector<float>(dates.size(), kUnwritten));
      bars.push_back(SectorFixture::Bars(context, ids[position]));
    }
    return bars;
  }

  SectorFixture sector;
  CPriceStatGroup* group;
  int ids[2] = {-1, -1};
  CPriceStatSeries* series = nullptr;
};

struct PriceCase {
  const char* what;
  std::vector<float> prices;  // one member each; NaN: a member without a series
  float median;
  float mean;
};

TEST(PriceStatCompute, WorkedValues) {
  const float none = std::numeric_limits<float>::quiet_NaN();
  // With the missing series as 0 the first case sorts to 0, 10, 11, 12: the median is (10 + 11) /
  // 2 = 10.5 and the mean 33 / 4 = 8.25. Without members both are 0, not a division by zero.
  const PriceCase cases[] = {
      {"member without a series counts 0", {10.0f, 12.0f, 11.0f, none}, 10.5f, 8.25f},
      {"three members", {9.0f, 7.0f, 8.0f}, 8.0f, 8.0f},
      {"no members", {}, 0.0f, 0.0f},
  };
  for (const PriceCase& c : cases) {
    std::vector<SectorFixture::Member> members;
    for (std::size_t i = 0; i < c.prices.size(); ++i) members.push_back({"S" + std::to_string(i), 20240101, 20240131});
    ComputeFixture f(members);
    for (std::size_t i = 0; i < c.prices.size(); ++i) {
      const std::string code = "S" + std::to_string(i);
      // NaN is unequal even to itself, so only isnan can recognise the mark. For the other members
      // the price goes into field 3 of bar 0.
      if (std::isnan(c.prices[i]))
        f.sector.host.AddStockWithoutSeries(code);
      else
        f.sector.host.AddStock(code, {kDay}).SetValue(0, 3, c.prices[i]);
    }
    const auto bars = f.ComputeBoth({kDay});
    EXPECT_EQ(bars[0], std::vector<float>{c.median}) << c.what;
    EXPECT_EQ(bars[1], std::vector<float>{c.mean}) << c.what;
  }
}

TEST(PriceStatCompute, AfterThePluginObjectEndsTheSeriesKeepsItsCore) {
  // The host may end the plug-in object before the groups it filed: the
  // object's end gives the stocks' series back, and the group's series goes
  // on computing on the core it was made with, fetching them anew.
  ComputeFixture f({{"600001", 20240101, 20240131}, {"600002", 20240101, 20240131}});
  testing::FakeDaySeries& first = f.sector.host.AddStock("600001", {kDay});
  first.SetValue(0, 3, 10.0f);
  f.sector.host.AddStock("600002", {kDay}).SetValue(0, 3, 12.0f);
  EXPECT_EQ(f.ComputeBoth({kDay}), (std::vector<std::vector<float>>{{11.0f}, {11.0f}}));
  f.sector.plugin->Release();
  f.sector.plugin = nullptr;
  EXPECT_EQ(first.releases(), 1);
  EXPECT_EQ(f.ComputeBoth({kDay}), (std::vector<std::vector<float>>{{11.0f}, {11.0f}}));
  // Four Compute calls fetched the stock twice: both calls of a ComputeBoth share one fetch, and
  // only the plug-in object's end makes a second necessary.
  EXPECT_EQ(f.sector.host.log.Count("GetDaySeries(600001,0,-1)"), 2);
}

// Membership includes both end dates, so 600005 counts twice on d2, where its two listings meet.
// Stocks 600002 and 600004 also have prices on days when they are not members; a computation that
// ignored membership would give other results. On d0 nobody is a member yet, which gives 0.
TEST(PriceStatCompute, MembersOverTime) {
  constexpr int d0 = 20231229, d1 = 20240102, d2 = 20240103, d3 = 20240104;
  ComputeFixture f({
      {"600001", 20240101, 20240131},
      {"600002", 20240103, 20240131},  // joins on d2
      {"600003", 20240101, 20240131},  // suspended on d2: counts 0
      {"600004", 20240101, 20240102},  // leaves after d1
      {"600005", 20240101, 20240103},  // listed twice on d2
      {"600005", 20240103, 20240131},
      {"600006", 20240101, 20240131},  // FindDate answers the bar before
  });
  testing::FakeHost& host = f.sector.host;
  host.AddStock("600001", {d1, d2, d3}).SetField(3, {10, 11, 12});
  host.AddStock("600002", {d1, d2, d3}).SetField(3, {50, 50, 50});
  host.AddStock("600003", {d1, d3}).SetField(3, {20, 22});
  host.AddStock("600004", {d1, d2, d3}).SetField(3, {30, 30, 30});
  host.AddStock("600005", {d1, d2, d3}).SetField(3, {4, 4, 4});
  // The only bar is that of d1, and findNearest makes FindDate answer it on d2 and d3 too, so the
  // price 6 counts on all three days. 600003, whose FindDate finds nothing on d2, counts 0 there.
  testing::FakeDaySeries& nearest = host.AddStock("600006", {d1});
  nearest.SetField(3, {6});
  nearest.findNearest = true;

  const auto bars = f.ComputeBoth({d0, d1, d2, d3});
  // d1: 10 20 30 4 6; d2: 11 50 0 4 4 6; d3: 12 50 22 4 6.
  EXPECT_EQ(bars[0], (std::vector<float>{0.0f, 10.0f, 5.0f, 12.0f}));
  // The divisor is the number of listings that day, 6 on d2. Sorted, d2 is 0 4 4 6 11 50, hence
  // the median (4 + 6) / 2 = 5.
  EXPECT_EQ(bars[1], (std::vector<float>{0.0f, 70.0f / 5, 75.0f / 6, 94.0f / 5}));
}

TEST(PriceStatCompute, RefusalsLeaveBothBuffersUntouched) {
  ComputeFixture f({{"S0", 20240101, 20240131}});
  f.sector.host.AddStock("S0", {kDay}).SetValue(0, 3, 9);
  EXPECT_EQ(f.series->Compute(nullptr, 0, 0, f.ids[0]), kIndicatorRefused);
  // In the two cases without a buffer the request is for the other position, whose buffer is
  // present: it is still refused, since Compute needs both.
  const struct {
    const char* what;
    bool security;
    std::vector<int> dates;
    bool buffer0;
    bool buffer1;
    int position;  // -1: an id that no position holds
  } cases[] = {
      {"unknown id", true, {kDay}, true, true, -1},
      {"no bars", true, {}, true, true, 0},
      {"no buffer for position 0", true, {kDay}, false, true, 1},
      {"no buffer for position 1", true, {kDay}, true, false, 0},
      {"no security", false, {kDay}, true, true, 0},
  };
  for (const auto& c : cases) {
    FakeCalcContext context(c.security ? &f.sector.sector : nullptr, c.dates);
    if (c.buffer0) SectorFixture::AddBuffer(context, f.ids[0]);
    if (c.buffer1) SectorFixture::AddBuffer(context, f.ids[1]);
    const int id = c.position < 0 ? 99999 : f.ids[c.position];
    EXPECT_EQ(f.series->Compute(&context, 0, 0, id), kIndicatorRefused) << c.what;
    for (int position = 0; position < 2; ++position) {
      // A buffer that was not added cannot be read back. In the case without bars the comparison
      // is between empty lists, so there the guard is the telling check.
      if (!(position == 0 ? c.buffer0 : c.buffer1)) continue;
      EXPECT_EQ(SectorFixture::Bars(context, f.ids[position]),
                std::vector<float>(c.dates.size(), kUnwritten))
          << c.what;
      EXPECT_TRUE(SectorFixture::GuardIntact(context, f.ids[position])) << c.what;
    }
  }
}

}  // namespace
}  // namespace qm
