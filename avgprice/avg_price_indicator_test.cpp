// The chart indicator "平均股价": its two interfaces' slots, its answers,
// which panes may take a layer, and its filing at start-up stage 70000.
#include "avgprice/avg_price_indicator.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "interface/indicator_interfaces.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"
#include "testing/heap_probe.h"
#include "testing/slot_of.h"

namespace qm {
namespace {

using testing::CallLog;
using testing::FakeCalcContext;
using testing::FakeHost;
using testing::FakePane;
using testing::SlotCase;
using testing::SlotOf;
using Calls = std::vector<std::string>;

// Pins the position of each operation in its interface's virtual table. Inserting, removing or
// reordering a virtual method shifts the numbers behind it, and a host built against the old order
// would then call the wrong operation.
TEST(AvgPriceIndicator, OperationsSitAtTheirSlots) {
  // Not every slot is listed, but the neighbours bound the gaps: Reserved5 at 5 and Reserved8 at 8
  // leave room for exactly two operations between them. The row for the derived Destroy shows that
  // the override stays in slot 9 and opens no new one.
  const SlotCase cases[] = {
      {"ChartIndicator::Query", SlotOf(&ChartIndicator::Query), 0},
      {"ChartIndicator::GetName", SlotOf(&ChartIndicator::GetName), 1},
      {"ChartIndicator::GetShortName", SlotOf(&ChartIndicator::GetShortName), 2},
      {"ChartIndicator::CreateLayer", SlotOf(&ChartIndicator::CreateLayer), 3},
      {"ChartIndicator::Release", SlotOf(&ChartIndicator::Release), 4},
      {"ChartIndicator::Reserved5", SlotOf(&ChartIndicator::Reserved5), 5},
      {"ChartIndicator::Reserved8", SlotOf(&ChartIndicator::Reserved8), 8},
      {"ChartIndicator::Destroy", SlotOf(&ChartIndicator::Destroy), 9},
      {"CAvgPriceIndicator::Destroy", SlotOf(&CAvgPriceIndicator::Destroy), 9},
      {"ChartLayer::Query", SlotOf(&ChartLayer::Query), 0},
      {"ChartLayer::Layout", SlotOf(&ChartLayer::Layout), 1},
      {"ChartLayer::OnMouse", SlotOf(&ChartLayer::OnMouse), 2},
      {"ChartLayer::Paint", SlotOf(&ChartLayer::Paint), 3},
      {"ChartLayer::PaintBar", SlotOf(&ChartLayer::PaintBar), 4},
      {"ChartLayer::GetValueRange", SlotOf(&ChartLayer::GetValueRange), 5},
      {"ChartLayer::Reserved6", SlotOf(&ChartLayer::Reserved6), 6},
      {"ChartLayer::Release", SlotOf(&ChartLayer::Release), 7},
      {"ChartLayer::Reserved10", SlotOf(&ChartLayer::Reserved10), 10},
      {"ChartLayer::Destroy", SlotOf(&ChartLayer::Destroy), 11},
  };
  for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(AvgPriceIndicator, AnswersItsOwnInterfaceOnly) {
  // A null core is enough here, since no layer is created.
  auto* indicator = new CAvgPriceIndicator(nullptr);
  // Query returns a void pointer, so the expected value is the address of the ChartIndicator part,
  // which is what a caller casts the answer back to.
  ChartIndicator* self = indicator;
  for (int id : {0, kChartIndicatorId}) EXPECT_EQ(indicator->Query(id), self) << id;
  for (int id : {1, 117, 120, kChartLayerId, -1}) EXPECT_EQ(indicator->Query(id), nullptr) << id;
  indicator->Release();
}

TEST(AvgPriceIndicator, NameIsWrittenOnFirstUseAndKept) {
  auto* indicator = new CAvgPriceIndicator(nullptr);
  EXPECT_EQ(indicator->nameBuffer()[0], '\0');
  const char* name = indicator->GetName();
  // Comparing addresses, not just text, shows that the caller gets the indicator's own buffer and
  // no copy; the pointer is therefore good only until Release.
  EXPECT_EQ(name, indicator->nameBuffer());
  EXPECT_STREQ(name, "平均股价");
  EXPECT_EQ(indicator->GetName(), name);
  EXPECT_STREQ(indicator->GetName(), "平均股价");
  EXPECT_STREQ(indicator->GetShortName(), "PJGJ");
  indicator->Release();
}

TEST(AvgPriceIndicator, SpareSlotsGiveTheirFixedAnswers) {
  auto* indicator = new CAvgPriceIndicator(nullptr);
  EXPECT_STREQ(indicator->Reserved5(), "");
  EXPECT_EQ(indicator->Reserved6(), 2);
  EXPECT_EQ(indicator->Reserved7(), 0);
  // Returns nothing to compare; the call only has to come back.
  indicator->Reserved8(7);
  indicator->Release();
}

// Covers both ways of ending an indicator and who owns the memory after each.
TEST(AvgPriceIndicator, DestructorSlotFreesTheMemoryOnlyWithBitZero) {
  // Without the free bit the slot only ends the object, and the memory is
  // the caller's to free; with it (or through Release) the memory goes too.
  struct Case {
    const char* how;
    std::uint32_t flags;
    bool release;
    int frees;
  };
  // The flag value 2 has a bit set, but not bit zero, so it must behave like 0; a test for any
  // nonzero flag would free the memory and fail that row.
  const Case cases[] = {{"Destroy(0)", 0, false, 0},
                        {"Destroy(2)", 2, false, 0},
                        {"Destroy(1)", kDestroyFree, false, 1},
                        {"Release", 0, true, 1}};
  for (const Case& c : cases) {
    // Raw memory plus placement new lets the test keep the block when only the destructor runs,
    // and matches the plain operator delete at the end of the loop.
    void* memory = ::operator new(sizeof(CAvgPriceIndicator));
    auto* indicator = new (memory) CAvgPriceIndicator(nullptr);
    // Made after the allocation and construction, so it watches only the ending of the object.
    testing::HeapProbe probe;
    if (c.release) {
      indicator->Release();
    } else {
      // The slot returns the object's address even when it has freed the block, so the result may
      // be compared but not read through.
      EXPECT_EQ(indicator->Destroy(c.flags), memory) << c.how;
    }
    EXPECT_EQ(probe.FreesOf(memory), c.frees) << c.how;
    // Only the rows that expect no free release the block here; doing so after Destroy(1) or
    // Release would free it twice.
    if (c.frees == 0) ::operator delete(memory);
  }
}

TEST(AvgPriceIndicator, PaneTakesALayerOnlyWithEverythingReady) {
  // Each row but the first spoils one part of a complete pane. The calls column proves the order
  // of the tests: a missing pointer in the pane or axis leaves the log empty, a missing view stops
  // after GetView. The last row shows that a pane without a style is still accepted.
  const struct {
    const char* name;
    std::function<void(FakePane&)> spoil;
    bool allowed;
    Calls calls;
  } cases[] = {
      {"complete and ready", [](FakePane&) {}, true, {"GetView", "IsReady"}},
      {"no axis", [](FakePane& p) { p.context.axis = nullptr; }, false, {}},
      {"no window", [](FakePane& p) { p.context.window = nullptr; }, false, {}},
      {"no chart", [](FakePane& p) { p.context.chart = nullptr; }, false, {}},
      {"no bar mapper", [](FakePane& p) { p.axis.mapper = nullptr; }, false, {}},
      {"no series", [](FakePane& p) { p.context.series = nullptr; }, false, {}},
      {"no view", [](FakePane& p) { p.chart.view = nullptr; }, false, {"GetView"}},
      {"view not ready", [](FakePane& p) { p.view.ready = 0; }, false, {"GetView", "IsReady"}},
      {"no style", [](FakePane& p) { p.context.style = nullptr; }, true, {"GetView", "IsReady"}},
  };
  // The series needs no security, as only its presence in the pane is tested.
  FakeCalcContext series(nullptr, {20240102});
  for (const auto& c : cases) {
    CallLog log;
    // Built anew for each row, so the damage done by one row cannot reach the next.
    FakePane pane(&log, &series);
    c.spoil(pane);
    EXPECT_EQ(PaneAllowsLayer(&pane.context), c.allowed) << c.name;
    EXPECT_EQ(log.Calls(), c.calls) << c.name;
  }
  // Stands apart from the table because the rows can only spoil a pane that exists.
  EXPECT_FALSE(PaneAllowsLayer(nullptr));
}

// A plug-in object initialised with a complete fake host.
class ChartIndicatorFiling : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin_ = static_cast<PluginMain*>(CreatePluginObject(1, kPluginMainId));
    ASSERT_EQ(plugin_->Initialize(&host_.app), 1);
    // Drops the calls made by Initialize, so the tests can compare the whole log with what one
    // stage does.
    host_.log.Clear();
  }
  void TearDown() override {
    // The test plays the host here and ends the filed indicators itself, before it releases the
    // plug-in.
    for (const auto& filed : host_.indicators.indicators) filed.first->Release();
    plugin_->Release();
  }

  FakeHost host_;
  PluginMain* plugin_ = nullptr;
};

TEST_F(ChartIndicatorFiling, IsFiledUnderItsOwnName) {
  plugin_->OnStage(kStageChartIndicator);
  // The comparison is exact, order included: the category must be asked for first, because its
  // answer, 101, is what AddIndicator is given.
  EXPECT_EQ(host_.log.Calls(), (Calls{"GetObject(23,193)", "QueryByGuid", "GetIndicatorCatalog",
                                      "IndicatorCatalog::GetCategory(1)", "AddIndicator(101)"}));
  EXPECT_EQ(host_.indicators.categoryNames, Calls{"平均股价"});
  ASSERT_EQ(host_.indicators.indicators.size(), 1u);
  ChartIndicator* filed = host_.indicators.indicators[0].first;
  EXPECT_EQ(filed->Query(kChartIndicatorId), filed);
  EXPECT_STREQ(filed->GetName(), "平均股价");
  EXPECT_STREQ(filed->GetShortName(), "PJGJ");
}

TEST_F(ChartIndicatorFiling, EachStageFilesANewIndicator) {
  plugin_->OnStage(kStageChartIndicator);
  plugin_->OnStage(kStageChartIndicator);
  ASSERT_EQ(host_.indicators.indicators.size(), 2u);
  // Both indicators are still alive at this point, so different addresses prove two separate
  // objects.
  EXPECT_NE(host_.indicators.indicators[0].first, host_.indicators.indicators[1].first);
  EXPECT_EQ(host_.indicators.indicators[1].second, 101);  // one category id per name
  EXPECT_EQ(host_.log.Count("QueryByGuid"), 2);  // the registry is looked up afresh
}

TEST_F(ChartIndicatorFiling, WithoutACatalogueNothingIsFiledOrLeftBehind) {
  host_.registry.noIndicatorCatalog = true;
  // Declared outside the block so that the count can be checked after the probe has gone.
  int indicatorsLeft = 0;
  {
    testing::HeapProbe probe;
    plugin_->OnStage(kStageChartIndicator);
    // The indicator made for the stage was ended again: no block of its
    // size outlives the stage (the call log's texts are shorter).
    indicatorsLeft = probe.LiveBlocksOfSize(sizeof(CAvgPriceIndicator));
    // A count of zero is evidence only if the probe did not overflow while recording.
    EXPECT_FALSE(probe.overflowed());
  }
  EXPECT_EQ(indicatorsLeft, 0);
  // The log ends at the failed request: no category is looked up and nothing is added.
  EXPECT_EQ(host_.log.Calls(), (Calls{"GetObject(23,193)", "QueryByGuid", "GetIndicatorCatalog"}));
  EXPECT_TRUE(host_.indicators.indicators.empty());
}

TEST_F(ChartIndicatorFiling, StageOfTheGroupsFilesNoChartIndicator) {
  plugin_->OnStage(kStageGroups);
  EXPECT_TRUE(host_.indicators.indicators.empty());
  EXPECT_EQ(host_.log.Count("GetIndicatorCatalog"), 0);
  // TearDown ends only the filed chart indicators, so the groups filed by this stage are released
  // here.
  for (const auto& filed : host_.groups.groups) filed.first->Release();
}

}  // namespace
}  // namespace qm
