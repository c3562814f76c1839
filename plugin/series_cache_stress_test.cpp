// Many threads asking for overlapping stocks at once: each stock's series is
// fetched from the host exactly once, every caller gets that same series,
// and nothing is lost. Runs under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "plugin/series_cache.h"
#include "testing/fake_host.h"

namespace qm {
namespace {

TEST(SeriesCacheStress, EightThreadsFetchEachStockOnce) {
  constexpr int kStocks = 200;
  constexpr int kThreads = 8;
  testing::FakeHost host;
  std::vector<std::string> codes;
  std::vector<DaySeries*> expected;
  for (int i = 0; i < kStocks; ++i) {
    codes.push_back(std::to_string(600000 + i));
    if (i % 10 == 9) {
      host.AddStockWithoutSeries(codes.back());
      expected.push_back(nullptr);
    } else {
      expected.push_back(&host.AddStock(codes.back(), {20240102}));
    }
  }
  codes.push_back("unknown");  // never known: asked every time
  expected.push_back(nullptr);

  StockSeriesCache cache(&host.quotes);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the codes from its own starting point, several times.
      for (int round = 0; round < 20; ++round) {
        for (std::size_t k = 0; k < codes.size(); ++k) {
          const std::size_t i = (k + static_cast<std::size_t>(t) * 37) % codes.size();
          if (cache.FindSeries(codes[i].c_str()) != expected[i]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  for (int i = 0; i < kStocks; ++i) {
    ASSERT_EQ(host.log.Count("FindStock(" + codes[i] + ")"), 1) << codes[i];
    ASSERT_EQ(host.log.Count("GetDaySeries(" + codes[i] + ",0,-1)"), 1) << codes[i];
  }
  EXPECT_EQ(host.log.Count("FindStock(unknown)"), kThreads * 20);

  cache.ReleaseAllSeries();
  int released = 0;
  for (int i = 0; i < kStocks; ++i) {
    if (expected[i] != nullptr) {
      EXPECT_EQ(static_cast<testing::FakeDaySeries*>(expected[i])->releases(), 1);
      ++released;
    }
  }
  EXPECT_EQ(released, kStocks - kStocks / 10);
}

}  // namespace
}  // namespace qm
