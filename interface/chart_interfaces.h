// The two interfaces of a chart indicator that draws itself.
//
// The host files a ChartIndicator in its IndicatorCatalog. When a chart pane
// shows the indicator, the host asks it for a ChartLayer for that pane and
// from then on tells the layer its rectangles (Layout), lets it paint
// itself (Paint, which paints the parameter bar through PaintBar) and hands
// it the pane's mouse messages (OnMouse). The host owns every indicator and
// layer it is given and ends each with Release.
//
// Slot order is the declaration order (interface/abi.h gives the rules that
// keep it exact). The last operation of each interface is the destructor
// slot of the implementing class.
//
// Threads: these are user-interface operations. The host calls every
// operation of an indicator and of its layers on its user-interface thread,
// the thread that also owns the layer's windows (the parameter bar's
// controls, the help balloon). Release and the destructor slots come last,
// when no other call on the object is in progress. What the layer computes
// (the average-price index) shares the plug-in's data with computations
// that the host runs on its other threads at the same time.
//
// Ownership: what the host passes (the pane record, device contexts,
// rectangles, out-pointers) stays the host's and is used during the call
// only, except the pane record, which the layer keeps and which outlives it.
#ifndef QUILLMARK_INTERFACE_CHART_INTERFACES_H_
#define QUILLMARK_INTERFACE_CHART_INTERFACES_H_

#include <cstddef>
#include <cstdint>

#include "interface/host_types.h"
#include "interface/abi.h"

namespace qm {

struct PaneContext;
class ChartLayer;

// Interface numbers that Query answers (besides 0).
constexpr int kChartIndicatorId = 122;
constexpr int kChartLayerId = 171;

// A pixel rectangle in the layout of the system's RECT: left and top
// inclusive, right and bottom exclusive. Layout receives two by value and
// Paint a pointer to one.
struct LayerRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};
static_assert(sizeof(LayerRect) == 16);
static_assert(offsetof(LayerRect, top) == 4);
static_assert(offsetof(LayerRect, right) == 8);
static_assert(offsetof(LayerRect, bottom) == 12);

inline bool operator==(const LayerRect& a, const LayerRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator!=(const LayerRect& a, const LayerRect& b) { return !(a == b); }

class ChartIndicator {
 public:
  // 0: this indicator for 0 and 122, null otherwise; the same object, no new
  // one to end. User-interface thread.
  virtual void* QM_CALL Query(int id) = 0;
  // 1: the indicator's name (GBK, NUL-terminated); owned by the indicator,
  // valid for its life. User-interface thread.
  virtual const char* QM_CALL GetName() = 0;
  // 2: the short identifier; static, never freed. User-interface thread.
  virtual const char* QM_CALL GetShortName() = 0;
  // 3: a new layer for `pane` (the host's record, which must outlive the
  // layer), owned by the host from then on; null when the pane cannot take
  // one. The two values are not used. User-interface thread.
  virtual ChartLayer* QM_CALL CreateLayer(PaneContext* pane, std::int32_t reserved1,
                                          std::int32_t reserved2) = 0;
  // 4: destroys the indicator and frees it; layers it created live on.
  // User-interface thread, last.
  virtual void QM_CALL Release() = 0;
  // 5 to 8: the host's own purposes; fixed answers "" (static), 2, 0, nothing.
  // User-interface thread.
  virtual const char* QM_CALL Reserved5() = 0;
  virtual int QM_CALL Reserved6() = 0;
  virtual int QM_CALL Reserved7() = 0;
  virtual void QM_CALL Reserved8(std::int32_t value) = 0;
  // 9: the destructor slot: destroys the indicator, frees it when bit 0 of
  // `flags` is set; returns the object's address. User-interface thread, last.
  virtual void* QM_CALL Destroy(std::uint32_t flags) = 0;

 protected:
  ~ChartIndicator() = default;
};

class ChartLayer {
 public:
  // 0: this layer for 0 and 171, null otherwise; the same object, no new one
  // to end. User-interface thread.
  virtual void* QM_CALL Query(int id) = 0;
  // 1: the layer's value-scale column and its whole area, in the pane
  // window's client coordinates (copies); only stores rectangles.
  // User-interface thread.
  virtual void QM_CALL Layout(LayerRect scale, LayerRect plot) = 0;
  // 2: handles a mouse message of the pane window `window` (the host's);
  // always 0: the layer never claims a message. User-interface thread.
  virtual int QM_CALL OnMouse(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam, std::int32_t reserved) = 0;
  // 3: paints the layer into `dc` (the host's) for the update rectangle
  // `update` (the host's, read during the call; null: everything). The four
  // values are passed on. User-interface thread.
  virtual void QM_CALL Paint(DeviceContext dc, const LayerRect* update, std::int32_t value1,
                             std::int32_t value2, std::int32_t value3, std::int32_t value4) = 0;
  // 4: paints the parameter bar into `dc` (the host's) with its left edge at
  // `x` and its row below `y`; `update` as for Paint; 0. User-interface
  // thread.
  virtual int QM_CALL PaintBar(DeviceContext dc, const LayerRect* update, int x, int y,
                               std::int32_t reserved) = 0;
  // 5: writes the lower and upper bound of the drawn value range to *low and
  // *high (the caller's) where they are not null; 1. User-interface thread.
  virtual int QM_CALL GetValueRange(float* low, float* high, std::int32_t reserved) = 0;
  // 6, 8, 9, 10: the host's own purposes; fixed answers nothing, nothing, 0, nothing.
  // User-interface thread.
  virtual void QM_CALL Reserved6(std::int32_t value1, std::int32_t value2) = 0;
  // 7: destroys the layer, its controls and its help balloon, and frees it.
  // User-interface thread, last.
  virtual void QM_CALL Release() = 0;
  virtual void QM_CALL Reserved8(std::int32_t value) = 0;
  virtual int QM_CALL Reserved9() = 0;
  virtual void QM_CALL Reserved10(std::int32_t value) = 0;
  // 11: the destructor slot: destroys the layer, frees it when bit 0 of
  // `flags` is set; returns the object's address. User-interface thread, last.
  virtual void* QM_CALL Destroy(std::uint32_t flags) = 0;

 protected:
  ~ChartLayer() = default;
};

}  // namespace qm

#endif  // QUILLMARK_INTERFACE_CHART_INTERFACES_H_
