/*
 * Checks StockSeriesCache on a single thread against a fake host, judging it by the pointer each
 * lookup returns, the host calls counted in the log and the releases counted on each series. Log
 * entries are matched by their text, arguments included, so changing what FindSeries passes to
 * GetDaySeries breaks these counts. Each test builds its own host and cache, so no count carries
 * over from another test.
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
  StockSeriesCache cache;
  EXPECT_EQ(cache.FindSeries(&host.quotes, "600000"), &series);
  EXPECT_EQ(cache.FindSeries(&host.quotes, "600000"), &series);
  EXPECT_EQ(host.log.Count("FindStock(600000)"), 1);
  EXPECT_EQ(host.log.Count("GetDaySeries(600000,0,-1)"), 1);
}

TEST(SeriesCache, UnknownStockIsAskedAgainEveryTime) {
  FakeHost host;
  StockSeriesCache cache;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.FindSeries(&host.quotes, "999999"), nullptr);
  // FindSeries returns before storing anything when FindStock gives null, so three lookups make
  // three requests.
  EXPECT_EQ(host.log.Count("FindStock(999999)"), 3);
  // Once the host knows the stock, the next call finds it.
  auto& series = host.AddStock("999999", {20240102});
  EXPECT_EQ(cache.FindSeries(&host.quotes, "999999"), &series);
}

TEST(SeriesCache, StockWithoutSeriesIsCachedAsNull) {
  FakeHost host;
  host.AddStockWithoutSeries("000001");
  StockSeriesCache cache;
  EXPECT_EQ(cache.FindSeries(&host.quotes, "000001"), nullptr);
  EXPECT_EQ(cache.FindSeries(&host.quotes, "000001"), nullptr);
  // A hit is decided by the key being present, not by a non-null pointer, so the stored null
  // answers the second lookup.
  EXPECT_EQ(host.log.Count("FindStock(000001)"), 1);
  EXPECT_EQ(host.log.Count("GetDaySeries(000001,0,-1)"), 1);
}

TEST(SeriesCache, CodesAreCaseSensitive) {
  FakeHost host;
  auto& lower = host.AddStock("sh600000", {20240102});
  auto& upper = host.AddStock("SH600000", {20240102});
  StockSeriesCache cache;
  EXPECT_EQ(cache.FindSeries(&host.quotes, "sh600000"), &lower);
  EXPECT_EQ(cache.FindSeries(&host.quotes, "SH600000"), &upper);
  EXPECT_EQ(cache.FindSeries(&host.quotes, "Sh600000"), nullptr);
}

TEST(SeriesCache, NoQuoteSourceCachesNothing) {
  FakeHost host;
  auto& series = host.AddStock("600000", {20240102});
  StockSeriesCache cache;
  EXPECT_EQ(cache.FindSeries(nullptr, "600000"), nullptr);
  // Had the lookup without a source stored null under this code, that entry would be returned here
  // instead of the series.
  EXPECT_EQ(cache.FindSeries(&host.quotes, "600000"), &series);
  // The null code must be turned away before a std::string key is built from it.
  EXPECT_EQ(cache.FindSeries(nullptr, nullptr), nullptr);
}

TEST(SeriesCache, ReleaseAllGivesBackEachHeldSeriesOnce) {
  FakeHost host;
  auto& a = host.AddStock("600000", {20240102});
  auto& b = host.AddStock("000001", {20240102});
  host.AddStockWithoutSeries("000002");
  auto& untouched = host.AddStock("000003", {20240102});
  StockSeriesCache cache;
  // The repeated "600000" is a hit and adds no second hold; "000002" leaves a null entry that the
  // release has to skip.
  for (const char* code : {"600000", "000001", "000002", "600000", "unknown"})
    cache.FindSeries(&host.quotes, code);
  cache.ReleaseAllSeries();
  EXPECT_EQ(a.releases(), 1);
  EXPECT_EQ(b.releases(), 1);
  EXPECT_EQ(untouched.releases(), 0);
}

TEST(SeriesCache, ReleaseAllForgetsTheReleasedSeries) {
  FakeHost host;
  auto& series = host.AddStock("600000", {20240102});
  StockSeriesCache cache;
  EXPECT_EQ(cache.FindSeries(&host.quotes, "600000"), &series);
  cache.ReleaseAllSeries();
  // The next lookup takes a new hold from the host rather than handing out
  // the series whose hold was given back; the next release gives that back.
  EXPECT_EQ(cache.FindSeries(&host.quotes, "600000"), &series);
  EXPECT_EQ(host.log.Count("FindStock(600000)"), 2);
  EXPECT_EQ(host.log.Count("GetDaySeries(600000,0,-1)"), 2);
  cache.ReleaseAllSeries();
  EXPECT_EQ(series.releases(), 2);
  cache.ReleaseAllSeries();  // nothing is held any more
  EXPECT_EQ(series.releases(), 2);
}

}  // namespace
}  // namespace qm
