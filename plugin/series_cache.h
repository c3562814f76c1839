// StockSeriesCache: every stock's daily series, fetched from the host once.
//
// The indicators ask for the same stocks for every bar, indicator and
// sector; the cache asks the host's QuoteSource on first demand and hands
// the same DaySeries out for the rest of the plug-in's life. A stock the
// host knows but gives no series for is cached as null; a code the host does
// not know is asked for again at every call. Codes compare exactly (case
// matters). The cache holds one hold on every non-null series and gives
// them back once, in ReleaseAllSeries, which empties the cache.
//
// One reader-writer lock (platform/lock.h) guards the map. A lookup that finds its code takes
// it shared, so that computations on several threads never wait for one
// another once their stocks are cached; a miss takes it exclusively, looks
// again and makes the host calls while holding it, so that each stock
// reaches the host at most once.
#ifndef QUILLMARK_PLUGIN_SERIES_CACHE_H_
#define QUILLMARK_PLUGIN_SERIES_CACHE_H_

#include <string>
#include <unordered_map>

#include "interface/market_data.h"
#include "platform/lock.h"

namespace qm {

class StockSeriesCache {
 public:
  StockSeriesCache() = default;
  StockSeriesCache(const StockSeriesCache&) = delete;
  StockSeriesCache& operator=(const StockSeriesCache&) = delete;

  // The series of stock `code` (NUL-terminated), fetched from `quotes` on a
  // miss; null when `quotes` is null, knows no such stock, or gave no
  // series. The caller uses it without a hold of its own and never
  // releases it. Safe to call from any thread.
  DaySeries* FindSeries(QuoteSource* quotes, const char* code);

  // Releases every cached non-null series once and forgets every entry, so
  // that a later FindSeries asks the host again instead of handing out a
  // released series.
  void ReleaseAllSeries();

 private:
  SharedLock lock_;
  std::unordered_map<std::string, DaySeries*> series_;
};

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_SERIES_CACHE_H_
