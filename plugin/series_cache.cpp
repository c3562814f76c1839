#include "plugin/series_cache.h"

namespace qm {

DaySeries* StockSeriesCache::FindSeries(QuoteSource* quotes, const char* code) {
  if (code == nullptr) return nullptr;
  const std::string key(code);
  {
    SharedHold hold(lock_);
    const auto found = series_.find(key);
    if (found != series_.end()) return found->second;
  }
  // A miss: look again under the exclusive hold, since another thread may
  // have fetched the stock in between, and ask the host while holding it.
  ExclusiveHold hold(lock_);
  const auto found = series_.find(key);
  if (found != series_.end()) return found->second;
  if (quotes == nullptr) return nullptr;
  Stock* stock = quotes->FindStock(code);
  if (stock == nullptr) return nullptr;  // not cached: asked again next time
  DaySeries* series = stock->GetDaySeries(0, -1);
  try {
    series_.emplace(key, series);
  } catch (...) {
    if (series != nullptr) series->Release();  // keep the hold count right
    throw;
  }
  return series;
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
