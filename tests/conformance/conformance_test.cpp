// The conformance host: a stand-in for the host application that knows the
// binary interface only by its slot numbers.
//
// It loads Quillmark.dll from its own folder with LoadLibraryA, finds
// DllGetPluginObject by name and drives the plug-in through raw slot
// indices. Its own objects (HostApp, HostDataService, the registry provider,
// IndicatorRegistry, the catalogues, QuoteSource, stocks, DaySeries and the
// rest) are tables of thiscall functions filled at the host's slot numbers;
// every other slot of every table stops the program with the object's name
// and the slot. Nothing of the project's own headers is included, so a slot
// that moves on either side of the interface shows up here: as a call that
// lands on the wrong operation, a call to an unexpected slot, or a wrong
// answer.
//
// Every call the plug-in makes on a host object is recorded as a line of
// text ("HostApp.GetService(100)"), which the tests compare with the calls
// the host expects, in order. Each test loads the library afresh, so its
// module-wide state starts at zero as at a real host's start.
//
// The indicator tests give the host a small data root: a sector history
// file written here byte by byte, a quote source of five stocks and
// calculation contexts (CalcContext, SecurityRef) with guarded output
// buffers. They drive the filed groups through IndicatorGroup and
// IndicatorSet by slot and compare every computed float, bit for bit, with
// the value this file works out from the indicators' definitions over the
// same data.
//
// Run without arguments it is a GoogleTest program; with --report it prints
// in plain words what the library answered at each step instead, ending
// with the table of what the groups computed for the fixture sector.
//
// The parts: slots.h (the slot map of both sides and the plug-in's
// operations by slot), host_tables.h (the host's objects), fixture.h (the
// data root of the fixture sector), expectations.h (the values worked out
// here) and report.h (--report).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/conformance/expectations.h"
#include "tests/conformance/fixture.h"
#include "tests/conformance/host_tables.h"
#include "tests/conformance/report.h"
#include "tests/conformance/slots.h"

namespace conformance {
namespace {

std::vector<std::string> Prefix(const std::vector<std::string>& calls, std::size_t n) {
  return {calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(std::min(n, calls.size()))};
}

// ---------------------------------------------------------------------------
// Tests.

class Conformance : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dll_->ok()) << dll_->error(); }
  void TearDown() override {
    // A real host may free a series at its last Release: nothing may use it after that.
    EXPECT_EQ(host_->usesAfterRelease(), 0) << "the plug-in used a series after its Release";
    Unload();
  }

  // Frees the library and checks that it is gone, so that the next load
  // starts with the module-wide state at zero.
  void Unload() {
    if (dll_ == nullptr) return;
    std::string path = dll_->path();
    dll_.reset();
    EXPECT_TRUE(Unloaded(path)) << "FreeLibrary left " << path << " loaded";
  }

  // A new host and a fresh load of the library, as at a real host's start.
  void Restart() {
    Unload();
    host_ = std::make_unique<Host>();
    dll_ = std::make_unique<Library>();
    ASSERT_TRUE(dll_->ok()) << dll_->error();
  }

  Host& host() { return *host_; }

  // A new plug-in object through DllGetPluginObject(1, 1).
  PluginMain NewPlugin() {
    void* p = dll_->GetPluginObject(1, kPluginMainId);
    EXPECT_NE(p, nullptr);
    return PluginMain{p};
  }

  // A new plug-in object, initialised with this host; the record starts empty.
  PluginMain InitializedPlugin() {
    PluginMain plugin = NewPlugin();
    EXPECT_EQ(plugin.Initialize(host_->app()), 1);
    host_->ClearCalls();
    return plugin;
  }

  std::unique_ptr<Host> host_ = std::make_unique<Host>();
  std::unique_ptr<Library> dll_ = std::make_unique<Library>();  // freed before the host
};

const std::vector<std::string> kServicesInOrder = {
    "HostApp.GetService(100)", "HostApp.GetService(45)", "HostApp.Slot29()", "HostApp.GetService(94)",
    "HostDataService.GetObject(7, 150)"};

TEST_F(Conformance, ExportAnswersByKindAndNumber) {
  enum Answer { kNull, kPluginMainAnswer, kMessageFilterAnswer };
  const struct {
    int kind, number;
    Answer answer;
  } cases[] = {{1, 0, kPluginMainAnswer}, {1, 1, kPluginMainAnswer}, {1, 91, kMessageFilterAnswer},
               {1, 2, kNull},           {1, 117, kNull},          {2, 1, kNull},
               {0, 1, kNull},           {2, 91, kNull}};
  for (const auto& c : cases) {
    SCOPED_TRACE("DllGetPluginObject(" + std::to_string(c.kind) + ", " + std::to_string(c.number) + ")");
    void* p = dll_->GetPluginObject(c.kind, c.number);
    switch (c.answer) {
      case kNull:
        EXPECT_EQ(p, nullptr);
        break;
      case kPluginMainAnswer: {
        ASSERT_NE(p, nullptr);
        PluginMain plugin{p};
        EXPECT_EQ(plugin.Query(kPluginMainId), p);
        const std::int32_t* stages = plugin.GetStageList();
        EXPECT_EQ(stages[0], 50000);
        plugin.Release();
        break;
      }
      case kMessageFilterAnswer: {
        ASSERT_NE(p, nullptr);
        MessageFilter filter{p};
        EXPECT_EQ(filter.Query(kMessageFilterId), p);
        PluginMain plugin{filter.Query(0)};
        ASSERT_NE(plugin.p, nullptr);
        EXPECT_NE(plugin.p, p);
        EXPECT_EQ(plugin.Query(kMessageFilterId), p);
        plugin.Release();
        break;
      }
    }
  }
  EXPECT_TRUE(host().calls().empty());
}

TEST_F(Conformance, QueryAnswersTheSameForBothInterfaces) {
  PluginMain plugin = NewPlugin();
  void* filter = plugin.Query(kMessageFilterId);
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(filter, plugin.p);
  const struct {
    int number;
    void* expected;
  } cases[] = {{0, plugin.p}, {1, plugin.p}, {91, filter}, {2, nullptr}, {90, nullptr}, {92, nullptr},
               {117, nullptr}, {120, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE("Query(" + std::to_string(c.number) + ")");
    EXPECT_EQ(plugin.Query(c.number), c.expected);
    EXPECT_EQ(MessageFilter{filter}.Query(c.number), c.expected);
  }
  plugin.Release();
}

TEST_F(Conformance, StaticRecords) {
  PluginMain plugin = NewPlugin();
  const unsigned char* info = plugin.GetPluginInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(info, info + 4), std::vector<unsigned char>(4, 0));
  const std::int32_t* stages = plugin.GetStageList();
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(std::vector<std::int32_t>(stages, stages + 3), (std::vector<std::int32_t>{50000, 70000, 0}));
  plugin.Release();
  EXPECT_TRUE(host().calls().empty());
}

TEST_F(Conformance, InitializeAsksForServicesInOrderThenReadsDataRoot) {
  PluginMain plugin = NewPlugin();
  EXPECT_EQ(plugin.Initialize(host().app()), 1);
  const std::vector<std::string>& calls = host().calls();
  EXPECT_EQ(Prefix(calls, kServicesInOrder.size()), kServicesInOrder);
  // Then the data files are looked for under the data root, and nothing else.
  ASSERT_GT(calls.size(), kServicesInOrder.size());
  for (std::size_t i = kServicesInOrder.size(); i < calls.size(); ++i) {
    EXPECT_EQ(calls[i], "HostApp.GetDataRoot(255)") << "call " << i;
  }
  EXPECT_TRUE(host().DataRootIsEmpty());
  plugin.Release();
}

TEST_F(Conformance, InitializeStopsAtFirstRefusedService) {
  const struct {
    int refused;
    std::vector<std::string> calls;
  } cases[] = {
      {100, {"HostApp.GetService(100)"}},
      {45, {"HostApp.GetService(100)", "HostApp.GetService(45)"}},
      {94, {"HostApp.GetService(100)", "HostApp.GetService(45)", "HostApp.Slot29()", "HostApp.GetService(94)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("service " + std::to_string(c.refused) + " refused");
    Restart();
    host().options.refusedService = c.refused;
    PluginMain plugin = NewPlugin();
    EXPECT_EQ(plugin.Initialize(host().app()), 0);
    // Neither the quote source nor the data root is asked for.
    EXPECT_EQ(host().calls(), c.calls);
    plugin.Release();
    EXPECT_EQ(host().calls(), c.calls);
    EXPECT_TRUE(host().DataRootIsEmpty());
  }
}

TEST_F(Conformance, SecondInitializeAsksOnlyForMissingServices) {
  PluginMain plugin = NewPlugin();
  host().options.refusedService = kServiceUi;
  EXPECT_EQ(plugin.Initialize(host().app()), 0);
  host().ClearCalls();
  host().options.refusedService = 0;
  EXPECT_EQ(plugin.Initialize(host().app()), 1);
  const std::vector<std::string> expected = {"HostApp.GetService(45)", "HostApp.Slot29()", "HostApp.GetService(94)",
                                             "HostDataService.GetObject(7, 150)"};
  EXPECT_EQ(Prefix(host().calls(), expected.size()), expected);
  ASSERT_GT(host().calls().size(), expected.size());
  EXPECT_EQ(host().calls()[expected.size()], "HostApp.GetDataRoot(255)");
  plugin.Release();
}

TEST_F(Conformance, InitializeWithoutHostAppFails) {
  PluginMain plugin = NewPlugin();
  EXPECT_EQ(plugin.Initialize(nullptr), 0);
  plugin.Release();
  EXPECT_TRUE(host().calls().empty());
}

TEST_F(Conformance, OtherStagesMakeNoHostCall) {
  PluginMain plugin = InitializedPlugin();
  for (int stage : {60000, 0, 1, 49999, 50001, 69999, 70001, -50000}) {
    plugin.OnStage(stage);
    EXPECT_TRUE(host().calls().empty()) << "stage " << stage << ": " << host().calls().front();
    host().ClearCalls();
  }
  plugin.Release();
}

TEST_F(Conformance, StageStopsWhereTheRegistryIsMissing) {
  const std::vector<std::string> noProvider = {"HostDataService.GetObject(23, 193)"};
  const std::vector<std::string> noRegistry = {
      "HostDataService.GetObject(23, 193)", "RegistryProvider.QueryByGuid({87301177-FF67-4EB8-B68E-9AA43FB4D327})"};
  const struct {
    int stage;
    bool provider, registry;
    const std::vector<std::string>& calls;
  } cases[] = {{50000, false, true, noProvider},
               {50000, true, false, noRegistry},
               {70000, false, true, noProvider},
               {70000, true, false, noRegistry}};
  PluginMain plugin = InitializedPlugin();
  for (const auto& c : cases) {
    SCOPED_TRACE("stage " + std::to_string(c.stage) + (c.provider ? ", no registry" : ", no provider"));
    host().options.provider = c.provider;
    host().options.registry = c.registry;
    host().ForgetGuid();
    plugin.OnStage(c.stage);
    EXPECT_EQ(host().calls(), c.calls);
    if (c.provider) {
      EXPECT_EQ(host().lastGuid(), std::vector<unsigned char>(std::begin(kRegistryGuid), std::end(kRegistryGuid)));
    }
    host().ClearCalls();
  }
  EXPECT_TRUE(host().filedGroups().empty());
  EXPECT_TRUE(host().filedIndicators().empty());
  plugin.Release();
}

TEST_F(Conformance, MessageFilterAnswersAsTheApplicationObject) {
  PluginMain plugin = InitializedPlugin();
  MessageFilter filter{plugin.Query(kMessageFilterId)};
  ASSERT_NE(filter.p, nullptr);
  for (UINT message : {WM_NULL, WM_KEYDOWN, WM_CHAR, WM_MOUSEMOVE, WM_LBUTTONDOWN}) {
    MSG msg = {};
    msg.message = message;
    msg.wParam = 'A';
    EXPECT_EQ(filter.PreTranslateMessage(&msg), 0) << "message " << message;
  }
  const struct {
    std::int32_t count;
    bool more;
  } idle[] = {{0, true}, {1, false}, {2, false}, {100, false}};
  for (const auto& c : idle) {
    EXPECT_EQ(filter.OnIdle(c.count) != 0, c.more) << "idle count " << c.count;
  }
  EXPECT_TRUE(host().calls().empty());
  plugin.Release();
}

TEST_F(Conformance, ReleaseAndDestructorSlotEndTheObjectQuietly) {
  const struct {
    const char* how;
    bool initialize;
    bool destructorSlot;
  } cases[] = {{"Release, initialised", true, false},
               {"destructor slot with flag 1, initialised", true, true},
               {"Release, never initialised", false, false},
               {"destructor slot with flag 1, never initialised", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Restart();
    host().AddStock("600000", {{20240102, {}}, {20240103, {}}});
    host().AddStock("000001", {{20240102, {}}});
    PluginMain plugin = c.initialize ? InitializedPlugin() : NewPlugin();
    if (c.destructorSlot) {
      plugin.Destroy(1);
    } else {
      plugin.Release();
    }
    // No parameters were set, so nothing is written and no host object is used.
    EXPECT_TRUE(host().calls().empty());
    EXPECT_TRUE(host().DataRootIsEmpty());
    for (const StockData& s : host().stocks()) {
      EXPECT_EQ(s.seriesReleased, s.seriesFetched) << s.seriesName;
    }
  }
}

// ---------------------------------------------------------------------------
// The indicator groups and the chart indicator, on the fixture sector.

// The registry look-up that every stage starts with.
const std::vector<std::string> kRegistryLookUp = {
    "HostDataService.GetObject(23, 193)", "RegistryProvider.QueryByGuid({87301177-FF67-4EB8-B68E-9AA43FB4D327})"};

// The ids that `set` holds at positions 0 to count - 1.
std::vector<int> OutputIds(IndicatorSet set, int count) {
  std::vector<int> ids;
  for (int position = 0; position < count; ++position) ids.push_back(set.GetOutputId(position));
  return ids;
}

std::vector<std::string> Unregistered(const std::vector<int>& ids) {
  std::vector<std::string> calls;
  for (int id : ids) calls.push_back("OutputTable.UnregisterOutput(" + std::to_string(id) + ")");
  return calls;
}

// What the fixture start-up left: the plug-in, what it filed and what each
// stage called.
struct Filed {
  PluginMain plugin{nullptr};
  IndicatorGroup basic{nullptr};
  IndicatorGroup priceStat{nullptr};
  ChartIndicator chart{nullptr};
  std::vector<std::string> stageGroups;  // the calls of OnStage(50000)
  std::vector<std::string> stageChart;   // the calls of OnStage(70000)
};

class Indicators : public Conformance {
 protected:
  // Gives the host the fixture, initialises a new plug-in with it and runs
  // both stages; the record starts empty.
  void Start(Filed* f) {
    ASSERT_TRUE(SetUpFixture(host())) << "could not write the history file under " << host().dataRoot();
    f->plugin = InitializedPlugin();
    f->plugin.OnStage(50000);
    f->stageGroups = host().calls();
    host().ClearCalls();
    f->plugin.OnStage(70000);
    f->stageChart = host().calls();
    host().ClearCalls();
    ASSERT_EQ(host().filedGroups().size(), 2u) << "OnStage(50000) filed another number of groups";
    f->basic = {host().filedGroups()[0]};
    f->priceStat = {host().filedGroups()[1]};
    if (!host().filedIndicators().empty()) f->chart = {host().filedIndicators()[0]};
  }

  // Ends what the host holds: the groups, the chart indicator, the plug-in.
  void ReleaseAll(const Filed& f) {
    f.basic.Release();
    f.priceStat.Release();
    if (f.chart.p != nullptr) f.chart.Release();
    f.plugin.Release();
  }

  // The ids of the eleven basic outputs, asked for by name.
  std::vector<int> BasicIds(const Filed& f) {
    std::vector<int> ids;
    for (const BasicIndicator& b : kBasicIndicators) {
      std::int32_t id = -1;
      EXPECT_EQ(f.basic.GetIndicatorId(nullptr, 0, &id, b.name), 0) << Utf8(b.name);
      ids.push_back(id);
    }
    return ids;
  }

  // The ids of the two price statistics, asked for by name with kPriceStatParam.
  std::vector<int> PriceStatIds(const Filed& f) {
    std::vector<int> ids;
    for (const char* name : kPriceStatNames) {
      std::int32_t id = -1;
      EXPECT_EQ(f.priceStat.GetIndicatorId(kPriceStatParam, 1, &id, name), 0) << Utf8(name);
      ids.push_back(id);
    }
    return ids;
  }
};

TEST_F(Indicators, StageFiftyThousandFilesBothGroupsUnderOneCategory) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  const std::string category = std::to_string(host().categories().at(u8"板块基础指标"));
  std::vector<std::string> expected = kRegistryLookUp;
  // The basic group registers its eleven outputs as it is made, before it is filed.
  expected.push_back("IndicatorRegistry.GetOutputTable()");
  for (int i = 0; i < kBasicCount; ++i) {
    expected.push_back("OutputTable.RegisterOutput() -> " + std::to_string(Host::kFirstOutputId + i));
  }
  for (int group = 0; group < 2; ++group) {
    if (group == 1) expected.push_back("IndicatorRegistry.GetOutputTable()");
    expected.push_back("IndicatorRegistry.GetGroupCatalog()");
    expected.push_back(std::string(u8"GroupCatalog.GetCategory(板块基础指标, 1) -> ") + category);
    expected.push_back("GroupCatalog.AddGroup(" + category + ")");
  }
  EXPECT_EQ(f.stageGroups, expected);

  // All eleven outputs belong to the one computing set of the basic group.
  IndicatorSet basicSet = f.basic.GetIndicatorSet(nullptr, 0);
  ASSERT_NE(basicSet.p, nullptr);
  for (int i = 0; i < kBasicCount; ++i) {
    EXPECT_EQ(host().registeredSet(Host::kFirstOutputId + i), basicSet.p) << "output " << i;
  }

  const struct {
    const char* what;
    IndicatorGroup group;
    const char* name;
    int paramCount;
  } groups[] = {{"basic group", f.basic, "板块基本指标", 0}, {"price statistics group", f.priceStat, "日期成分股股价", 1}};
  for (const auto& g : groups) {
    SCOPED_TRACE(g.what);
    for (int number : {0, kIndicatorGroupId}) EXPECT_EQ(g.group.Query(number), g.group.p) << "Query(" << number << ")";
    for (int number : {1, kIndicatorSetId, kChartIndicatorId, -1}) {
      EXPECT_EQ(g.group.Query(number), nullptr) << "Query(" << number << ")";
    }
    ASSERT_TRUE(Plausible(g.group.GetGroupName()));
    EXPECT_EQ(std::string(g.group.GetGroupName()), g.name);
    EXPECT_EQ(g.group.GetParamCount(), g.paramCount);
    std::int32_t info = 77;
    g.group.GetParamInfo(&info);
    EXPECT_EQ(info, 0);
    void* names = nullptr;
    g.group.GetIndicatorNames(&names);
    EXPECT_TRUE(Plausible(names));
  }
  // Answering those made no call on the host.
  EXPECT_TRUE(host().calls().empty());
  ReleaseAll(f);
}

TEST_F(Indicators, BasicGroupAnswersByNameAndPosition) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  IndicatorSet set = f.basic.GetIndicatorSet(nullptr, 0);
  ASSERT_NE(set.p, nullptr);
  for (int number : {0, kIndicatorSetId}) EXPECT_EQ(set.Query(number), set.p) << "Query(" << number << ")";
  for (int number : {1, kIndicatorGroupId}) EXPECT_EQ(set.Query(number), nullptr) << "Query(" << number << ")";
  EXPECT_EQ(set.GetOutputCount(), kBasicCount);

  for (int position = 0; position < kBasicCount; ++position) {
    const char* name = kBasicIndicators[position].name;
    SCOPED_TRACE(Utf8(name));
    EXPECT_EQ(f.basic.FindIndicator(name), position);
    std::int32_t id = -1;
    EXPECT_EQ(f.basic.GetIndicatorId(nullptr, 0, &id, name), 0);
    EXPECT_EQ(id, Host::kFirstOutputId + position);
    EXPECT_EQ(set.GetOutputId(position), id);
    char text[64];
    std::memset(text, '\x7F', sizeof text);
    set.GetOutputName(text, id);
    EXPECT_EQ(TextIn(text, sizeof text), name);
    EXPECT_TRUE(FilledFrom(text, 51, sizeof text, '\x7F')) << "GetOutputName wrote past 51 bytes";
  }

  // Refusals leave what the host passed as it was.
  const struct {
    const char* what;
    const float* params;
    int count;
    const char* name;
  } refused[] = {{"a parameter", kPriceStatParam, 1, "成交量累计"},
                 {"a chart indicator's short name", nullptr, 0, "PJGJ"},
                 {"the other group's indicator", nullptr, 0, "股价中位数"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    std::int32_t id = -77;
    EXPECT_EQ(f.basic.GetIndicatorId(r.params, r.count, &id, r.name), 101);
    EXPECT_EQ(id, -77);
  }
  EXPECT_EQ(f.basic.FindIndicator("PJGJ"), -1);
  EXPECT_EQ(f.basic.FindIndicator("股价中位数"), -1);
  EXPECT_EQ(f.basic.GetIndicatorSet(kPriceStatParam, 1).p, nullptr);
  for (int position : {kBasicCount, -1, 100}) EXPECT_EQ(set.GetOutputId(position), -1) << "position " << position;
  set.SetOutputId(3, 4321);  // the basic set keeps the ids it registered
  EXPECT_EQ(set.GetOutputId(3), Host::kFirstOutputId + 3);
  char text[64];
  std::memset(text, '\x7F', sizeof text);
  set.GetOutputName(text, 999);
  EXPECT_TRUE(FilledFrom(text, 0, sizeof text, '\x7F')) << "an unknown id changed the buffer";

  // The slots the host's own purposes use answer their fixed results.
  EXPECT_EQ(set.Reserved6(5), 0);
  EXPECT_EQ(set.Reserved7(), 0);
  set.Reserved8(5);
  EXPECT_EQ(set.Reserved9(5), 0);
  EXPECT_TRUE(host().calls().empty());
  ReleaseAll(f);
}

TEST_F(Indicators, PriceStatGroupMakesItsSeriesOnTheFirstRequest) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  const float ten[] = {10.0f};
  EXPECT_EQ(f.priceStat.GetIndicatorSet(ten, 1).p, nullptr) << "a series before any request";
  EXPECT_EQ(f.priceStat.FindIndicator("股价中位数"), 0);
  EXPECT_EQ(f.priceStat.FindIndicator("股价平均数"), 1);
  EXPECT_EQ(f.priceStat.FindIndicator("成交量累计"), -1);

  // The first request makes the series, which registers both outputs.
  std::int32_t median = -1;
  EXPECT_EQ(f.priceStat.GetIndicatorId(kPriceStatParam, 1, &median, "股价中位数"), 0);
  const int first = Host::kFirstOutputId + kBasicCount;
  EXPECT_EQ(host().calls(), (std::vector<std::string>{"OutputTable.RegisterOutput() -> " + std::to_string(first),
                                                      "OutputTable.RegisterOutput() -> " + std::to_string(first + 1)}));
  EXPECT_EQ(median, first);
  IndicatorSet series = f.priceStat.GetIndicatorSet(ten, 1);
  ASSERT_NE(series.p, nullptr);
  EXPECT_EQ(host().registeredSet(first), series.p);
  EXPECT_EQ(host().registeredSet(first + 1), series.p);
  for (int number : {0, kIndicatorSetId}) EXPECT_EQ(series.Query(number), series.p) << "Query(" << number << ")";
  EXPECT_EQ(series.Query(kIndicatorGroupId), nullptr);
  EXPECT_EQ(series.GetOutputCount(), 2);
  EXPECT_EQ(OutputIds(series, 3), (std::vector<int>{first, first + 1, -1}));

  // Later requests with one parameter, whatever its value, answer from it.
  host().ClearCalls();
  std::int32_t mean = -1;
  EXPECT_EQ(f.priceStat.GetIndicatorId(ten, 1, &mean, "股价平均数"), 0);
  EXPECT_EQ(mean, first + 1);
  std::int32_t unknown = -77;
  EXPECT_EQ(f.priceStat.GetIndicatorId(ten, 1, &unknown, "成交量累计"), 0);
  EXPECT_EQ(unknown, -77);
  EXPECT_TRUE(host().calls().empty());
  const float two[] = {5.0f, 6.0f};
  EXPECT_EQ(f.priceStat.GetIndicatorSet(ten, 0).p, nullptr);
  EXPECT_EQ(f.priceStat.GetIndicatorSet(two, 2).p, nullptr);

  // The output names carry the first request's parameter, truncated.
  const struct {
    int id;
    const char* name;
  } names[] = {{first, "股价中位数(5)"}, {first + 1, "股价平均数(5)"}};
  for (const auto& n : names) {
    char text[64];
    std::memset(text, '\x7F', sizeof text);
    series.GetOutputName(text, n.id);
    EXPECT_EQ(TextIn(text, sizeof text), n.name) << "id " << n.id;
    EXPECT_TRUE(FilledFrom(text, 23, sizeof text, '\x7F')) << "GetOutputName wrote past 23 bytes";
  }
  char text[64];
  std::memset(text, '\x7F', sizeof text);
  series.GetOutputName(text, Host::kFirstOutputId);
  EXPECT_TRUE(FilledFrom(text, 0, sizeof text, '\x7F')) << "another group's id changed the buffer";
  EXPECT_EQ(series.Reserved6(5), 0);
  EXPECT_EQ(series.Reserved7(), 0);
  series.Reserved8(5);
  EXPECT_EQ(series.Reserved9(5), 0);
  ReleaseAll(f);
}

TEST_F(Indicators, GroupsComputeTheFixtureSector) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  const std::vector<int> basicIds = BasicIds(f);
  const std::vector<int> priceIds = PriceStatIds(f);
  IndicatorSet basic = f.basic.GetIndicatorSet(nullptr, 0);
  IndicatorSet price = f.priceStat.GetIndicatorSet(kPriceStatParam, 1);
  ASSERT_NE(basic.p, nullptr);
  ASSERT_NE(price.p, nullptr);
  host().ClearCalls();

  // Everything twice: a second round fetches nothing anew and gives the same values.
  constexpr int kRounds = 2;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    Computed basicOut, priceOut;
    ComputeAll(host(), basic, basicIds, &basicOut);
    ComputeAll(host(), price, priceIds, &priceOut);
    const struct {
      Computed& out;
      int count;
      float (*expected)(const Host&, int, int);
      const char* (*name)(int);
    } groups[] = {{basicOut, kBasicCount, ExpectedBasic, [](int p) { return kBasicIndicators[p].name; }},
                  {priceOut, 2, ExpectedPriceStat, [](int p) { return kPriceStatNames[p]; }}};
    for (const auto& g : groups) {
      for (int p = 0; p < g.count; ++p) {
        SCOPED_TRACE(Utf8(g.name(p)));
        EXPECT_EQ(g.out.results[static_cast<std::size_t>(p)], 0);
        EXPECT_TRUE(g.out.clean[static_cast<std::size_t>(p)]) << "a write outside the output's own bars";
        // Nothing keeps a member that the quote source does not know: every
        // Compute asks for it again, at most once for each bar it is listed on.
        EXPECT_GE(g.out.unknownAsks[static_cast<std::size_t>(p)], 1);
        EXPECT_LE(g.out.unknownAsks[static_cast<std::size_t>(p)], kUnknownMemberBars);
        EXPECT_EQ(g.out.names[static_cast<std::size_t>(p)].substr(0, std::strlen(g.name(p))), g.name(p));
        const std::vector<float>& values = g.out.values[static_cast<std::size_t>(p)];
        for (std::size_t i = 0; i < kFixtureDates.size(); ++i) {
          const float expected = g.expected(host(), p, kFixtureDates[i]);
          EXPECT_EQ(Bits(values[i]), Bits(expected))
              << kFixtureDates[i] << ": computed " << values[i] << ", expected " << expected;
        }
      }
    }

    // A few rows worked by hand, which check the working above as well.
    const struct {
      const char* what;
      const Computed& out;
      int position;
      int date;
      float value;
    } rows[] = {
        {"volume of 000001 and 600000 (600519 has no bar yet)", basicOut, 6, 20240102, 5200.0f},
        {"volume of 600000 twice and 600519 (000002 suspended)", basicOut, 6, 20240104, 2800.0f},
        {"volume of 000001, 000002, 600000, 600519", basicOut, 6, 20240105, 15700.0f},
        {"volume without members", basicOut, 6, 20240108, 0.0f},
        {"amount on 20240105", basicOut, 7, 20240105, 131225.0f},
        {"turnover median of 0.75, 1.25, 2.25, 3", basicOut, 0, 20240105, 1.75f},
        {"turnover mean of 0.75, 1.25, 2.25, 3", basicOut, 1, 20240105, 1.8125f},
        {"price change median of 4.76, 4.76, 5", basicOut, 4, 20240104, 4.76f},
        {"position change mean of 0, 0, -0.5", basicOut, 9, 20240104, static_cast<float>(-0.5 / 3.0)},
        {"net flow 10800 + 4800 + 5375 - 11600", basicOut, 10, 20240105, 9375.0f},
        {"price median of 0, 0, 8, 10", priceOut, 0, 20240102, 4.0f},
        {"price mean of 0, 0, 8, 10", priceOut, 1, 20240102, 4.5f},
        {"price median of 0, 5.5, 8.25, 10.5, 30", priceOut, 0, 20240103, 8.25f},
        {"price mean of 0, 5.5, 8.25, 10.5, 30", priceOut, 1, 20240103, static_cast<float>(54.25 / 5.0)},
        {"price median with 000002 at its 20240103 price", priceOut, 0, 20240104, 11.0f},
        {"price mean of 5.5, 0, 11, 11, 31.5", priceOut, 1, 20240104, static_cast<float>(59.0 / 5.0)},
        {"price median of 6, 9, 10.75, 29", priceOut, 0, 20240105, 9.875f},
        {"price mean of 6, 9, 10.75, 29", priceOut, 1, 20240105, 13.6875f},
        {"price mean without members", priceOut, 1, 20240108, 0.0f},
    };
    for (const auto& r : rows) {
      const std::size_t bar = static_cast<std::size_t>(
          std::find(kFixtureDates.begin(), kFixtureDates.end(), r.date) - kFixtureDates.begin());
      EXPECT_EQ(Bits(r.out.values[static_cast<std::size_t>(r.position)][bar]), Bits(r.value))
          << r.what << ": computed " << r.out.values[static_cast<std::size_t>(r.position)][bar];
    }
  }

  // Each member's series came from the host once, and none went back yet.
  const std::vector<std::string>& calls = host().calls();
  for (const char* code : {"600000", "000001", "600519", "000002"}) {
    SCOPED_TRACE(code);
    const StockData* s = StockOf(host(), code);
    EXPECT_EQ(Count(calls, std::string("QuoteSource.FindStock(") + code + ")"), 1);
    EXPECT_EQ(Count(calls, std::string("Stock(") + code + ").GetDaySeries(0, -1)"), 1);
    EXPECT_EQ(s->seriesFetched, 1);
    EXPECT_EQ(s->seriesReleased, 0);
  }
  // A stock of another sector is never asked for.
  EXPECT_EQ(Count(calls, "QuoteSource.FindStock(601988)"), 0);
  ReleaseAll(f);
}

TEST_F(Indicators, ComputeRefusalsLeaveEveryBufferUntouched) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  const std::vector<int> basicIds = BasicIds(f);
  const std::vector<int> priceIds = PriceStatIds(f);
  IndicatorSet basic = f.basic.GetIndicatorSet(nullptr, 0);
  IndicatorSet price = f.priceStat.GetIndicatorSet(kPriceStatParam, 1);
  ASSERT_NE(basic.p, nullptr);
  ASSERT_NE(price.p, nullptr);
  std::vector<int> allIds = basicIds;
  allIds.insert(allIds.end(), priceIds.begin(), priceIds.end());
  const std::vector<int> noBars;

  const struct {
    const char* what;
    IndicatorSet set;
    int id;                     // the output asked for
    std::vector<int> buffered;  // the outputs the context has buffers for
    const std::vector<int>& dates;
    bool security;
    bool nullContext;
    bool silent;  // refused before any call on the host
  } cases[] = {
      {"basic: null context", basic, basicIds[0], allIds, kFixtureDates, true, true, true},
      {"basic: an id never registered", basic, 999, {999, basicIds[0]}, kFixtureDates, true, false, true},
      {"basic: the other group's id", basic, priceIds[0], allIds, kFixtureDates, true, false, true},
      {"basic: no buffer for the id", basic, basicIds[10], {basicIds[9]}, kFixtureDates, true, false, false},
      {"basic: no bars", basic, basicIds[6], allIds, noBars, true, false, false},
      {"basic: no security", basic, basicIds[8], allIds, kFixtureDates, false, false, false},
      {"prices: null context", price, priceIds[0], allIds, kFixtureDates, true, true, true},
      {"prices: an id never registered", price, 999, {999, priceIds[0], priceIds[1]}, kFixtureDates, true, false,
       true},
      {"prices: the other group's id", price, basicIds[0], allIds, kFixtureDates, true, false, true},
      {"prices: no buffer for the id", price, priceIds[0], {priceIds[1]}, kFixtureDates, true, false, false},
      {"prices: no buffer for the other position", price, priceIds[1], {priceIds[1]}, kFixtureDates, true, false,
       false},
      {"prices: no bars", price, priceIds[1], allIds, noBars, true, false, false},
      {"prices: no security", price, priceIds[0], allIds, kFixtureDates, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    void* context = host().AddContext(kFixtureSectorCode, c.dates, c.buffered, c.security);
    host().ClearCalls();
    EXPECT_EQ(c.set.Compute(c.nullContext ? nullptr : context, 0, 0, c.id), 101);
    EXPECT_TRUE(UntouchedExcept(host().context(context), 0)) << "a refused Compute wrote into a buffer";
    if (c.silent) {
      EXPECT_TRUE(host().calls().empty()) << host().calls().front();
    }
    for (const std::string& call : host().calls()) {
      EXPECT_EQ(call.find("QuoteSource"), std::string::npos) << "a refused Compute looked up " << call;
    }
  }
  ReleaseAll(f);
}

TEST_F(Indicators, OperationsWithoutAResultWorkWhateverTheyLeave) {
  // GetDataRoot, AddGroup and AddIndicator give no result: a host may
  // answer 1, 0, or leave whatever its last work left in the result
  // register. The history loads from the root all the same, and the filed
  // objects are the host's: their outputs stay registered, every slot keeps
  // working, also after the plug-in object's end, and they end only when
  // the host ends them.
  const struct {
    const char* what;
    Host::NoResult noResult;
  } hosts[] = {{"answers 1", Host::NoResult::kOne},
               {"answers 0", Host::NoResult::kZero},
               {"returns nothing", Host::NoResult::kNothing}};
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.what);
    Restart();
    host().options.noResult = h.noResult;
    Filed f;
    ASSERT_NO_FATAL_FAILURE(Start(&f));
    ASSERT_NE(f.chart.p, nullptr) << "OnStage(70000) filed no chart indicator";
    // Nothing was withdrawn at filing.
    for (const std::string& call : f.stageGroups) EXPECT_EQ(call.find("UnregisterOutput"), std::string::npos) << call;
    const std::vector<int> basicIds = BasicIds(f);
    const std::vector<int> priceIds = PriceStatIds(f);
    f.plugin.Release();
    host().ClearCalls();

    // The groups compute as they do for any host, after the plug-in's end.
    IndicatorSet basic = f.basic.GetIndicatorSet(nullptr, 0);
    IndicatorSet price = f.priceStat.GetIndicatorSet(kPriceStatParam, 1);
    ASSERT_NE(basic.p, nullptr);
    ASSERT_NE(price.p, nullptr);
    Computed basicOut, priceOut;
    ComputeAll(host(), basic, basicIds, &basicOut);
    ComputeAll(host(), price, priceIds, &priceOut);
    for (int p = 0; p < kBasicCount; ++p) {
      EXPECT_EQ(basicOut.results[static_cast<std::size_t>(p)], 0);
      for (std::size_t i = 0; i < kFixtureDates.size(); ++i)
        EXPECT_EQ(Bits(basicOut.values[static_cast<std::size_t>(p)][i]), Bits(ExpectedBasic(host(), p, kFixtureDates[i])))
            << Utf8(kBasicIndicators[p].name) << " " << kFixtureDates[i];
    }
    for (int p = 0; p < 2; ++p) {
      for (std::size_t i = 0; i < kFixtureDates.size(); ++i)
        EXPECT_EQ(Bits(priceOut.values[static_cast<std::size_t>(p)][i]), Bits(ExpectedPriceStat(host(), p, kFixtureDates[i])))
            << Utf8(kPriceStatNames[p]) << " " << kFixtureDates[i];
    }
    EXPECT_EQ(std::string(f.chart.GetName()), "平均股价");
    for (const std::string& call : host().calls()) EXPECT_EQ(call.find("UnregisterOutput"), std::string::npos) << call;

    // Only the host's own end of each group withdraws its outputs.
    host().ClearCalls();
    f.basic.Release();
    EXPECT_EQ(host().calls(), Unregistered(basicIds));
    host().ClearCalls();
    f.priceStat.Release();
    EXPECT_EQ(host().calls(), Unregistered(priceIds));
    f.chart.Release();
    for (const StockData& s : host().stocks()) EXPECT_EQ(s.seriesReleased, s.seriesFetched) << s.code;
  }
}

TEST_F(Indicators, FiledObjectsEndThroughTheirOwnSlotsInEitherOrder) {
  const struct {
    const char* what;
    bool pluginFirst;
  } orders[] = {{"groups, then the plug-in", false}, {"the plug-in, then the groups", true}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.what);
    Restart();
    Filed f;
    ASSERT_NO_FATAL_FAILURE(Start(&f));
    const std::vector<int> basicIds = BasicIds(f);
    IndicatorSet basic = f.basic.GetIndicatorSet(nullptr, 0);
    // Two series of price statistics: the one for every one-parameter
    // request, and one that a two-parameter request makes; the first one's
    // second output is given another id by the host.
    const std::vector<int> firstIds = PriceStatIds(f);
    IndicatorSet first = f.priceStat.GetIndicatorSet(kPriceStatParam, 1);
    ASSERT_NE(first.p, nullptr);
    const float two[] = {5.0f, 6.0f};
    std::int32_t secondMean = -1;
    EXPECT_EQ(f.priceStat.GetIndicatorId(two, 2, &secondMean, "股价平均数"), 0);
    ASSERT_NE(host().registeredSet(secondMean), nullptr);
    IndicatorSet second{host().registeredSet(secondMean)};
    EXPECT_NE(second.p, first.p);
    const std::vector<int> secondIds = OutputIds(second, 2);
    EXPECT_EQ(secondIds[1], secondMean);
    // The newest series that takes one parameter answers GetIndicatorSet now.
    EXPECT_EQ(f.priceStat.GetIndicatorSet(kPriceStatParam, 1).p, second.p);
    first.SetOutputId(1, 4321);

    // One Compute of each group fills the series cache.
    void* context = host().AddContext(kFixtureSectorCode, kFixtureDates, {basicIds[6], firstIds[0], 4321});
    EXPECT_EQ(basic.Compute(context, 0, 0, basicIds[6]), 0);
    EXPECT_EQ(first.Compute(context, 0, 0, firstIds[0]), 0);
    const std::vector<std::string> fetched = {"600000", "000001", "600519", "000002"};
    std::vector<std::string> releases;
    for (const std::string& code : fetched) releases.push_back("DaySeries(" + code + ").Release()");

    auto releasePlugin = [&] {
      host().ClearCalls();
      f.plugin.Release();
      EXPECT_EQ(Sorted(host().calls()), Sorted(releases)) << "the plug-in's Release";
    };
    auto releaseGroups = [&] {
      host().ClearCalls();
      if (order.pluginFirst) f.basic.Destroy(1); else f.basic.Release();
      EXPECT_EQ(host().calls(), Unregistered(basicIds)) << "the basic group's end";
      host().ClearCalls();
      if (order.pluginFirst) f.priceStat.Release(); else f.priceStat.Destroy(1);
      EXPECT_EQ(host().calls(), Unregistered({firstIds[0], 4321, secondIds[0], secondIds[1]}))
          << "the price statistics group's end";
      host().ClearCalls();
      if (f.chart.p != nullptr) f.chart.Release();
      EXPECT_TRUE(host().calls().empty()) << "the chart indicator's end";
    };
    if (order.pluginFirst) {
      releasePlugin();
      releaseGroups();
    } else {
      releaseGroups();
      for (const std::string& code : fetched) EXPECT_EQ(StockOf(host(), code)->seriesReleased, 0) << code;
      releasePlugin();
    }
    for (const StockData& s : host().stocks()) {
      const bool member = std::find(fetched.begin(), fetched.end(), s.code) != fetched.end();
      EXPECT_EQ(s.seriesFetched, member ? 1 : 0) << s.code;
      EXPECT_EQ(s.seriesReleased, s.seriesFetched) << s.code;
    }
  }
}

TEST_F(Indicators, StageSeventyThousandFilesTheChartIndicator) {
  Filed f;
  ASSERT_NO_FATAL_FAILURE(Start(&f));
  ASSERT_EQ(host().filedIndicators().size(), 1u) << "OnStage(70000) filed no chart indicator";
  const std::string category = std::to_string(host().categories().at(u8"平均股价"));
  std::vector<std::string> expected = kRegistryLookUp;
  expected.push_back("IndicatorRegistry.GetIndicatorCatalog()");
  expected.push_back(std::string(u8"IndicatorCatalog.GetCategory(平均股价, 1) -> ") + category);
  expected.push_back("IndicatorCatalog.AddIndicator(" + category + ")");
  EXPECT_EQ(f.stageChart, expected);

  ChartIndicator chart = f.chart;
  for (int number : {0, kChartIndicatorId}) EXPECT_EQ(chart.Query(number), chart.p) << "Query(" << number << ")";
  for (int number : {1, kIndicatorSetId, kIndicatorGroupId, kChartLayerId}) {
    EXPECT_EQ(chart.Query(number), nullptr) << "Query(" << number << ")";
  }
  // Its name in the host's code page, byte by byte.
  const char* name = chart.GetName();
  ASSERT_TRUE(Plausible(name));
  EXPECT_EQ(std::string(name), std::string("\xC6\xBD\xBE\xF9\xB9\xC9\xBC\xDB"));
  ASSERT_TRUE(Plausible(chart.GetShortName()));
  EXPECT_EQ(std::string(chart.GetShortName()), "PJGJ");
  EXPECT_TRUE(host().calls().empty());
  chart.Release();
  EXPECT_TRUE(host().calls().empty()) << "the chart indicator's Release called " << host().calls().front();
  f.chart = {nullptr};
  ReleaseAll(f);
}

// A fault inside the plug-in (a call landed on the wrong operation and used
// a number as a pointer, say) ends the program with a short note of where
// it happened, instead of a debugger's dump.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "conformance host: exception %08lX at address %p%s%s%s%s\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), info->ExceptionRecord->ExceptionAddress,
               test != nullptr ? " during " : "", test != nullptr ? test->test_suite_name() : "",
               test != nullptr ? "." : "", test != nullptr ? test->name() : "");
  std::fflush(stderr);
  ExitProcess(4);
}


}  // namespace
}  // namespace conformance

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(conformance::OnCrash);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--report") == 0) return conformance::Report();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
