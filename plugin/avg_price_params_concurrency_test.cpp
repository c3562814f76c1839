// The parameter file under concurrent saves and loads: a dozen threads each
// save parameters of their own and load the file again, round after round,
// as a dozen plug-in instances ending and starting on one data root do. No
// save may fail and no load may miss the file or find it short (which would
// also delete it); every load finds one writer's whole record, never the
// fields of two writers mixed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plugin/avg_price_params.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

constexpr int kThreads = 12;
constexpr int kRounds = 200;

// The record of writer `t`: every field differs from every other writer's,
// so that a record put together from two writers' bytes matches none.
AvgPriceParams RecordOf(int t) {
  return AvgPriceParams{20240102 + t, 0.5f + 0.125f * static_cast<float>(t),
                        0.25f + 0.0625f * static_cast<float>(t)};
}

// The file's bytes for `params`, little-endian field by field, formed here
// from the fields' bits.
std::string FileBytesOf(const AvgPriceParams& params) {
  std::uint32_t words[3];
  std::memcpy(&words[0], &params.initialDate, 4);
  std::memcpy(&words[1], &params.priceMedianCoef, 4);
  std::memcpy(&words[2], &params.changeMedianCoef, 4);
  std::string bytes;
  for (std::uint32_t word : words)
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((word >> (8 * i)) & 0xFF);
  return bytes;
}

// The writer whose whole record `params` is, bit for bit; -1 for none.
int WriterOf(const AvgPriceParams& params) {
  for (int t = 0; t < kThreads; ++t) {
    const AvgPriceParams record = RecordOf(t);
    if (std::memcmp(&record, &params, sizeof params) == 0) return t;
  }
  return -1;
}

TEST(AvgPriceParamsFile, ConcurrentSavesNeverHideTheFileFromLoads) {
  testing::TempDir dir;
  const std::string path = dir.Path("PJGJParams.dat");
  ASSERT_TRUE(SaveAvgPriceParamsFile(path, RecordOf(0)));
  std::atomic<int> failedSaves{0}, missedLoads{0}, mixedLoads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const AvgPriceParams own = RecordOf(t);
      for (int round = 0; round < kRounds; ++round) {
        if (!SaveAvgPriceParamsFile(path, own)) ++failedSaves;
        AvgPriceParams loaded{0, 0.0f, 0.0f};
        if (!LoadAvgPriceParamsFile(path, loaded)) {
          ++missedLoads;
        } else if (WriterOf(loaded) < 0) {
          ++mixedLoads;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failedSaves.load(), 0);
  EXPECT_EQ(missedLoads.load(), 0);
  EXPECT_EQ(mixedLoads.load(), 0);
  // The file holds the bytes of one writer's whole record.
  const std::string bytes = dir.ReadFile("PJGJParams.dat");
  int writers = 0;
  for (int t = 0; t < kThreads; ++t) writers += bytes == FileBytesOf(RecordOf(t)) ? 1 : 0;
  EXPECT_EQ(writers, 1) << bytes.size() << " bytes";
}

}  // namespace
}  // namespace qm
