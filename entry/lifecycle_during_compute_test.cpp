// The plug-in object's end, and a second Initialize, while a computation
// runs on another thread.
//
// The host may end the plug-in object, or initialise it again, while one of
// its threads computes. Each case holds a computation at its first read of
// a member's series, runs the event on the test's thread, then lets the
// computation go on: it must finish on what it started with (the very bits
// it gives undisturbed), nothing it reads may be given back to the host or
// freed under it (the fake series fail the test when used after their last
// Release, and AddressSanitizer sees freed history records), and in the end
// every series the host handed out goes back exactly once. This program
// also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avgprice/avg_price_calc.h"
#include "entry/sector_plugin.h"
#include "indicators/basic/basic_group.h"
#include "indicators/pricestat/price_stat_group.h"
#include "platform/float_bits.h"
#include "testing/fake_host.h"
#include "testing/history_test_files.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::FakeCalcContext;
using testing::FakeSecurity;
using Bits = std::vector<std::uint32_t>;

constexpr char kHistory[] = "ANALYSE\\Data\\HisBoard\\HisBoard.dat";
constexpr int kStocks = 4;
constexpr int kDays = 40;
const float kParameter[1] = {5.0f};

// Sector 1 of four stocks over 40 days, a plug-in object initialised with
// it, and both groups made on its core.
struct Market {
  Market() {
    for (int d = 0; d < kDays; ++d) days.push_back(20240100 + 100 * (d / 20) + 1 + d % 20);
    std::vector<testing::MemberRow> rows;
    for (int s = 0; s < kStocks; ++s) {
      const std::string code = "C" + std::to_string(s);
      testing::FakeDaySeries& stock = host.AddStock(code, days);
      for (int bar = 0; bar < kDays; ++bar) {
        for (int field : {kFieldPrice, kFieldChangePercent, kFieldFloatShares, kFieldTurnover})
          stock.SetValue(bar, field, static_cast<float>((s * 37 + bar * 11 + field) % 53) / 4.0f + 1.0f);
      }
      series.push_back(&stock);
      rows.push_back({1, code, 20240101, 20241231});
    }
    dir.WriteFile(kHistory, testing::HistoryFileBytes({}, rows));
    host.app.dataRoot = dir.root();
    plugin = static_cast<PluginMain*>(CreatePluginObject(1, 1));
    EXPECT_EQ(plugin->Initialize(&host.app), 1);
    const CoreRef core = static_cast<CSectorPlugin*>(plugin)->core();
    basic = new CBasicIndicatorGroup(&host.registry, core);
    prices = new CPriceStatGroup(&host.registry, core);
    int id = -1;
    prices->GetIndicatorId(kParameter, 1, &id, "股价平均数");
    calc = std::make_unique<CAvgPriceCalc>(core);
  }
  ~Market() {
    calc.reset();
    if (basic != nullptr) basic->Release();
    if (prices != nullptr) prices->Release();
    if (plugin != nullptr) plugin->Release();
  }
  Market(const Market&) = delete;
  Market& operator=(const Market&) = delete;

  // Position `position` of the basic group over every day, as bits.
  Bits Basic(int position) {
    IndicatorSet* set = basic->GetIndicatorSet(nullptr, 0);
    FakeCalcContext context(&sector, days);
    const int id = set->GetOutputId(position);
    context.buffers[id].assign(days.size(), -1.0f);
    EXPECT_EQ(set->Compute(&context, 0, 0, id), kIndicatorOk);
    return BitsOf(context.buffers[id]);
  }
  // The constituents' price mean (parameter 5) over every day, as bits.
  Bits PriceMean() {
    IndicatorSet* set = prices->GetIndicatorSet(kParameter, 1);
    FakeCalcContext context(&sector, days);
    for (int p = 0; p < kPriceStatCount; ++p) context.buffers[set->GetOutputId(p)].assign(days.size(), -1.0f);
    EXPECT_EQ(set->Compute(&context, 0, 0, set->GetOutputId(1)), kIndicatorOk);
    return BitsOf(context.buffers[set->GetOutputId(1)]);
  }
  // The average-price index from the third day, as bits.
  Bits AvgPrice() {
    FakeCalcContext context(&sector, days);
    calc->Calculate(&context, days[2], 0.5f, 0.25f);
    Bits out;
    for (int bar = 0; bar < kDays; ++bar) out.push_back(FloatBits(calc->GetAvgPrice(bar)));
    return out;
  }
  static Bits BitsOf(const std::vector<float>& values) {
    Bits out;
    for (float v : values) out.push_back(FloatBits(v));
    return out;
  }

  testing::TempDir dir;
  testing::FakeHost host;
  std::vector<int> days;
  std::vector<testing::FakeDaySeries*> series;
  FakeSecurity sector{"880001"};
  PluginMain* plugin = nullptr;
  CBasicIndicatorGroup* basic = nullptr;
  CPriceStatGroup* prices = nullptr;
  std::unique_ptr<CAvgPriceCalc> calc;
};

// Runs `compute` on a thread of its own, holds it at its first read of any
// member's series, runs `event` on this thread, then lets it finish.
Bits RunAroundEvent(Market& m, const std::function<Bits()>& compute, const std::function<void()>& event) {
  std::promise<void> paused;
  std::promise<void> go;
  std::shared_future<void> going = go.get_future().share();
  std::atomic<bool> armed{true};
  for (testing::FakeDaySeries* s : m.series) {
    s->onRead = [&armed, &paused, going](const char*) {
      if (!armed.exchange(false)) return;
      paused.set_value();
      going.wait();
    };
  }
  Bits result;
  std::thread worker([&] { result = compute(); });
  paused.get_future().wait();
  event();
  go.set_value();
  worker.join();
  for (testing::FakeDaySeries* s : m.series) s->onRead = nullptr;
  return result;
}

TEST(LifecycleDuringCompute, ARunningComputationKeepsWhatItStartedWith) {
  const struct {
    const char* what;
    Bits (Market::*compute)();
  } computations[] = {
      {"basic median turnover", nullptr},
      {"price mean", &Market::PriceMean},
      {"average price", &Market::AvgPrice},
  };
  enum Event { kRelease, kInitializeAgain };
  for (const Event event : {kRelease, kInitializeAgain}) {
    for (const auto& c : computations) {
      SCOPED_TRACE(std::string(c.what) + (event == kRelease ? ", plug-in object released" : ", initialised again"));
      Market m;
      const auto compute = [&m, &c] { return c.compute != nullptr ? (m.*c.compute)() : m.Basic(0); };
      const Bits undisturbed = compute();  // also fills the series cache
      const Bits during = RunAroundEvent(m, compute, [&] {
        if (event == kRelease) {
          m.plugin->Release();
          m.plugin = nullptr;
          return;
        }
        // The file now names C0 alone; the held computation keeps all four.
        m.dir.WriteFile(kHistory, testing::HistoryFileBytes({}, {{1, "C0", 20240101, 20241231}}));
        EXPECT_EQ(m.plugin->Initialize(&m.host.app), 1);
      });
      EXPECT_EQ(during, undisturbed);
      if (event == kRelease) {
        // Every series went back once, when the held computation ended.
        for (testing::FakeDaySeries* s : m.series) EXPECT_EQ(s->releases(), 1);
        // A later computation of the surviving parts fetches anew.
        EXPECT_EQ(compute(), undisturbed);
      } else {
        // A later computation reads the new history: the mean turnover of a
        // sector of C0 alone is C0's turnover.
        std::vector<float> turnover;
        for (int bar = 0; bar < kDays; ++bar) turnover.push_back(m.series[0]->GetValue(bar, kFieldTurnover));
        EXPECT_EQ(m.Basic(1), Market::BitsOf(turnover));
        for (testing::FakeDaySeries* s : m.series) EXPECT_EQ(s->releases(), 0) << "the cache stays";
      }
    }
  }
}

TEST(LifecycleDuringCompute, EverySeriesGoesBackOnceWhenEverythingHasEnded) {
  Market m;
  m.Basic(0);
  RunAroundEvent(m, [&m] { return m.PriceMean(); }, [&] {
    m.plugin->Release();
    m.plugin = nullptr;
  });
  m.AvgPrice();  // the parts fetch every series anew
  for (testing::FakeDaySeries* s : m.series) {
    EXPECT_EQ(s->releases(), 1);
    EXPECT_EQ(s->holds(), 1);
  }
  // The core's last holder gives the later holds back.
  m.basic->Release();
  m.basic = nullptr;
  m.prices->Release();
  m.prices = nullptr;
  m.calc.reset();
  for (testing::FakeDaySeries* s : m.series) {
    EXPECT_EQ(s->releases(), 2);
    EXPECT_EQ(s->holds(), 0);
  }
}

}  // namespace
}  // namespace qm
