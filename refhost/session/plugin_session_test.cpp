// A whole session of the plug-in in the reference host, in one process:
// the plug-in's own core (CreatePluginObject, what DllGetPluginObject
// answers) driven through its slots, served by the host objects over a
// data root on disk. The computations check that the plug-in reads the
// host's bars, flows and sector history as the host serves them.
#include "refhost/session/plugin_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/chart_interfaces.h"
#include "interface/indicator_interfaces.h"
#include "entry/sector_plugin.h"
#include "refhost/session/host_objects.h"
#include "testing/test_root.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm::refhost {
namespace {

using qm::testing::TempDir;

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_root::WriteTinyRoot(dir_, true);
    InputError error;
    ASSERT_TRUE(data_.Load(dir_.root(), DataRootOptions(), error)) << error.message;
  }

  // The filed group named `name`, or null.
  static IndicatorGroup* Group(const ReferenceHost& host, const std::string& name) {
    for (const auto& filed : host.Groups())
      if (filed.group->GetGroupName() == name) return filed.group;
    return nullptr;
  }

  // The values of the basic indicator `name` for sector `code`, as the host
  // has the group compute them.
  static std::vector<float> Compute(ReferenceHost& host, const std::string& code,
                                    const char* name) {
    IndicatorGroup* group = Group(host, "板块基本指标");
    EXPECT_NE(group, nullptr);
    if (group == nullptr) return {};
    int id = -1;
    EXPECT_EQ(group->GetIndicatorId(nullptr, 0, &id, name), kIndicatorOk) << name;
    IndicatorSet* set = group->GetIndicatorSet(nullptr, 0);
    std::unique_ptr<RefCalcContext> context = host.NewContext(code);
    EXPECT_EQ(set->Compute(context.get(), 0, 0, id), kIndicatorOk) << name;
    const std::vector<float>* buffer = context->Buffer(id);
    return buffer == nullptr ? std::vector<float>() : *buffer;
  }

  TempDir dir_;
  DataRoot data_;
};

TEST_F(Session, StartsFilesAndShutsDownAsTheHostDoes) {
  ReferenceHost host(data_, HostOptions());
  {
    PluginSession session(host);
    std::string error;
    ASSERT_TRUE(session.Start(&CreatePluginObject, error)) << error;
    EXPECT_EQ(session.infoWord(), 0u);
    EXPECT_EQ(session.stages(), (std::vector<std::int32_t>{50000, 70000}));
    EXPECT_EQ(session.initializeResult(), 1);
    EXPECT_EQ(host.ServicesAsked(), (std::vector<int>{100, 45, 94}));

    const auto categories = host.Categories();
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].name, "板块基础指标");
    EXPECT_EQ(categories[1].name, "平均股价");
    ASSERT_EQ(host.Groups().size(), 2u);
    EXPECT_NE(Group(host, "板块基本指标"), nullptr);
    EXPECT_NE(Group(host, "日期成分股股价"), nullptr);
    for (const auto& filed : host.Groups()) EXPECT_EQ(filed.category, categories[0].id);
    ASSERT_EQ(host.Indicators().size(), 1u);
    EXPECT_STREQ(host.Indicators()[0].indicator->GetShortName(), "PJGJ");
    EXPECT_EQ(host.Indicators()[0].category, categories[1].id);
    EXPECT_GE(host.Outputs().size(), 11u);
  }
  // The session's end released the filed objects (which withdrew their
  // outputs) and the plug-in (which gave back every series it held).
  EXPECT_TRUE(host.Groups().empty());
  EXPECT_TRUE(host.Indicators().empty());
  EXPECT_TRUE(host.Outputs().empty());
  EXPECT_EQ(host.strayUnregisters(), 0);
  EXPECT_EQ(host.openSeriesHolds(), 0);
}

TEST_F(Session, ThePlugInComputesFromTheHostsData) {
  ReferenceHost host(data_, HostOptions());
  PluginSession session(host);
  std::string error;
  ASSERT_TRUE(session.Start(&CreatePluginObject, error)) << error;
  // Calendar 20100104 .. 20100108; sector 301 holds 600000, 000001, 300750
  // and 900901 (no quotes); 000001 is suspended on 20100106, nobody trades
  // on 20100108.
  EXPECT_EQ(Compute(host, "880301", "成交量累计"), (std::vector<float>{1110, 2220, 3030, 4340, 0}));
  // Net flow: 000001's own columns, the others derived from their range.
  EXPECT_EQ(Compute(host, "880301", "资金流向净额累计"),
            (std::vector<float>{5800, 12000, 30000, -2000, 0}));
  // Sector 302: 600000 from 20100105 to 20100106 only.
  EXPECT_EQ(Compute(host, "880302", "成交量累计"), (std::vector<float>{0, 2000, 3000, 0, 0}));
  EXPECT_GT(host.openSeriesHolds(), 0);  // the plug-in's cache holds them
  session.Stop();
  EXPECT_EQ(host.openSeriesHolds(), 0);
}

TEST_F(Session, WithoutFlowOutputsTheNetFlowIsZero) {
  HostOptions options;
  options.flowOutputs = false;
  ReferenceHost host(data_, options);
  PluginSession session(host);
  std::string error;
  ASSERT_TRUE(session.Start(&CreatePluginObject, error)) << error;
  EXPECT_EQ(Compute(host, "880301", "资金流向净额累计"), (std::vector<float>{0, 0, 0, 0, 0}));
  EXPECT_EQ(Compute(host, "880301", "成交量累计"), (std::vector<float>{1110, 2220, 3030, 4340, 0}));
}

TEST_F(Session, RefusalsStopTheSession) {
  ReferenceHost host(data_, HostOptions());
  PluginSession session(host);
  std::string error;
  EXPECT_FALSE(session.Start(nullptr, error));
  EXPECT_FALSE(session.Start([](int, int) -> void* { return nullptr; }, error));
  EXPECT_EQ(error, "DllGetPluginObject(1, 1) returned no plug-in object");
  EXPECT_FALSE(session.running());
}

}  // namespace
}  // namespace qm::refhost
