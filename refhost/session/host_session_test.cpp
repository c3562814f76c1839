// The one session every front end opens: a root loaded once, the plug-in
// started in this process and asked for its groups as the host asks, the
// reports as values in the words the commands print, and an end that
// gives every series back.
#include "refhost/session/host_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/indicator_interfaces.h"
#include "platform/gbk.h"
#include "testing/temp_dir.h"
#include "testing/test_root.h"

namespace qm::refhost {
namespace {

using qm::testing::TempDir;

// The report lines as the commands print them: UTF-8, one per line.
std::string Printed(const Reports& reports) {
  std::string text;
  for (const std::string& line : reports) text += gbk::ToUtf8(line) + "\n";
  return text;
}

class HostSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_root::WriteTinyRoot(dir_, true);
    SessionOptions options;
    options.root = dir_.root();
    InputError error;
    ASSERT_TRUE(session_.Open(options, error)) << error.message;
  }

  TempDir dir_;
  HostSession session_;
};

TEST_F(HostSessionTest, OpensOnceAndKeepsWhatItLoaded) {
  const std::size_t stocks = session_.data().stockCount();
  TempDir other;
  SessionOptions options;
  options.root = other.root();
  InputError error;
  EXPECT_FALSE(session_.Open(options, error));
  EXPECT_NE(error.message.find("opened a data root already"), std::string::npos);
  EXPECT_EQ(session_.data().stockCount(), stocks);
  EXPECT_EQ(session_.data().root(), dir_.root());
}

TEST_F(HostSessionTest, AsksTheGroupsAsTheHostDoesAndEndsWithEverySeriesBack) {
  std::string error;
  ASSERT_EQ(session_.plugin(), nullptr);
  ASSERT_TRUE(session_.StartInProcess(error)) << error;
  ASSERT_NE(session_.plugin(), nullptr);
  ASSERT_NE(session_.core(), nullptr);

  std::vector<OutputColumn> columns;
  ASSERT_TRUE(session_.AskGroup(kBasicGroupName, nullptr, 0, columns, error)) << error;
  const float param[1] = {kDefaultPriceStatParam};
  ASSERT_TRUE(session_.AskGroup(kPriceStatGroupName, param, 1, columns, error)) << error;
  ASSERT_EQ(columns.size(), 13u);
  EXPECT_EQ(gbk::ToUtf8(columns.front().name), u8"换手率中位数");
  EXPECT_EQ(gbk::ToUtf8(columns.back().name), u8"股价平均数(5)");
  for (const OutputColumn& c : columns) EXPECT_TRUE(session_.host().IsRegistered(c.id)) << c.id;

  std::vector<OutputColumn> none;
  EXPECT_FALSE(session_.AskGroup("no such group", nullptr, 0, none, error));
  EXPECT_EQ(error, "the plug-in filed no group no such group");
  EXPECT_TRUE(none.empty());

  // A computation holds series; the end gives each back.
  std::unique_ptr<RefCalcContext> context = session_.host().NewContext("880301");
  ASSERT_EQ(columns[0].set->Compute(context.get(), 0, 0, columns[0].id), kIndicatorOk);
  EXPECT_GT(session_.host().openSeriesHolds(), 0);
  session_.Stop();
  EXPECT_EQ(session_.plugin(), nullptr);
  EXPECT_EQ(session_.core(), nullptr);
  EXPECT_EQ(session_.host().openSeriesHolds(), 0);
  EXPECT_TRUE(session_.host().Groups().empty());
}

TEST_F(HostSessionTest, ReportsAreTheLinesTheCommandsPrint) {
  EXPECT_EQ(Printed(session_.RootReports()), testing_root::TinyRootColumnNote());

  const SectorSecurity* sector = session_.data().FindSector("880301");
  ASSERT_NE(sector, nullptr);
  Reports reports;
  EXPECT_EQ(session_.ComputeReports({sector}, kBasicResults | kPriceStatResults, reports), 2u);
  // The calendar adds 20100108, a day without bars.
  EXPECT_EQ(Printed(reports),
            testing_root::TinyRoot301ColumnNote() + testing_root::TinyRoot301Coverage(
                                                        testing_root::kBothGroupsWithoutBars, 5));
  // Over the days a caller computes.
  const std::vector<std::int32_t> days = {20100104, 20100105};
  reports.clear();
  session_.ComputeReports({sector}, kAvgPriceResults, reports, &days);
  EXPECT_EQ(Printed(reports),
            testing_root::TinyRoot301Coverage(testing_root::kIndexWithoutBars, 2));
}

}  // namespace
}  // namespace qm::refhost
