/*
 * Checks the stock series cache against a fake host whose call log and hold counts show what the
 * cache asked for and gave back. Each test registers stocks with the host, builds a cache over its
 * quote source, looks codes up, then compares the returned pointers with the logged requests or
 * the releases. The host is declared before the cache, so the cache is destroyed first and its
 * destructor can still release series obtained from that host.
 */
#include "plugin/series_cache.h"

#include <gtest/gtest.h>

#include "testing/fake_host.h"

namespace qm {
namespace {

using testing::FakeHost;

TEST(SeriesCache, FetchesEachStockOnce) {
  FakeHost host;
  auto& series = host.AddStock("600000", {20240102});
  StockSeriesCache cache(&host.quotes);
  EXPECT_EQ(cache.FindSeries("600000"), &series);
  EXPECT_EQ(cache.FindSeries("600000"), &series);
  EXPECT_EQ(host.log.Count("FindStock(600000)"), 1);
  EXPECT_EQ(host.log.Count("GetDaySeries(600000,0,-1)"), 1);
}

TEST(SeriesCache, UnknownStockIsAskedAgainEveryTime) {
  FakeHost host;
  StockSeriesCache cache(&host.quotes);
  // A failed lookup returns before anything is stored in the map, so three lookups make three host
  // requests; a remembered miss would leave the count at 1 and hide a stock added later.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.FindSeries("999999"), nullptr);
  EXPECT_EQ(host.log.Count("FindStock(999999)"), 3);
  // Once the host knows the stock, the next call finds it.
  auto& series = host.AddStock("999999", {20240102});
  EXPECT_EQ(cache.FindSeries("999999"), &series);
}

TEST(SeriesCache, StockWithoutSeriesIsCachedAsNull) {
  FakeHost host;
  host.AddStockWithoutSeries("000001");
  StockSeriesCache cache(&host.quotes);
  EXPECT_EQ(cache.FindSeries("000001"), nullptr);
  // The hit is decided by the key being in the map, not by the pointer, so the stored null answers
  // this call without a second request.
  EXPECT_EQ(cache.FindSeries("000001"), nullptr);
  EXPECT_EQ(host.log.Count("FindStock(000001)"), 1);
  EXPECT_EQ(host.log.Count("GetDaySeries(000001,0,-1)"), 1);
}

TEST(SeriesCache, CodesAreCaseSensitive) {
  FakeHost host;
  auto& lower = host.AddStock("sh600000", {20240102});
  auto& upper = host.AddStock("SH600000", {20240102});
  StockSeriesCache cache(&host.quotes);
  EXPECT_EQ(cache.FindSeries("sh600000"), &lower);
  EXPECT_EQ(cache.FindSeries("SH600000"), &upper);
  EXPECT_EQ(cache.FindSeries("Sh600000"), nullptr);
}

TEST(SeriesCache, NoQuoteSourceCachesNothing) {
  FakeHost host;
  host.AddStock("600000", {20240102});
  StockSeriesCache none(nullptr);
  EXPECT_EQ(none.FindSeries("600000"), nullptr);
  EXPECT_FALSE(none.Find("600000").cached);
  // A null code is turned away before a std::string is built from it, which would be undefined
  // behaviour.
  EXPECT_EQ(none.FindSeries(nullptr), nullptr);
  EXPECT_TRUE(host.log.Calls().empty());
}

TEST(SeriesCache, SaysWhichAnswersItKeeps) {
  FakeHost host;
  auto& series = host.AddStock("600000", {20240102});
  host.AddStockWithoutSeries("000001");
  StockSeriesCache cache(&host.quotes);
  const SeriesLookup known = cache.Find("600000");
  EXPECT_EQ(known.series, &series);
  EXPECT_TRUE(known.cached);
  const SeriesLookup withoutSeries = cache.Find("000001");
  EXPECT_EQ(withoutSeries.series, nullptr);
  EXPECT_TRUE(withoutSeries.cached);
  // The series is null here as for 000001; only the flag tells an unknown code from a stock
  // without a series.
  EXPECT_FALSE(cache.Find("999999").cached);
}

TEST(SeriesCache, EndingGivesBackEachHeldSeriesOnce) {
  FakeHost host;
  auto& a = host.AddStock("600000", {20240102});
  auto& b = host.AddStock("000001", {20240102});
  {
    StockSeriesCache cache(&host.quotes);
    cache.FindSeries("600000");
    cache.FindSeries("000001");
    // This repeat is answered from the map and takes no further hold, so the count stays at 1.
    cache.FindSeries("600000");
    EXPECT_EQ(a.holds(), 1);
  }
  EXPECT_EQ(a.releases(), 1);
  EXPECT_EQ(b.releases(), 1);
  EXPECT_EQ(a.holds(), 0);
}

TEST(SeriesCache, ReleaseAllGivesBackEachHeldSeriesOnce) {
  FakeHost host;
  auto& a = host.AddStock("600000", {20240102});
  auto& b = host.AddStock("000001", {20240102});
  host.AddStockWithoutSeries("000002");
  auto& untouched = host.AddStock("000003", {20240102});
  StockSeriesCache cache(&host.quotes);
  // The five lookups leave three entries: 600000 is stored once despite its repeat, 000002 is
  // stored as null and skipped on release, and the unknown code is not stored.
  for (const char* code : {"600000", "000001", "000002", "600000", "unknown"})
    cache.FindSeries(code);
  cache.ReleaseAllSeries();
  EXPECT_EQ(a.releases(), 1);
  EXPECT_EQ(b.releases(), 1);
  EXPECT_EQ(untouched.releases(), 0);
}

TEST(SeriesCache, ReleaseAllForgetsTheReleasedSeries) {
  FakeHost host;
  auto& series = host.AddStock("600000", {20240102});
  StockSeriesCache cache(&host.quotes);
  EXPECT_EQ(cache.FindSeries("600000"), &series);
  cache.ReleaseAllSeries();
  // The next lookup takes a new hold from the host rather than handing out
  // the series whose hold was given back; the next release gives that back.
  EXPECT_EQ(cache.FindSeries("600000"), &series);
  EXPECT_EQ(host.log.Count("FindStock(600000)"), 2);
  EXPECT_EQ(host.log.Count("GetDaySeries(600000,0,-1)"), 2);
  cache.ReleaseAllSeries();
  EXPECT_EQ(series.releases(), 2);
  cache.ReleaseAllSeries();  // nothing is held any more
  EXPECT_EQ(series.releases(), 2);
}

}  // namespace
}  // namespace qm
