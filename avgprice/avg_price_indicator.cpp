/*
 * Answers the host's questions about one chart indicator and decides which panes get a layer.
 * CreateLayer tests the pane first and only then calls the factory, handing over a copy of the
 * core reference. Outside Windows the factory returns null, so there even a complete pane gets no
 * layer. Release goes through Destroy with the free flag, so both share one way out.
 */
#include "avgprice/avg_price_indicator.h"

#include <cstring>

#include "interface/pane.h"
#include "plugin/module_state.h"

namespace qm {

// The Windows build makes its layers in avg_price_layer_win32.cpp.
#if !defined(_WIN32)
ChartLayer* NewAvgPriceLayer(PaneContext*, CoreRef) { return nullptr; }
#endif

bool PaneAllowsLayer(const PaneContext* pane) {
  if (pane == nullptr) return false;
  // These pointers are tested before the lines below read through axis and chart.
  if (pane->axis == nullptr || pane->window == nullptr || pane->chart == nullptr) return false;
  if (pane->axis->mapper == nullptr) return false;
  if (pane->series == nullptr) return false;
  PaneView* view = pane->chart->GetView();
  return view != nullptr && view->IsReady() != 0;
}

void* QM_CALL CAvgPriceIndicator::Query(int id) {
  return (id == 0 || id == kChartIndicatorId) ? static_cast<ChartIndicator*>(this) : nullptr;
}

const char* QM_CALL CAvgPriceIndicator::GetName() {
  // The sizeof counts the closing zero, so the copy ends the string itself.
  if (name_[0] == '\0') std::memcpy(name_, kAvgPriceName, sizeof kAvgPriceName);
  return name_;
}

const char* QM_CALL CAvgPriceIndicator::GetShortName() { return kAvgPriceShortName; }

ChartLayer* QM_CALL CAvgPriceIndicator::CreateLayer(PaneContext* pane, std::int32_t, std::int32_t) {
  return HostCall(static_cast<ChartLayer*>(nullptr), [&]() -> ChartLayer* {
    if (!PaneAllowsLayer(pane)) return nullptr;
    return NewAvgPriceLayer(pane, core_);
  });
}

void QM_CALL CAvgPriceIndicator::Release() { Destroy(kDestroyFree); }

const char* QM_CALL CAvgPriceIndicator::Reserved5() { return ""; }

int QM_CALL CAvgPriceIndicator::Reserved6() { return 2; }

int QM_CALL CAvgPriceIndicator::Reserved7() { return 0; }

void QM_CALL CAvgPriceIndicator::Reserved8(std::int32_t) {}

void* QM_CALL CAvgPriceIndicator::Destroy(std::uint32_t flags) { return DestroySlot(this, flags); }

}  // namespace qm
