// The plug-in files both indicator groups at start-up stage 50000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/indicator_interfaces.h"
#include "interface/plugin_interfaces.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"

namespace qm {
namespace {

using testing::FakeHost;

// A plug-in object initialised with `host`, released at the end.
struct PluginFixture {
  // Goes through start-up up to the point before any stage runs, so each test decides which stage
  // to run and how the host misbehaves.
  PluginFixture() {
    plugin = static_cast<PluginMain*>(CreatePluginObject(1, 1));
    EXPECT_EQ(plugin->Initialize(&host.app), 1);
    // Drops whatever Initialize logged, so the call lists compared below begin with the first call
    // made by OnStage.
    host.log.Clear();
  }
  ~PluginFixture() {
    // Filed groups are released here, one by one, while host is still alive: members are destroyed
    // only after this body, so a group can still withdraw its outputs from the host's table.
    for (const auto& filed : host.groups.groups) filed.first->Release();
    plugin->Release();
  }

  FakeHost host;
  PluginMain* plugin = nullptr;
};

// Builds an expected log of head, then one RegisterOutput line per registration, then tail. Ids
// count up from 1000, so 11 registrations give 1000 to 1010.
std::vector<std::string> Calls(const std::vector<std::string>& head, int registrations,
                               const std::vector<std::string>& tail) {
  std::vector<std::string> calls = head;
  for (int i = 0; i < registrations; ++i) calls.push_back("RegisterOutput(" + std::to_string(1000 + i) + ")");
  calls.insert(calls.end(), tail.begin(), tail.end());
  return calls;
}

TEST(GroupFiling, BothGroupsAreFiledUnderTheSectorCategory) {
  PluginFixture f;
  f.plugin->OnStage(kStageGroups);
  // The registry is looked up once and serves both groups. The first group registers its 11
  // outputs before it is filed; the second registers none, because its series are created only
  // when an indicator is requested.
  const std::vector<std::string> expected =
      Calls({"GetObject(23,193)", "QueryByGuid", "GetOutputTable"}, 11,
            {"GetGroupCatalog", "GroupCatalog::GetCategory(1)", "AddGroup(1)",  //
             "GetOutputTable", "GetGroupCatalog", "GroupCatalog::GetCategory(1)", "AddGroup(1)"});
  EXPECT_EQ(f.host.log.Calls(), expected);
  EXPECT_EQ(f.host.groups.categoryNames, (std::vector<std::string>{"板块基础指标", "板块基础指标"}));
  ASSERT_EQ(f.host.groups.groups.size(), 2u);
  EXPECT_STREQ(f.host.groups.groups[0].first->GetGroupName(), "板块基本指标");
  EXPECT_STREQ(f.host.groups.groups[1].first->GetGroupName(), "日期成分股股价");
  EXPECT_EQ(f.host.groups.groups[0].first->Query(kIndicatorGroupId), f.host.groups.groups[0].first);
  EXPECT_EQ(f.host.groups.groups[1].first->GetParamCount(), 1);
}

TEST(GroupFiling, WithoutACatalogueNoGroupIsHandedOutOrLeftBehind) {
  PluginFixture f;
  f.host.registry.noGroupCatalog = true;
  f.plugin->OnStage(kStageGroups);
  EXPECT_TRUE(f.host.groups.groups.empty());
  // Two lookups show that a failure to file the first group does not stop the attempt for the
  // second.
  EXPECT_EQ(f.host.log.Count("GetGroupCatalog"), 2);
  // The basic group was ended again: its outputs are withdrawn.
  EXPECT_EQ(f.host.outputs.unregistered, f.host.outputs.registered);
  // Without this count, the equality above would also hold for two empty lists.
  EXPECT_EQ(f.host.outputs.registered.size(), 11u);
}

TEST(GroupFiling, NoRegistryCreatesNoGroup) {
  PluginFixture f;
  f.host.provider.refuse = true;
  f.plugin->OnStage(kStageGroups);
  // The log ends at the refused query: no GetOutputTable follows, so neither group got as far as
  // being constructed.
  EXPECT_EQ(f.host.log.Calls(), (std::vector<std::string>{"GetObject(23,193)", "QueryByGuid"}));
  EXPECT_TRUE(f.host.groups.groups.empty());
}

TEST(GroupFiling, OtherStagesFileNoGroup) {
  PluginFixture f;
  f.plugin->OnStage(60000);
  EXPECT_TRUE(f.host.groups.groups.empty());
  EXPECT_EQ(f.host.log.Count("GetGroupCatalog"), 0);
}

}  // namespace
}  // namespace qm
