// StockSeriesCache: every stock's daily series, fetched from the host once.
//
// The indicators ask for the same stocks for every bar, indicator and
// sector; the cache asks its QuoteSource on first demand and hands the same
// DaySeries out for the rest of its life. A stock the host knows but gives
// no series for is cached as null; a code the host does not know is asked
// for again at every call. Codes compare exactly (case matters). The cache
// holds one hold on every non-null series and gives each back once, when it
// ends (or in ReleaseAllSeries).
//
// Who ends a cache: the plug-in core keeps its cache inside the snapshot
// that computations read (core_data.h), so a cache ends when the last
// computation that uses it lets go, never while a series it handed out is
// still read.
//
// One reader-writer lock (platform/lock.h) guards the map. A lookup that
// finds its code takes it shared, so that computations on several threads
// never wait for one another once their stocks are cached; a miss takes it
// exclusively, looks again and makes the host calls while holding it, so
// that each stock reaches the host at most once.
#ifndef QUILLMARK_PLUGIN_SERIES_CACHE_H_
#define QUILLMARK_PLUGIN_SERIES_CACHE_H_

#include <string>
#include <unordered_map>

#include "interface/market_data.h"
#include "platform/lock.h"

namespace qm {

// What a lookup found: the series (null: none), and whether that answer is
// cached (false only for a code the host does not know, or no QuoteSource).
struct SeriesLookup {
  DaySeries* series = nullptr;
  bool cached = false;
};

class StockSeriesCache {
 public:
  // A cache of the stocks of `quotes` (null: every lookup finds nothing).
  explicit StockSeriesCache(QuoteSource* quotes) : quotes_(quotes) {}
  // Gives every held series back (ReleaseAllSeries).
  ~StockSeriesCache() { ReleaseAllSeries(); }
  StockSeriesCache(const StockSeriesCache&) = delete;
  StockSeriesCache& operator=(const StockSeriesCache&) = delete;

  // The series of stock `code` (NUL-terminated), fetched from the quote
  // source on a miss; null when there is no quote source, it knows no such
  // stock, or gave no series. The caller uses it without a hold of its own
  // and never releases it; it stays valid while the cache lives. Any thread.
  DaySeries* FindSeries(const char* code) { return Find(code).series; }
  // As FindSeries, and says whether the answer is cached (then every later
  // lookup of `code` gives the same series without asking the host).
  SeriesLookup Find(const char* code);

  // Releases every cached non-null series once and forgets every entry, so
  // that a later lookup asks the host again. Only while no caller uses a
  // series the cache handed out.
  void ReleaseAllSeries();

  QuoteSource* quotes() const { return quotes_; }

 private:
  QuoteSource* const quotes_;
  SharedLock lock_;
  std::unordered_map<std::string, DaySeries*> series_;
};

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_SERIES_CACHE_H_
