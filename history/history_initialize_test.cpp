// The sector history as the host sees it: CSectorPlugin::Initialize loads
// "ANALYSE\Data\HisBoard\HisBoard.dat" under the host's data root, and no
// file, however broken, changes Initialize's result or leaves a partial
// model behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/history_test_files.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::FakeHost;
using testing::FakeSecurity;
using testing::HistoryFileBytes;
using testing::ModelText;
using testing::TempDir;
using Codes = std::vector<std::string>;

// The path is relative and has no leading separator, so the data root in front of it must already
// end in one.
constexpr char kHistoryPath[] = "ANALYSE\\Data\\HisBoard\\HisBoard.dat";

// A plug-in object created as the host creates it, released at the end.
class Plugin {
 public:
  // The object comes from the exported factory as an untyped pointer, and the destructor gives it
  // back through Release, not delete.
  Plugin() {
    main_ = static_cast<PluginMain*>(CreatePluginObject(1, kPluginMainId));
  }
  ~Plugin() {
    if (main_ != nullptr) main_->Release();
  }
  // A copy would hold the same pointer and release the object a second time.
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  int Initialize(FakeHost& host) { return main_->Initialize(&host.app); }
  // The model of the core's current snapshot, which stands until the next
  // Initialize or the object's end.
  const CSectorHistory& history() const { return static_cast<CSectorPlugin*>(main_)->snapshot()->history(); }
  Codes Query(const std::string& sector, std::uint32_t date) const {
    FakeSecurity security(sector);
    // The list starts non-empty, so a query that finds nothing passes only if GetConstituents
    // empties it first.
    Codes codes{"stale"};
    history().GetConstituents(&security, date, codes);
    return codes;
  }

 private:
  PluginMain* main_ = nullptr;
};

// Each test gets its own directory and host. A Plugin local to a test body is released before
// these members are destroyed.
class HistoryInitialize : public ::testing::Test {
 protected:
  void SetUp() override {
    host.app.dataRoot = dir.root();
  }

  void WriteHistory(const std::string& bytes) { dir.WriteFile(kHistoryPath, bytes); }

  TempDir dir;
  FakeHost host;
};

// The records are out of order on purpose: 471 comes before 12 and 600000 before 000001, so the
// expected texts prove the load sorts. The record of sector 0 must never show up in a model.
const std::string& GoodFile() {
  static const std::string bytes = HistoryFileBytes(
      {1, 2, 3}, {{471, "600000", 20100104, 20121231},
                  {471, "000001", 20090105, 20121231},
                  {0, "000002", 20000101, 20991231},
                  {12, "300750", 20180611, 20991231}});
  return bytes;
}

TEST_F(HistoryInitialize, LoadsTheFileUnderTheDataRoot) {
  WriteHistory(GoodFile());
  Plugin plugin;
  EXPECT_EQ(plugin.Initialize(host), 1);
  EXPECT_EQ(ModelText(plugin.history()),
            "records: 1 2 3\n"
            "12: 12/300750/20180611-20991231\n"
            "471: 471/000001/20090105-20121231 471/600000/20100104-20121231");
  EXPECT_EQ(plugin.Query("880471", 20110101), (Codes{"000001", "600000"}));
  // The first date counts: 600000 joins on 20100104 itself. Both codes end in 0471, which reads as
  // 471.
  EXPECT_EQ(plugin.Query("BK0471", 20100104), (Codes{"000001", "600000"}));
  // One day before the earliest interval of sector 471 begins.
  EXPECT_EQ(plugin.Query("880471", 20090104), Codes{});
  // The last four characters are 12AB, and atoi rules stop at the A, giving sector 12.
  EXPECT_EQ(plugin.Query("BK12AB", 20200101), Codes{"300750"});
  // No leading digits read as 0, a sector that no load creates.
  EXPECT_EQ(plugin.Query("ABCD", 20200101), Codes{});
}

TEST_F(HistoryInitialize, AppendsTheRelativePathToTheRootAsItStands) {
  // The root is used as the host gives it: no separator is inserted.
  host.app.dataRoot = dir.root() + "root";
  // The file name starts with rootANALYSE, so a separator added after the root would make the load
  // miss it.
  dir.WriteFile(std::string("root") + kHistoryPath, GoodFile());
  Plugin plugin;
  EXPECT_EQ(plugin.Initialize(host), 1);
  EXPECT_EQ(plugin.Query("880471", 20110101), (Codes{"000001", "600000"}));
}

TEST_F(HistoryInitialize, MissingFileLeavesAnEmptyModel) {
  Plugin plugin;
  EXPECT_EQ(plugin.Initialize(host), 1);
  EXPECT_EQ(ModelText(plugin.history()), "records:");
  EXPECT_EQ(plugin.Query("880471", 20110101), Codes{});
}

TEST_F(HistoryInitialize, BadFilesLeaveAnEmptyModelAndInitializeSucceeds) {
  for (const auto& bad : testing::BadHistoryFiles()) {
    SCOPED_TRACE(bad.name);
    WriteHistory(bad.bytes);
    // A new object for each file, so nothing loaded earlier can hide a partial model.
    Plugin plugin;
    EXPECT_EQ(plugin.Initialize(host), 1);
    EXPECT_EQ(ModelText(plugin.history()), "records:");
    EXPECT_EQ(plugin.Query("880001", 20110101), Codes{});
  }
}

TEST_F(HistoryInitialize, ASecondInitializeWithABadFileKeepsTheFirstLoad) {
  WriteHistory(GoodFile());
  Plugin plugin;
  ASSERT_EQ(plugin.Initialize(host), 1);
  // Kept as text because the next Initialize may replace the snapshot that history() refers to.
  const std::string first = ModelText(plugin.history());
  for (const auto& bad : testing::BadHistoryFiles()) {
    SCOPED_TRACE(bad.name);
    WriteHistory(bad.bytes);
    EXPECT_EQ(plugin.Initialize(host), 1);
    EXPECT_EQ(ModelText(plugin.history()), first);
  }
}

TEST_F(HistoryInitialize, ASecondInitializeReplacesTheSectorsItsFileHolds) {
  WriteHistory(GoodFile());
  Plugin plugin;
  ASSERT_EQ(plugin.Initialize(host), 1);
  // Sector 471 loses both old members, sector 12 is not in this file and keeps its list, and the
  // sector records 1 2 3 give way to 9.
  WriteHistory(HistoryFileBytes({9}, {{471, "601318", 20150101, 20151231}}));
  EXPECT_EQ(plugin.Initialize(host), 1);
  EXPECT_EQ(ModelText(plugin.history()),
            "records: 9\n"
            "12: 12/300750/20180611-20991231\n"
            "471: 471/601318/20150101-20151231");
}

}  // namespace
}  // namespace qm
