#include "entry/sector_plugin.h"

#include <new>

#include "avgprice/avg_price_indicator.h"
#include "indicators/basic/basic_group.h"
#include "indicators/pricestat/price_stat_group.h"
#include "plugin/module_state.h"
#include "entry/plugin_app.h"

namespace qm {
namespace {

// The two static records handed to the host; they never change.
const std::int32_t kPluginInfo[1] = {0};
const std::int32_t kStageList[3] = {kStageGroups, kStageChartIndicator, 0};

}  // namespace

void* QM_CALL CSectorPlugin::Query(int id) {
  if (id == 0 || id == kPluginMainId) return static_cast<PluginMain*>(this);
  if (id == kMessageFilterId) return static_cast<MessageFilter*>(this);
  return nullptr;
}

const void* QM_CALL CSectorPlugin::GetPluginInfo() { return kPluginInfo; }

const std::int32_t* QM_CALL CSectorPlugin::GetStageList() { return kStageList; }

CSectorPlugin::CSectorPlugin() : core_(std::make_shared<PluginCore>()) {}

int QM_CALL CSectorPlugin::Initialize(HostApp* app) {
  return HostCall(0, [&] { return core_->BindHost(app); });
}

void QM_CALL CSectorPlugin::OnStage(int stage) {
  HostCall([&] {
    if (stage == kStageGroups) FileIndicatorGroups();
    if (stage == kStageChartIndicator) FileChartIndicator();
  });
}

void CSectorPlugin::FileIndicatorGroups() {
  IndicatorRegistry* registry = core_->FindIndicatorRegistry();
  if (registry == nullptr) return;
  // Files `group` under the sector fundamentals category of a freshly
  // looked-up catalogue; the group is the host's from AddGroup on, whatever
  // the host does with it. A group that finds no catalogue was never handed
  // over: it stays ours and ends here, withdrawing its outputs.
  const auto file = [registry](IndicatorGroup* group) {
    GroupCatalog* catalog = registry->GetGroupCatalog();
    if (catalog == nullptr) {
      group->Release();
      return;
    }
    const int category = catalog->GetCategory("板块基础指标", 1);
    catalog->AddGroup(group, category);
  };
  file(new CBasicIndicatorGroup(registry, core_));
  file(new CPriceStatGroup(registry, core_));
}

void CSectorPlugin::FileChartIndicator() {
  // The indicator is made first; one that finds no catalogue to be filed in
  // stays ours and ends here. Once handed to AddIndicator it is the host's.
  auto* indicator = new CAvgPriceIndicator(core_);
  IndicatorRegistry* registry = core_->FindIndicatorRegistry();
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

CSectorPlugin::~CSectorPlugin() {
  // The host expects every series back and the parameters written when the
  // object ends, whatever parts it still holds. Those parts keep the core:
  // a later computation fetches its series from the host anew, and the
  // core's last holder gives them back.
  core_->ReleaseAllSeries();
  core_->SaveParams();
  core_.reset();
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

}  // namespace qm
