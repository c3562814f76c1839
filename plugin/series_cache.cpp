#include "plugin/series_cache.h"

namespace qm {

SeriesLookup StockSeriesCache::Find(const char* code) {
  if (code == nullptr) return {};
  const std::string key(code);
  {
    SharedHold hold(lock_);
    const auto found = series_.find(key);
    if (found != series_.end()) return {found->second, true};
  }
  // A miss: look again under the exclusive hold, since another thread may
  // have fetched the stock in between, and ask the host while holding it.
  ExclusiveHold hold(lock_);
  const auto found = series_.find(key);
  if (found != series_.end()) return {found->second, true};
  if (quotes_ == nullptr) return {};
  Stock* stock = quotes_->FindStock(code);
  if (stock == nullptr) return {};  // not cached: asked again next time
  DaySeries* series = stock->GetDaySeries(0, -1);
  try {
    series_.emplace(key, series);
  } catch (...) {
    if (series != nullptr) series->Release();  // keep the hold count right
    throw;
  }
  return {series, true};
}

void StockSeriesCache::ReleaseAllSeries() {
  ExclusiveHold hold(lock_);
  for (const auto& entry : series_) {
    if (entry.second != nullptr) entry.second->Release();
  }
  // A released series is no longer ours to hand out: a later lookup asks
  // the host again.
  series_.clear();
}

}  // namespace qm
