/*
 * Drives the plug-in object through its whole life as a host would, with a fake host that logs the
 * calls made to it. A test usually creates an object by kind and interface number, binds it with
 * Initialize, raises stages that file groups and an indicator with the host, and ends it with
 * Release or Destroy. The checks compare the host's log, the services held by the object's core,
 * and the release and free counts. Initialize has to come before the stages for anything to be
 * filed, and filed parts live on until the host releases them.
 */
#include "entry/sector_plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "interface/chart_interfaces.h"
#include "interface/indicator_interfaces.h"
#include "plugin/module_globals.h"
#include "plugin/module_state.h"
#include "testing/fake_host.h"
#include "testing/heap_probe.h"
#include "testing/history_test_files.h"
#include "testing/slot_of.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::FakeHost;
using testing::SlotCase;
using testing::SlotOf;
using Calls = std::vector<std::string>;

// Each test hands the host an empty data root of its own.
class SectorPluginTest : public ::testing::Test {
 protected:
  void SetUp() override { host.app.dataRoot = dir.root(); }

  // Interface number 1 makes the returned void* a PluginMain*, so this cast is exact. The caller
  // owns the object and ends it with Release or Destroy.
  PluginMain* Create() { return static_cast<PluginMain*>(CreatePluginObject(1, 1)); }
  // The core of plug-in object `main`.
  static const PluginCore& CoreOf(PluginMain* main) {
    // The downcast holds because these objects are made as CSectorPlugin. The returned reference
    // keeps nothing alive, so it must not be used after the object's Release.
    return *static_cast<CSectorPlugin*>(main)->core();
  }

  // Declared before the host, so the folder is destroyed after it: members go in reverse order.
  testing::TempDir dir;
  FakeHost host;
};

TEST(PluginInterfaces, OperationsSitAtTheirSlots) {
  // A binary host reaches these operations by position, so adding or reordering a virtual function
  // shifts the numbers and breaks it even though everything still compiles.
  const SlotCase cases[] = {
      {"PluginMain::Query", SlotOf(&PluginMain::Query), 0},
      {"PluginMain::GetPluginInfo", SlotOf(&PluginMain::GetPluginInfo), 1},
      {"PluginMain::GetStageList", SlotOf(&PluginMain::GetStageList), 2},
      {"PluginMain::Initialize", SlotOf(&PluginMain::Initialize), 3},
      {"PluginMain::OnStage", SlotOf(&PluginMain::OnStage), 4},
      {"PluginMain::Release", SlotOf(&PluginMain::Release), 5},
      {"PluginMain::Destroy", SlotOf(&PluginMain::Destroy), 6},
      {"MessageFilter::Query", SlotOf(&MessageFilter::Query), 0},
      {"MessageFilter::PreTranslateMessage", SlotOf(&MessageFilter::PreTranslateMessage), 1},
      {"MessageFilter::OnIdle", SlotOf(&MessageFilter::OnIdle), 2},
  };
  for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST_F(SectorPluginTest, CreateAnswersByKindAndInterfaceNumber) {
  struct Case {
    int kind, id;
    bool answers;
  };
  // Both arguments must fit: kind 1 answers for interfaces 0, 1 and 91, while {1, 2} fails on the
  // interface number and {2, 1} on the kind.
  const Case cases[] = {{1, 0, true}, {1, 1, true}, {1, 91, true}, {1, 2, false},
                        {1, -1, false}, {2, 1, false}, {0, 1, false}};
  for (const Case& c : cases) {
    int leftBehind = 0;
    void* object;
    {
      testing::HeapProbe probe;
      object = CreatePluginObject(c.kind, c.id);
      // Counted before any assertion runs, so that memory taken by the test framework is not
      // mistaken for the object's.
      leftBehind = probe.LiveBlocks();
      EXPECT_FALSE(probe.overflowed());
    }
    EXPECT_EQ(object != nullptr, c.answers) << c.kind << "," << c.id;
    if (object == nullptr) {
      // A refused request frees the object it made, if any.
      EXPECT_EQ(leftBehind, 0) << c.kind << "," << c.id;
      continue;
    }
    // An answered request must own memory at this point, which also shows that the probe sees the
    // plug-in's allocations and that the zero expected of refusals means something.
    EXPECT_GT(leftBehind, 0) << c.kind << "," << c.id;
    // Either interface leads back to the object's PluginMain.
    auto* main = c.id == 91
                     ? static_cast<PluginMain*>(static_cast<MessageFilter*>(object)->Query(1))
                     : static_cast<PluginMain*>(object);
    // Asking again with the number used at creation must give the very same pointer; for 91 that
    // is the MessageFilter address, not the PluginMain one.
    EXPECT_EQ(main->Query(c.id), object);
    main->Release();
  }
}

TEST_F(SectorPluginTest, BothQueriesAnswerForTheSameObject) {
  PluginMain* main = Create();
  auto* filter = static_cast<MessageFilter*>(main->Query(91));
  ASSERT_NE(filter, nullptr);
  // The two interfaces sit at different addresses in one object. A void* from Query must therefore
  // be cast to the interface that was asked for, since casting it to the other would call through
  // the wrong table.
  EXPECT_NE(static_cast<void*>(filter), static_cast<void*>(main));
  EXPECT_EQ(filter->Query(91), filter);
  EXPECT_EQ(filter->Query(0), main);
  EXPECT_EQ(filter->Query(1), main);
  EXPECT_EQ(main->Query(0), main);
  EXPECT_EQ(main->Query(117), nullptr);
  EXPECT_EQ(filter->Query(120), nullptr);
  main->Release();
}

TEST_F(SectorPluginTest, StaticRecordsHoldTheirBytes) {
  PluginMain* main = Create();
  const unsigned char zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(main->GetPluginInfo(), zero, 4), 0);
  // The list carries no length; the 0 after 50000 and 70000 ends it.
  const std::int32_t* stages = main->GetStageList();
  EXPECT_EQ(stages[0], 50000);
  EXPECT_EQ(stages[1], 70000);
  EXPECT_EQ(stages[2], 0);
  PluginMain* other = Create();  // one static record for every object
  EXPECT_EQ(other->GetPluginInfo(), main->GetPluginInfo());
  EXPECT_EQ(other->GetStageList(), main->GetStageList());
  other->Release();
  main->Release();
}

TEST_F(SectorPluginTest, InitializeBindsToTheServicesInOrder) {
  PluginMain* main = Create();
  ASSERT_EQ(main->Initialize(&host.app), 1);
  const Calls calls = host.log.Calls();
  const Calls expected = {"GetService(100)", "GetService(45)", "Slot29", "GetService(94)",
                          "GetObject(7,150)"};
  // Guards the next line, which would otherwise build an iterator range past the end of a short
  // log.
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + expected.size()), expected);
  // After the services only the data files are looked up, under the root.
  for (std::size_t i = expected.size(); i < calls.size(); ++i) EXPECT_EQ(calls[i], "GetDataRoot");
  EXPECT_GE(host.log.Count("GetDataRoot"), 1);

  const PluginCore& core = CoreOf(main);
  EXPECT_EQ(core.app(), &host.app);
  EXPECT_EQ(core.data(), &host.data);
  EXPECT_EQ(core.ui(), &host.ui);
  EXPECT_NE(core.appSlot29(), nullptr);
  EXPECT_NE(core.service94(), nullptr);
  EXPECT_EQ(core.quotes(), &host.quotes);
  main->Release();
}

// Shows how far a failed Initialize gets. With 45 failing, service 100 has already filled data()
// while ui() is still null; with 94 failing, both are held. The quote source is asked for after
// 94, so it is null in all three cases.
TEST_F(SectorPluginTest, InitializeStopsAtTheFirstMissingService) {
  struct Case {
    int failing;
    Calls calls;
    bool dataHeld, uiHeld;
  };
  const Case cases[] = {
      {100, {"GetService(100)"}, false, false},
      {45, {"GetService(100)", "GetService(45)"}, true, false},
      {94, {"GetService(100)", "GetService(45)", "Slot29", "GetService(94)"}, true, true},
  };
  for (const Case& c : cases) {
    FakeHost failing;
    // A host for each case keeps logs and failures apart. SetUp prepares only the fixture's host,
    // so the data root is set again here.
    failing.app.dataRoot = dir.root();
    failing.app.failingServices = {c.failing};
    PluginMain* main = Create();
    EXPECT_EQ(main->Initialize(&failing.app), 0) << c.failing;
    // Neither the quote source nor the data files were touched.
    EXPECT_EQ(failing.log.Calls(), c.calls) << c.failing;
    EXPECT_EQ(CoreOf(main).data() != nullptr, c.dataHeld) << c.failing;
    EXPECT_EQ(CoreOf(main).ui() != nullptr, c.uiHeld) << c.failing;
    EXPECT_EQ(CoreOf(main).quotes(), nullptr);
    main->Release();  // safe after a failed Initialize
  }
}

// Services obtained before a failure are kept. The first call gets 100 and fails at 45, so the
// second starts at 45 and does not ask for 100 again.
TEST_F(SectorPluginTest, SecondInitializeObtainsOnlyWhatIsMissing) {
  host.app.failingServices = {45};
  PluginMain* main = Create();
  EXPECT_EQ(main->Initialize(&host.app), 0);
  host.app.failingServices.clear();
  host.log.Clear();
  EXPECT_EQ(main->Initialize(&host.app), 1);
  const Calls calls = host.log.Calls();
  const Calls expected = {"GetService(45)", "Slot29", "GetService(94)", "GetObject(7,150)"};
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + expected.size()), expected);

  // A third call asks for no service, only the quote source and the files.
  host.log.Clear();
  EXPECT_EQ(main->Initialize(&host.app), 1);
  EXPECT_EQ(host.log.Calls().at(0), "GetObject(7,150)");
  EXPECT_EQ(host.log.Count("GetService(100)") + host.log.Count("GetService(45)") +
                host.log.Count("GetService(94)") + host.log.Count("Slot29"),
            0);
  main->Release();
}

TEST_F(SectorPluginTest, InitializeWithoutHostAppFails) {
  PluginMain* main = Create();
  EXPECT_EQ(main->Initialize(nullptr), 0);
  EXPECT_EQ(CoreOf(main).app(), nullptr);
  EXPECT_EQ(CoreOf(main).data(), nullptr);
  // Nothing to look up: no service was obtained, so the stages ask the host
  // nothing and file nothing.
  for (int stage : {kStageGroups, kStageChartIndicator}) main->OnStage(stage);
  EXPECT_EQ(host.log.Calls(), Calls{});
  EXPECT_TRUE(host.groups.groups.empty());
  EXPECT_TRUE(host.indicators.indicators.empty());
  main->Release();
}

TEST_F(SectorPluginTest, StagesLookTheRegistryUpAndStopAtNull) {
  struct Case {
    int stage;
    bool noProvider, refuse;
    Calls calls;
  };
  // Stage 60000 lies between the two handled stages and 0 is the list's end mark, so neither makes
  // a call. Without a provider the lookup ends after GetObject; with a refusing one it gets as far
  // as QueryByGuid, and still nothing is filed.
  const Case cases[] = {
      {60000, false, false, {}},
      {0, false, false, {}},
      {50000, true, false, {"GetObject(23,193)"}},
      {50000, false, true, {"GetObject(23,193)", "QueryByGuid"}},
      {70000, true, false, {"GetObject(23,193)"}},
      {70000, false, true, {"GetObject(23,193)", "QueryByGuid"}},
  };
  for (const Case& c : cases) {
    FakeHost stageHost;
    stageHost.app.dataRoot = dir.root();
    PluginMain* main = Create();
    ASSERT_EQ(main->Initialize(&stageHost.app), 1);
    // The failures are switched on only after Initialize has succeeded, and the log is then
    // cleared, so the comparison sees the stage's calls alone.
    stageHost.data.noProvider = c.noProvider;
    stageHost.provider.refuse = c.refuse;
    stageHost.log.Clear();
    main->OnStage(c.stage);
    EXPECT_EQ(stageHost.log.Calls(), c.calls) << c.stage;
    EXPECT_TRUE(stageHost.groups.groups.empty());
    EXPECT_TRUE(stageHost.indicators.indicators.empty());
    main->Release();
  }
}

TEST_F(SectorPluginTest, RegistryIsAskedForByItsInterfaceId) {
  PluginMain* main = Create();
  ASSERT_EQ(main->Initialize(&host.app), 1);
  EXPECT_EQ(CoreOf(main).FindIndicatorRegistry(), &host.registry);
  const unsigned char expected[16] = {0x77, 0x11, 0x30, 0x87, 0x67, 0xFF, 0xB8, 0x4E,
                                      0xB6, 0x8E, 0x9A, 0xA4, 0x3F, 0xB4, 0xD3, 0x27};
  // With exactly 16 bytes the memcmp below covers the whole id, with no padding and no tail left
  // out.
  static_assert(sizeof(HostGuid) == 16);
  EXPECT_EQ(std::memcmp(&kIndicatorRegistryId, expected, 16), 0);
  main->Release();
}

TEST_F(SectorPluginTest, MessageFilterForwardsToTheApplicationObject) {
  PluginMain* main = Create();
  auto* filter = static_cast<MessageFilter*>(main->Query(91));
  // The filter is used here without Initialize, so these answers must not depend on a bound host.
  EXPECT_EQ(filter->PreTranslateMessage(nullptr), 0);
  EXPECT_NE(filter->OnIdle(0), 0);  // one idle pass is wanted at first
  EXPECT_EQ(filter->OnIdle(1), 0);
  main->Release();
}

TEST_F(SectorPluginTest, ReleaseGivesBackEveryCachedSeriesOnce) {
  auto& a = host.AddStock("600000", {20240102});
  auto& b = host.AddStock("000001", {20240102});
  host.AddStockWithoutSeries("300001");
  PluginMain* main = Create();
  ASSERT_EQ(main->Initialize(&host.app), 1);
  auto* plugin = static_cast<CSectorPlugin*>(main);
  // Three rounds look each stock up three times, yet each series is released once at the end:
  // releases follow the cached entries, not the number of lookups. A stock without a series gives
  // null every time.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(plugin->FindSeries("600000"), &a);
    EXPECT_EQ(plugin->FindSeries("000001"), &b);
    EXPECT_EQ(plugin->FindSeries("300001"), nullptr);
  }
  EXPECT_EQ(a.releases() + b.releases(), 0);
  main->Release();
  EXPECT_EQ(a.releases(), 1);
  EXPECT_EQ(b.releases(), 1);
}

TEST_F(SectorPluginTest, EachObjectHasACoreOfItsOwnThatOutlivesNoOther) {
  PluginMain* older = Create();
  ASSERT_EQ(older->Initialize(&host.app), 1);
  PluginMain* newer = Create();
  ASSERT_EQ(newer->Initialize(&host.app), 1);
  EXPECT_NE(&CoreOf(older), &CoreOf(newer));
  // Each object asked the host for its own services.
  EXPECT_EQ(host.log.Count("GetService(100)"), 2);
  // Ending one object leaves the other's core bound to the host.
  const std::weak_ptr<PluginCore> olderCore = static_cast<CSectorPlugin*>(older)->core();
  older->Release();
  EXPECT_TRUE(olderCore.expired());  // no part held it
  EXPECT_EQ(CoreOf(newer).app(), &host.app);
  EXPECT_EQ(CoreOf(newer).quotes(), &host.quotes);
  newer->Release();
}

TEST_F(SectorPluginTest, DestructorSlotEndsTheObjectAndFreesItWithBitZero) {
  // The object ends either way: it gives its series back and drops its
  // core. Only bit 0 frees its memory; without it the memory stays the
  // caller's, here a block of the test's own.
  struct Case {
    std::uint32_t flags;
    int frees;
  };
  // The last case sets another bit beside the free bit and must behave like the first, so the flag
  // has to be tested as a bit and not compared as a whole value.
  for (const Case& c : {Case{kDestroyFree, 1}, Case{0, 0}, Case{kDestroyFree | 2, 1}}) {
    FakeHost fresh;
    fresh.app.dataRoot = dir.root();
    auto& series = fresh.AddStock("600000", {20240102});
    // Without the free bit, Destroy leaves the memory alone, so the test supplies the block,
    // builds the object in it and deletes the block itself. With the bit, Create allocates and
    // Destroy frees; deleting here as well would free twice.
    void* memory = c.flags & kDestroyFree ? nullptr : ::operator new(sizeof(CSectorPlugin));
    PluginMain* main = memory != nullptr ? new (memory) CSectorPlugin() : Create();
    ASSERT_EQ(main->Initialize(&fresh.app), 1);
    auto* plugin = static_cast<CSectorPlugin*>(main);
    ASSERT_EQ(plugin->FindSeries("600000"), &series);
    const std::weak_ptr<PluginCore> core = plugin->core();
    testing::HeapProbe probe;
    // The object has ended by the time this compares, and with the free bit its memory is gone
    // too. From here on `plugin` serves only as an address and must not be dereferenced.
    EXPECT_EQ(main->Destroy(c.flags), static_cast<void*>(plugin)) << c.flags;
    // Checked before the test's own delete below, which would otherwise count as a free when flags
    // is 0.
    EXPECT_EQ(probe.FreesOf(plugin), c.frees) << c.flags;
    EXPECT_EQ(series.releases(), 1) << c.flags;
    EXPECT_TRUE(core.expired()) << c.flags;
    if (memory != nullptr) ::operator delete(memory);
  }
}

TEST_F(SectorPluginTest, FiledPartsAreTheHostsUntilItEndsThem) {
  // Filing hands a part over: nothing of it ends when the plug-in object
  // does. Its outputs stay registered and the core stays, until the host
  // ends the parts itself.
  FakeHost holding;
  holding.app.dataRoot = dir.root();
  PluginMain* main = Create();
  ASSERT_EQ(main->Initialize(&holding.app), 1);
  main->OnStage(kStageGroups);
  main->OnStage(kStageChartIndicator);
  ASSERT_EQ(holding.groups.groups.size(), 2u);
  ASSERT_EQ(holding.indicators.indicators.size(), 1u);
  // Taken as weak so that the test itself does not become an owner and hide whether the filed
  // parts keep the core alive.
  const std::weak_ptr<PluginCore> core = static_cast<CSectorPlugin*>(main)->core();
  main->Release();
  EXPECT_EQ(holding.outputs.registered.size(), 11u);
  EXPECT_TRUE(holding.outputs.unregistered.empty());
  EXPECT_FALSE(core.expired());
  // The parts still answer after the plug-in object ended.
  EXPECT_EQ(std::string(holding.groups.groups[0].first->GetGroupName()), "板块基本指标");
  EXPECT_EQ(std::string(holding.groups.groups[1].first->GetGroupName()), "日期成分股股价");
  EXPECT_EQ(std::string(holding.indicators.indicators[0].first->GetName()), "平均股价");
  // Releasing the two groups takes back all 11 outputs, but the core has one owner left, the chart
  // indicator, and ends only with it.
  for (const auto& filed : holding.groups.groups) filed.first->Release();
  EXPECT_EQ(holding.outputs.unregistered, holding.outputs.registered);
  EXPECT_FALSE(core.expired());  // the chart indicator still holds it
  holding.indicators.indicators.front().first->Release();
  EXPECT_TRUE(core.expired());
}

// Makes `folder` the current folder until the end of the scope.
class CurrentFolder {
 public:
  // The old folder is stored in the initializer list, before the body changes it. The current
  // folder belongs to the whole process, so other threads would see the change too.
  explicit CurrentFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Runs as well when a failed ASSERT leaves the test early, so later tests do not start in the
  // wrong folder.
  ~CurrentFolder() { std::filesystem::current_path(previous_); }
  // A copy would restore the folder a second time, at the end of its own scope.
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

TEST_F(SectorPluginTest, WithoutADataRootNothingIsReadOrWrittenInTheCurrentFolder) {
  // The relative paths of both files lie in the current folder, and hold a
  // sector and parameters; a host that gives no data root must not make the
  // plug-in read or replace them there.
  testing::TempDir current;
  const std::string params = "ANALYSE\\Data\\HisBoard\\PJGJParams.dat";
  const char saved[] = "\x11\x22\x33\x01" "\x00\x00\x00\x3f" "\x00\x00\xc0\x3f";
  current.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat",
                    testing::HistoryFileBytes({1}, {{1, "600000", 20240101, 20241231}}));
  // The length is given because the bytes contain zeros: a string built from `saved` alone would
  // stop after the first four of the 12.
  current.WriteFile(params, std::string(saved, 12));
  // Declared after `current`, so the old folder is restored before the temporary one is removed.
  CurrentFolder inside(current.root());
  host.app.dataRootFails = true;
  PluginMain* main = Create();
  // A missing data root does not fail Initialize; the object simply starts with no sectors and no
  // parameters.
  ASSERT_EQ(main->Initialize(&host.app), 1);
  EXPECT_EQ(CoreOf(main).Snapshot()->history().FindSector(1), nullptr);
  std::int32_t date = 0;
  float price = 0, change = 0;
  EXPECT_EQ(CoreOf(main).GetParams(0, &date, &price, &change), 0);
  static_cast<CSectorPlugin*>(main)->SetParams(0, 20240105, 0.25f, 0.75f);
  main->Release();
  // Read after Release, so that a write made while the object ends would show as well as one made
  // by SetParams.
  EXPECT_EQ(current.ReadFile(params), std::string(saved, 12));
}

TEST_F(SectorPluginTest, HostOperationsRunInTheLibrarysModuleState) {
  // The state current while the plug-in calls the host, seen from the host.
  std::vector<const ModuleState*> seen;
  // Runs inside each logged host call, which is the moment the plug-in's module state has to be
  // current.
  host.log.observer = [&seen](const std::string&) { seen.push_back(CurrentModuleState()); };
  EXPECT_EQ(CurrentModuleState(), nullptr);
  PluginMain* main = Create();
  EXPECT_EQ(CurrentModuleState(), nullptr);  // restored on return
  ASSERT_EQ(main->Initialize(&host.app), 1);
  EXPECT_EQ(CurrentModuleState(), nullptr);
  main->OnStage(kStageGroups);
  main->OnStage(kStageChartIndicator);
  EXPECT_EQ(CurrentModuleState(), nullptr);
  // Initialize logs at least six calls (five lookups and one for the data root) and each stage at
  // least two more, so a shorter list means that the observer missed calls and the loop below
  // would prove little.
  ASSERT_GE(seen.size(), 8u);  // the services, the files, the registry, the catalogues
  for (const ModuleState* state : seen) {
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->resources, Module().instance);
  }
  // The observer refers to `seen`, a local that ends before the fixture's host does, so it must
  // not stay installed.
  host.log.observer = nullptr;
  for (const auto& filed : host.groups.groups) filed.first->Release();
  for (const auto& filed : host.indicators.indicators) filed.first->Release();
  main->Release();
}

}  // namespace
}  // namespace qm
