#include "plugin/plugin_core.h"

#include <cmath>
#include <new>
#include <utility>

namespace qm {
namespace {

constexpr int kServiceData = 100;
constexpr int kServiceUi = 45;
constexpr int kService94 = 94;

// Asks the host for service `number` unless `held` already holds it; false
// when the host refuses. A refused request stores nothing.
template <class Service>
bool ObtainService(HostApp* app, int number, Service*& held) {
  if (held != nullptr) return true;
  void* service = nullptr;
  if (app->GetService(number, &service) == 0) return false;
  held = static_cast<Service*>(service);
  return true;
}

// True when both coefficients of `params` are finite: the only values the
// index can be computed from and the parameter bar can show.
bool CoefficientsFinite(const AvgPriceParams& params) {
  return std::isfinite(params.priceMedianCoef) && std::isfinite(params.changeMedianCoef);
}

// The history after loading the file at `path` into a copy of `current`
// (sectors the file does not name keep their lists); `current` itself when
// there is no path or the file cannot be read, or memory runs out.
std::shared_ptr<const CSectorHistory> ReloadedHistory(
    const std::shared_ptr<const CSectorHistory>& current, const std::string& path) {
  if (path.empty()) return current;
  try {
    std::shared_ptr<CSectorHistory> next = current->Copy();
    if (!next->LoadHistory(path)) return current;
    return next;
  } catch (const std::bad_alloc&) {
    return current;
  }
}

}  // namespace

PluginCore::PluginCore()
    : snapshot_(std::make_shared<const CoreData>(CoreServices{}, std::make_shared<const CSectorHistory>(),
                                                 std::make_shared<StockSeriesCache>(nullptr))) {}

PluginCore::~PluginCore() {
  // The last holder: no part computes on this core any more.
  HostApp* const app = snapshot_->services().app;
  snapshot_.reset();
  bool due;
  {
    std::lock_guard<std::mutex> hold(paramsLock_);
    due = paramsDue_;
  }
  if (due) WriteParams(app);
}

CoreSnapshot PluginCore::Snapshot() const {
  std::lock_guard<std::mutex> hold(snapshotLock_);
  return snapshot_;
}

void PluginCore::Publish(CoreSnapshot next) {
  // The old snapshot is let go outside the lock: when it was the last hold,
  // its end gives series back to the host.
  {
    std::lock_guard<std::mutex> hold(snapshotLock_);
    snapshot_.swap(next);
  }
  next.reset();
}

int PluginCore::BindHost(HostApp* app) {
  std::lock_guard<std::mutex> bind(bindLock_);
  const CoreSnapshot current = Snapshot();
  CoreServices services = current->services();
  std::shared_ptr<const CSectorHistory> history = current->sharedHistory();
  // Publishes what was obtained so far, with the cache kept while the quote
  // source stays the same (each stock then still reaches the host once).
  const auto publish = [&] {
    std::shared_ptr<StockSeriesCache> cache = current->sharedCache();
    if (cache->quotes() != services.quotes) cache = std::make_shared<StockSeriesCache>(services.quotes);
    Publish(std::make_shared<const CoreData>(services, std::move(history), std::move(cache)));
  };
  services.app = app;
  if (app == nullptr || !ObtainService(app, kServiceData, services.data) ||
      !ObtainService(app, kServiceUi, services.ui)) {
    publish();
    return 0;
  }
  if (services.appSlot29 == nullptr) services.appSlot29 = app->GetSlot29Object();
  if (!ObtainService(app, kService94, services.service94)) {
    publish();
    return 0;
  }
  services.quotes = static_cast<QuoteSource*>(services.data->GetHostObject(7, 150));
  // A missing file, or no data root, leaves the history as it was.
  history = ReloadedHistory(history, DataPathOf(app, kHistoryFile));
  publish();
  LoadParams(app);
  return 1;
}

void PluginCore::ReleaseAllSeries() {
  std::lock_guard<std::mutex> bind(bindLock_);
  const CoreSnapshot current = Snapshot();
  auto next = std::make_shared<const CoreData>(current->services(), current->sharedHistory(),
                                               std::make_shared<StockSeriesCache>(current->services().quotes));
  Publish(std::move(next));
}

// Neither file operation lets a failure escape: a parameter file that cannot
// be read must not fail Initialize, and saving runs in destructors.

void PluginCore::LoadParams(HostApp* app) {
  try {
    const std::string path = DataPathOf(app, kAvgPriceParamsFile);
    if (path.empty()) return;
    AvgPriceParams loaded{};
    if (!LoadAvgPriceParamsFile(path, loaded)) return;
    // A coefficient that is infinite or no number is no parameter: the
    // file stays as it is, the parameters stay invalid and nothing is
    // written back unless the user applies new values.
    if (!CoefficientsFinite(loaded)) return;
    std::lock_guard<std::mutex> hold(paramsLock_);
    params_ = loaded;
    paramsValid_ = 1;
  } catch (...) {
  }
}

void PluginCore::SaveParams() { WriteParams(app()); }

void PluginCore::WriteParams(HostApp* app) {
  if (app == nullptr) return;  // never initialised: no data root
  try {
    AvgPriceParams params;
    {
      std::lock_guard<std::mutex> hold(paramsLock_);
      if (paramsValid_ == 0) return;
      params = params_;
      paramsDue_ = false;
    }
    // A file that cannot be written loses the values; the old file stays.
    const std::string path = DataPathOf(app, kAvgPriceParamsFile);
    if (!path.empty()) SaveAvgPriceParamsFile(path, params);
  } catch (...) {
  }
}

int PluginCore::GetParams(std::uint32_t /*context*/, std::int32_t* initialDate,
                          float* priceMedianCoef, float* changeMedianCoef) const {
  std::lock_guard<std::mutex> hold(paramsLock_);
  if (paramsValid_ != 1) return 0;
  *initialDate = params_.initialDate;
  *priceMedianCoef = params_.priceMedianCoef;
  *changeMedianCoef = params_.changeMedianCoef;
  return 1;
}

void PluginCore::SetParams(std::uint32_t /*context*/, std::int32_t initialDate,
                           float priceMedianCoef, float changeMedianCoef) {
  // Values that are infinite or no number are never applied, so never saved.
  if (!CoefficientsFinite({initialDate, priceMedianCoef, changeMedianCoef})) return;
  std::lock_guard<std::mutex> hold(paramsLock_);
  params_.initialDate = initialDate;
  params_.priceMedianCoef = priceMedianCoef;
  params_.changeMedianCoef = changeMedianCoef;
  paramsValid_ = 1;
  paramsDue_ = true;
}

}  // namespace qm
