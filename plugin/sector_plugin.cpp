#include "plugin/sector_plugin.h"

#include <new>

#include "avgprice/avg_price_indicator.h"
#include "indicators/basic/basic_group.h"
#include "indicators/pricestat/price_stat_group.h"
#include "plugin/module_globals.h"
#include "plugin/module_state.h"
#include "plugin/plugin_app.h"

namespace qm {
namespace {

// The two static records handed to the host; they never change.
const std::int32_t kPluginInfo[1] = {0};
const std::int32_t kStageList[3] = {kStageGroups, kStageChartIndicator, 0};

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

void* QM_CALL CSectorPlugin::Query(int id) {
  if (id == 0 || id == kPluginMainId) return static_cast<PluginMain*>(this);
  if (id == kMessageFilterId) return static_cast<MessageFilter*>(this);
  return nullptr;
}

const void* QM_CALL CSectorPlugin::GetPluginInfo() { return kPluginInfo; }

const std::int32_t* QM_CALL CSectorPlugin::GetStageList() { return kStageList; }

int QM_CALL CSectorPlugin::Initialize(HostApp* app) {
  return HostCall(0, [&] { return InitializeSteps(app); });
}

int CSectorPlugin::InitializeSteps(HostApp* app) {
  ModuleGlobals& module = Module();
  module.plugin = this;
  module.app = app;
  if (app == nullptr) return 0;
  if (!ObtainService(app, kServiceData, module.data)) return 0;
  if (!ObtainService(app, kServiceUi, module.ui)) return 0;
  if (module.appSlot29 == nullptr) module.appSlot29 = app->GetSlot29Object();
  if (!ObtainService(app, kService94, module.service94)) return 0;
  module.quotes = static_cast<QuoteSource*>(module.data->GetObject(7, 150));
  history_.LoadHistory(std::string());  // a missing file leaves no sectors
  LoadParams();
  return 1;
}

void QM_CALL CSectorPlugin::OnStage(int stage) {
  HostCall([&] {
    if (stage == kStageGroups) FileIndicatorGroups();
    if (stage == kStageChartIndicator) FileChartIndicator();
  });
}

void CSectorPlugin::FileIndicatorGroups() {
  IndicatorRegistry* registry = FindIndicatorRegistry();
  if (registry == nullptr) return;
  // Files `group` under the sector fundamentals category of a freshly
  // looked-up catalogue; the host owns it from then on. A group that finds
  // no catalogue is never handed out and ends here.
  const auto file = [registry](IndicatorGroup* group) {
    GroupCatalog* catalog = registry->GetGroupCatalog();
    if (catalog == nullptr) {
      group->Release();
      return;
    }
    const int category = catalog->GetCategory("板块基础指标", 1);
    catalog->AddGroup(group, category);
  };
  file(new CBasicIndicatorGroup(registry));
  file(new CPriceStatGroup(registry));
}

void CSectorPlugin::FileChartIndicator() {
  // The indicator is made first; one that finds no catalogue to be filed in
  // is never handed out and ends here.
  auto* indicator = new CAvgPriceIndicator();
  IndicatorRegistry* registry = FindIndicatorRegistry();
  IndicatorCatalog* catalog = registry != nullptr ? registry->GetIndicatorCatalog() : nullptr;
  if (catalog == nullptr) {
    indicator->Release();
    return;
  }
  const int category = catalog->GetCategory(kAvgPriceName, 1);
  catalog->AddIndicator(indicator, category);
}

void QM_CALL CSectorPlugin::Release() { Destroy(kDestroyFree); }

void* QM_CALL CSectorPlugin::Destroy(std::uint32_t flags) { return DestroySlot(this, flags); }

int QM_CALL CSectorPlugin::PreTranslateMessage(void* msg) {
  return HostCall(0, [&] { return TheApp().PreTranslateMessage(msg) ? 1 : 0; });
}

int QM_CALL CSectorPlugin::OnIdle(std::int32_t count) {
  return HostCall(0, [&] { return TheApp().OnIdle(count) ? 1 : 0; });
}

DaySeries* CSectorPlugin::FindSeries(const char* code) {
  return cache_.FindSeries(Module().quotes, code);
}

CSectorPlugin::~CSectorPlugin() {
  // The host may end the plug-in object before the groups it filed; their
  // computations must then find no plug-in rather than this dead one.
  ModuleGlobals& module = Module();
  if (module.plugin == this) module.plugin = nullptr;
  cache_.ReleaseAllSeries();
  SaveParams();
}

void* CreatePluginObject(int kind, int id) {
  return HostCall(static_cast<void*>(nullptr), [&]() -> void* {
    if (kind != 1) return nullptr;
    auto* plugin = new CSectorPlugin();
    void* answer = plugin->Query(id);
    if (answer == nullptr) plugin->Release();
    return answer;
  });
}

IndicatorRegistry* FindIndicatorRegistry() {
  HostDataService* data = Module().data;
  if (data == nullptr) return nullptr;
  auto* provider = static_cast<RegistryProvider*>(data->GetObject(23, 193));
  if (provider == nullptr) return nullptr;
  return static_cast<IndicatorRegistry*>(provider->QueryByGuid(&kIndicatorRegistryId));
}

}  // namespace qm
