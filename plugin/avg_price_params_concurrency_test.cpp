// The parameter file under concurrent saves and loads: a dozen threads
// each save the same parameters and load them again, round after round, as
// a dozen plug-in instances ending and starting on one data root do. No
// load may miss the file or find it short (which would also delete it).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin/avg_price_params.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

TEST(AvgPriceParamsFile, ConcurrentSavesNeverHideTheFileFromLoads) {
  testing::TempDir dir;
  const std::string path = dir.Path("PJGJParams.dat");
  const AvgPriceParams saved{20240102, 0.5f, 0.25f};
  ASSERT_TRUE(SaveAvgPriceParamsFile(path, saved));
  constexpr int kThreads = 12;
  constexpr int kRounds = 200;
  std::atomic<int> failedSaves{0}, missedLoads{0}, wrongLoads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        if (!SaveAvgPriceParamsFile(path, saved)) ++failedSaves;
        AvgPriceParams loaded{0, 0.0f, 0.0f};
        if (!LoadAvgPriceParamsFile(path, loaded)) {
          ++missedLoads;
        } else if (loaded.initialDate != saved.initialDate ||
                   loaded.priceMedianCoef != saved.priceMedianCoef ||
                   loaded.changeMedianCoef != saved.changeMedianCoef) {
          ++wrongLoads;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failedSaves.load(), 0);
  EXPECT_EQ(missedLoads.load(), 0);
  EXPECT_EQ(wrongLoads.load(), 0);
  EXPECT_EQ(dir.ReadFile("PJGJParams.dat"), std::string("\xE6\xD6\x34\x01\x00\x00\x00\x3F\x00\x00\x80\x3E", 12));
}

}  // namespace
}  // namespace qm
