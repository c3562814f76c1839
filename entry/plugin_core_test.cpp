// The parts a plug-in object files compute on that object's own core, and
// keep computing after the object ended, whatever other plug-in objects of
// the same library do. Everything here goes through the host's side only:
// the export, PluginMain, and the groups the host was handed at stage 50000.
// This program also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "interface/market_data.h"
#include "interface/indicator_interfaces.h"
#include "interface/plugin_interfaces.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"
#include "testing/history_test_files.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::FakeCalcContext;
using testing::FakeHost;
using testing::FakeSecurity;

constexpr char kAmountTotal[] = "成交额累计";
constexpr char kSector[] = "880001";
constexpr int kDays = 600;

// kDays ascending dates: 28 days a month, twelve months a year from 2010.
std::vector<int> Days() {
  std::vector<int> days;
  for (int d = 0; d < kDays; ++d) {
    const int year = 2010 + d / 336;
    const int month = 1 + d / 28 % 12;
    days.push_back(year * 10000 + month * 100 + 1 + d % 28);
  }
  return days;
}

// A host with a data root whose history lists two stocks in sector 1 over
// every day, their amounts `first` and `second` on every bar, and a plug-in
// object initialised against it that has filed its groups.
class InstalledPlugin {
 public:
  InstalledPlugin(float first, float second) : first_(first), second_(second) {
    const std::vector<int> days = Days();
    const auto from = static_cast<std::uint32_t>(days.front());
    const auto to = static_cast<std::uint32_t>(days.back());
    root_.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat",
                    testing::HistoryFileBytes({}, {{1, "600000", from, to}, {1, "000001", from, to}}));
    host_.app.dataRoot = root_.root();
    series_.push_back(&host_.AddStock("600000", days));
    series_.push_back(&host_.AddStock("000001", days));
    series_[0]->SetField(kFieldAmount, std::vector<float>(days.size(), first));
    series_[1]->SetField(kFieldAmount, std::vector<float>(days.size(), second));
    plugin_ = static_cast<PluginMain*>(CreatePluginObject(1, 1));
    EXPECT_EQ(plugin_->Initialize(&host_.app), 1);
    plugin_->OnStage(kStageGroups);
    EXPECT_FALSE(host_.groups.groups.empty());
  }
  ~InstalledPlugin() {
    EndPlugin();
    EndGroups();
  }
  InstalledPlugin(const InstalledPlugin&) = delete;
  InstalledPlugin& operator=(const InstalledPlugin&) = delete;

  void EndPlugin() {
    if (plugin_ != nullptr) plugin_->Release();
    plugin_ = nullptr;
  }
  // Ends the groups the host was handed, as the host does.
  void EndGroups() {
    for (const auto& filed : host_.groups.groups) filed.first->Release();
    host_.groups.groups.clear();
  }

  // What every bar's total amount must be: the two stocks' amounts added in
  // double, rounded to float once.
  float ExpectedTotal() const {
    return static_cast<float>(static_cast<double>(first_) + static_cast<double>(second_));
  }

  // The total amount of the sector on every bar, computed by the basic group
  // the host was handed; the result code in `*result`.
  std::vector<float> Totals(int* result) {
    IndicatorGroup* group = host_.groups.groups.at(0).first;
    IndicatorSet* set = group->GetIndicatorSet(nullptr, 0);
    const int id = set->GetOutputId(group->FindIndicator(kAmountTotal));
    FakeCalcContext context(&sector_, Days());
    context.buffers[id].assign(kDays, -1.0f);
    *result = set->Compute(&context, 0, 0, id);
    return context.buffers[id];
  }

  // True when the group computes the expected total on every bar.
  ::testing::AssertionResult ComputesItsOwnTotals() {
    int result = -1;
    const std::vector<float> totals = Totals(&result);
    if (result != kIndicatorOk) return ::testing::AssertionFailure() << "result " << result;
    for (std::size_t bar = 0; bar < totals.size(); ++bar) {
      if (totals[bar] != ExpectedTotal())
        return ::testing::AssertionFailure()
               << "bar " << bar << ": " << totals[bar] << " instead of " << ExpectedTotal();
    }
    return ::testing::AssertionSuccess();
  }

  int SeriesReleases() const { return series_[0]->releases() + series_[1]->releases(); }
  // The series the plug-in fetched from the host so far.
  int StocksFetched() const {
    return host_.log.Count("GetDaySeries(600000,0,-1)") + host_.log.Count("GetDaySeries(000001,0,-1)");
  }

 private:
  float first_;
  float second_;
  testing::TempDir root_;
  FakeHost host_;
  FakeSecurity sector_{kSector};
  std::vector<testing::FakeDaySeries*> series_;
  PluginMain* plugin_ = nullptr;
};

TEST(PluginCore, TwoObjectsGroupsComputeOnTheirOwnCoreWhicheverEndsFirst) {
  for (const bool olderEndsFirst : {false, true}) {
    SCOPED_TRACE(olderEndsFirst ? "the older object ends first" : "the newer object ends first");
    InstalledPlugin older(1.5f, 2.25f);
    ASSERT_TRUE(older.ComputesItsOwnTotals());
    InstalledPlugin newer(10.0f, 20.5f);
    // A second object initialised beside the first changes nothing of it.
    EXPECT_TRUE(older.ComputesItsOwnTotals());
    EXPECT_TRUE(newer.ComputesItsOwnTotals());
    InstalledPlugin& first = olderEndsFirst ? older : newer;
    InstalledPlugin& second = olderEndsFirst ? newer : older;
    first.EndPlugin();
    EXPECT_TRUE(first.ComputesItsOwnTotals());
    EXPECT_TRUE(second.ComputesItsOwnTotals());
    second.EndPlugin();
    EXPECT_TRUE(first.ComputesItsOwnTotals());
    EXPECT_TRUE(second.ComputesItsOwnTotals());
  }
}

TEST(PluginCore, TheLastHolderOfTheCoreGivesBackWhatItFetchedAfterTheObjectEnded) {
  // The object's end gives its series back, as the host expects; the groups
  // that hold the core fetch them anew when they compute, and the last of
  // them gives those back when it ends.
  InstalledPlugin installed(1.0f, 2.0f);
  ASSERT_TRUE(installed.ComputesItsOwnTotals());
  EXPECT_EQ(installed.StocksFetched(), 2);
  installed.EndPlugin();
  EXPECT_EQ(installed.SeriesReleases(), 2);
  EXPECT_TRUE(installed.ComputesItsOwnTotals());
  EXPECT_EQ(installed.StocksFetched(), 4);
  EXPECT_EQ(installed.SeriesReleases(), 2);
  installed.EndGroups();
  EXPECT_EQ(installed.SeriesReleases(), 4);  // every hold taken, given back once
}

TEST(PluginCore, APluginEndedDuringARunningComputationLeavesItWhole) {
  InstalledPlugin installed(3.5f, 4.75f);
  std::atomic<int> computed{0};
  std::atomic<bool> ended{false};
  std::vector<std::string> faults;
  std::thread worker([&] {
    // Computes until two whole computations ran after the object ended.
    int afterEnd = 0;
    while (afterEnd < 2) {
      const bool endedBefore = ended.load();
      ::testing::AssertionResult whole = installed.ComputesItsOwnTotals();
      if (!whole) faults.push_back(whole.message());
      computed.fetch_add(1);
      if (endedBefore) ++afterEnd;
    }
  });
  while (computed.load() == 0) std::this_thread::yield();
  installed.EndPlugin();
  ended.store(true);
  worker.join();
  EXPECT_EQ(faults, std::vector<std::string>{});
}

}  // namespace
}  // namespace qm
