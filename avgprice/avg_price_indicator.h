// Folder avgprice/ (library qm_avgprice): the average-price index, its chart
// indicator and layer, and the parameter bar. Uses helpview/, sectorcalc/
// and what they use.
//
// CAvgPriceIndicator: the chart indicator "平均股价" (short name "PJGJ").
//
// The plug-in files one indicator with the host's IndicatorCatalog at
// start-up stage 70000. The host computes nothing for it into an output
// buffer: it asks the indicator for a layer for each chart pane that shows
// it, and the layer (avg_price_layer.h) calculates, paints and takes the
// pane's mouse messages itself. The indicator keeps no pointer to its
// layers, which the host ends on their own; it holds a reference to the
// plug-in core it was made with and hands one to each layer.
#ifndef QUILLMARK_AVGPRICE_AVG_PRICE_INDICATOR_H_
#define QUILLMARK_AVGPRICE_AVG_PRICE_INDICATOR_H_

#include <cstdint>
#include <utility>

#include "interface/chart_interfaces.h"
#include "plugin/module_state.h"
#include "plugin/plugin_core.h"

namespace qm {

struct PaneContext;

// The indicator's name, also the category it is filed under.
constexpr char kAvgPriceName[] = "平均股价";
constexpr char kAvgPriceShortName[] = "PJGJ";

// True when `pane` can take a layer, tested in this order (the host is
// asked no further once one fails): the pane exists; its axis, window and
// chart exist; the axis has its bar mapper; the pane has its series; the
// chart has a view, and the view is ready.
bool PaneAllowsLayer(const PaneContext* pane);

// A new CAvgPriceLayer for `pane` (avg_price_layer.h) on `core`, which
// PaneAllowsLayer accepted; the caller owns it. Null in the native build,
// which has no window system for a layer to paint with or to place its
// fields in.
ChartLayer* NewAvgPriceLayer(PaneContext* pane, CoreRef core);

class CAvgPriceIndicator final : public ChartIndicator {
 public:
  // An indicator with an empty name buffer whose layers use `core`.
  // Allocate with new: the host ends it with Release.
  explicit CAvgPriceIndicator(CoreRef core) : core_(std::move(core)) {}
  CAvgPriceIndicator(const CAvgPriceIndicator&) = delete;
  CAvgPriceIndicator& operator=(const CAvgPriceIndicator&) = delete;

  void* QM_CALL Query(int id) override;
  // Fills the name buffer with "平均股价" when its first byte is 0 and
  // returns it; the buffer lives as long as the indicator.
  const char* QM_CALL GetName() override;
  const char* QM_CALL GetShortName() override;
  // A new CAvgPriceLayer when PaneAllowsLayer(pane); null otherwise.
  ChartLayer* QM_CALL CreateLayer(PaneContext* pane, std::int32_t reserved1,
                                  std::int32_t reserved2) override;
  void QM_CALL Release() override;
  const char* QM_CALL Reserved5() override;
  int QM_CALL Reserved6() override;
  int QM_CALL Reserved7() override;
  void QM_CALL Reserved8(std::int32_t value) override;
  void* QM_CALL Destroy(std::uint32_t flags) override;

  // The name buffer as it stands (all zero until GetName).
  const char* nameBuffer() const { return name_; }

 private:
  template <class T>
  friend void* DestroySlot(T*, std::uint32_t);
  ~CAvgPriceIndicator() = default;

  CoreRef core_;
  char name_[51] = {};
};

}  // namespace qm

#endif  // QUILLMARK_AVGPRICE_AVG_PRICE_INDICATOR_H_
