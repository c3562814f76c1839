#include "plugin/plugin_core.h"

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

}  // namespace

PluginCore::~PluginCore() {
  cache_.ReleaseAllSeries();
  bool due;
  {
    std::lock_guard<std::mutex> hold(paramsLock_);
    due = paramsDue_;
  }
  if (due) SaveParams();
}

int PluginCore::BindHost(HostApp* app) {
  app_ = app;
  if (app == nullptr) return 0;
  if (!ObtainService(app, kServiceData, data_)) return 0;
  if (!ObtainService(app, kServiceUi, ui_)) return 0;
  if (appSlot29_ == nullptr) appSlot29_ = app->GetSlot29Object();
  if (!ObtainService(app, kService94, service94_)) return 0;
  quotes_ = static_cast<QuoteSource*>(data_->GetHostObject(7, 150));
  // A missing file, or no data root, leaves no sectors.
  const std::string historyPath = DataPath(kHistoryFile);
  if (!historyPath.empty()) history_.LoadHistory(historyPath);
  LoadParams();
  return 1;
}

std::string PluginCore::DataPath(const char* relative) const {
  if (app_ == nullptr) return {};
  char root[256] = {};
  if (app_->GetDataRoot(root, 255) == 0) return {};
  root[255] = '\0';  // the text ends at the first NUL, never past the buffer
  return std::string(root) + relative;
}

IndicatorRegistry* PluginCore::FindIndicatorRegistry() const {
  if (data_ == nullptr) return nullptr;
  auto* provider = static_cast<RegistryProvider*>(data_->GetHostObject(23, 193));
  if (provider == nullptr) return nullptr;
  return static_cast<IndicatorRegistry*>(provider->QueryByGuid(&kIndicatorRegistryId));
}

// Neither file operation lets a failure escape: a parameter file that cannot
// be read must not fail Initialize, and saving runs in destructors.

void PluginCore::LoadParams() {
  try {
    const std::string path = DataPath(kAvgPriceParamsFile);
    if (path.empty()) return;
    AvgPriceParams loaded{};
    if (!LoadAvgPriceParamsFile(path, loaded)) return;
    std::lock_guard<std::mutex> hold(paramsLock_);
    params_ = loaded;
    paramsValid_ = 1;
  } catch (...) {
  }
}

void PluginCore::SaveParams() {
  if (app_ == nullptr) return;  // never initialised: no data root
  try {
    AvgPriceParams params;
    {
      std::lock_guard<std::mutex> hold(paramsLock_);
      if (paramsValid_ == 0) return;
      params = params_;
      paramsDue_ = false;
    }
    // A file that cannot be written loses the values; the old file stays.
    const std::string path = DataPath(kAvgPriceParamsFile);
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
  std::lock_guard<std::mutex> hold(paramsLock_);
  params_.initialDate = initialDate;
  params_.priceMedianCoef = priceMedianCoef;
  params_.changeMedianCoef = changeMedianCoef;
  paramsValid_ = 1;
  paramsDue_ = true;
}

}  // namespace qm
