// Several threads computing different sectors, and the same sector, at
// once through one plug-in object: every thread gets exactly what one
// thread alone computes, each stock reaches the host once, and nothing
// races (this program also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "avgprice/avg_price_calc.h"
#include "testing/history_test_files.h"
#include "indicators/basic/basic_group.h"
#include "indicators/pricestat/price_stat_group.h"
#include "platform/float_bits.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::FakeCalcContext;
using testing::FakeSecurity;

constexpr int kSectors = 6;
constexpr int kStocks = 60;
constexpr int kDays = 200;
constexpr int kThreads = 8;

int DayOf(int n) { return 20200000 + (1 + n / 28) * 100 + 1 + n % 28; }

// Sector s holds stocks s, s + 3, s + 6, ... (so sectors share stocks),
// each over part of the days; every stock trades on most days.
class ConcurrentCompute : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int d = 0; d < kDays; ++d) days.push_back(DayOf(d));
    std::vector<testing::MemberRow> rows;
    for (int s = 0; s < kStocks; ++s) {
      const std::string code = "C" + std::to_string(s);
      std::vector<int> dates;
      for (int d = 0; d < kDays; ++d)
        if ((d * 7 + s) % 23 != 0) dates.push_back(days[static_cast<std::size_t>(d)]);
      auto& series = host.AddStock(code, dates);
      for (std::size_t b = 0; b < dates.size(); ++b) {
        for (int field : {3, 4, 5, 6, 7, 9, 10, 11, 12, 13})
          series.SetValue(static_cast<int>(b), field,
                          static_cast<float>((s * 131 + static_cast<int>(b) * 17 + field) % 97) - 40.0f);
      }
      for (int sector = 1; sector <= kSectors; ++sector) {
        if (s % 3 != sector % 3) continue;
        rows.push_back({static_cast<std::uint32_t>(sector), code,
                        static_cast<std::uint32_t>(DayOf((s * 5) % 60)),
                        static_cast<std::uint32_t>(DayOf(kDays - 1 - (s * 3) % 50))});
      }
    }
    host.outputs.AddFormulaOutput("多方资金量(1)", 10);
    host.outputs.AddFormulaOutput("空方资金量(1)", 11);
    host.outputs.AddFormulaOutput("多方资金额(1)", 12);
    host.outputs.AddFormulaOutput("空方资金额(1)", 13);
    dir.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat", testing::HistoryFileBytes({}, rows));
    host.app.dataRoot = dir.root();
    plugin = static_cast<PluginMain*>(CreatePluginObject(1, 1));
    ASSERT_EQ(plugin->Initialize(&host.app), 1);
    basic = new CBasicIndicatorGroup(&host.registry, Core());
    prices = new CPriceStatGroup(&host.registry, Core());
    const float parameter[1] = {5.0f};
    int id = -1;
    prices->GetIndicatorId(parameter, 1, &id, "股价中位数");
    priceSet = prices->GetIndicatorSet(parameter, 1);
    for (int sector = 1; sector <= kSectors; ++sector) sectors.emplace_back("88000" + std::to_string(sector));
  }
  void TearDown() override {
    if (basic != nullptr) basic->Release();
    if (prices != nullptr) prices->Release();
    if (plugin != nullptr) plugin->Release();
  }

  CoreRef Core() const { return static_cast<CSectorPlugin*>(plugin)->core(); }

  // Everything about sector `s`: every basic position, both price
  // statistics and the index, as the bits of the values.
  std::vector<std::uint32_t> ComputeSector(int s) {
    std::vector<std::uint32_t> out;
    const auto keep = [&out](float value) { out.push_back(FloatBits(value)); };
    IndicatorSet* basicSet = basic->GetIndicatorSet(nullptr, 0);
    FakeCalcContext context(&sectors[static_cast<std::size_t>(s)], days);
    for (int p = 0; p < kBasicIndicatorCount; ++p) context.buffers[basicSet->GetOutputId(p)].assign(days.size(), 0);
    for (int p = 0; p < kPriceStatCount; ++p) context.buffers[priceSet->GetOutputId(p)].assign(days.size(), 0);
    for (int p = 0; p < kBasicIndicatorCount; ++p) {
      EXPECT_EQ(basicSet->Compute(&context, 0, 0, basicSet->GetOutputId(p)), kIndicatorOk);
      for (float v : context.buffers[basicSet->GetOutputId(p)]) keep(v);
    }
    for (int p = 0; p < kPriceStatCount; ++p) {
      EXPECT_EQ(priceSet->Compute(&context, 0, 0, priceSet->GetOutputId(p)), kIndicatorOk);
      for (float v : context.buffers[priceSet->GetOutputId(p)]) keep(v);
    }
    CAvgPriceCalc calc(Core());
    calc.Calculate(&context, days[3], 0.5f, 0.5f);
    for (int bar = 0; bar < kDays; ++bar) keep(calc.GetAvgPrice(bar));
    return out;
  }

  testing::TempDir dir;
  testing::FakeHost host;
  std::vector<int> days;
  std::vector<FakeSecurity> sectors;
  PluginMain* plugin = nullptr;
  CBasicIndicatorGroup* basic = nullptr;
  CPriceStatGroup* prices = nullptr;
  IndicatorSet* priceSet = nullptr;
};

TEST_F(ConcurrentCompute, ThreadsGetWhatOneThreadComputes) {
  // Thread t computes every sector starting from sector t, twice: the first
  // round fills the series cache while other threads read it.
  std::vector<std::vector<std::vector<std::uint32_t>>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2; ++round)
        for (int k = 0; k < kSectors; ++k) results[t].push_back(ComputeSector((t + k) % kSectors));
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::vector<std::uint32_t>> alone;
  for (int s = 0; s < kSectors; ++s) alone.push_back(ComputeSector(s));
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < 2 * kSectors; ++k)
      EXPECT_EQ(results[t][k], alone[static_cast<std::size_t>((t + k) % kSectors)])
          << "thread " << t << ", computation " << k;
  }
  for (int s = 0; s < kStocks; ++s)
    EXPECT_EQ(host.log.Count("GetDaySeries(C" + std::to_string(s) + ",0,-1)"), 1) << s;
}

TEST_F(ConcurrentCompute, PriceGroupServesRequestsFromSeveralThreads) {
  // Half the threads create a series with every request (two parameter
  // values match no series), the others look the newest one up, while the
  // list of series grows under them.
  constexpr int kRequests = 50;
  auto* group = new CPriceStatGroup(&host.registry, Core());
  const float one[1] = {5.0f};
  const float two[2] = {7.0f, 8.0f};
  int firstId = -1;
  group->GetIndicatorId(one, 1, &firstId, "股价中位数");
  std::vector<std::vector<int>> createdIds(kThreads);
  std::vector<std::vector<IndicatorSet*>> found(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        int id = -1;
        if (t % 2 == 0) {
          EXPECT_EQ(group->GetIndicatorId(two, 2, &id, "股价平均数"), kIndicatorOk);
          createdIds[t].push_back(id);
        } else {
          EXPECT_EQ(group->GetIndicatorId(one, 1, &id, "股价中位数"), kIndicatorOk);
          found[t].push_back(group->GetIndicatorSet(one, 1));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::vector<CPriceStatSeries*> series = group->series();
  EXPECT_EQ(series.size(), 1u + kThreads / 2 * kRequests);
  std::set<int> ids;
  for (const std::vector<int>& list : createdIds) ids.insert(list.begin(), list.end());
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads / 2 * kRequests));  // one series each
  EXPECT_EQ(ids.count(-1), 0u);
  for (const std::vector<IndicatorSet*>& list : found) {
    for (IndicatorSet* set : list)
      EXPECT_NE(std::find(series.begin(), series.end(), set), series.end());
  }
  group->Release();
}

}  // namespace
}  // namespace qm
