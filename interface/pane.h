// A chart pane of the host, as the average-price layer sees it: the pane
// record with its chart, series, style, window and axis, and the objects
// behind them. Padding operations as in host_app.h.
//
// Threads: every operation here is a user-interface operation. The layer
// calls them on the host's user-interface thread, the thread that creates
// the layer, paints it and hands it the pane's mouse messages.
//
// Ownership: the pane record, its axis and every object reached from them
// (the chart, its view, the style, the window, the mapper, the series) are
// the host's and outlive the layer made for the pane; the plug-in never
// releases or frees them.
#ifndef QUILLMARK_INTERFACE_PANE_H_
#define QUILLMARK_INTERFACE_PANE_H_

#include <cstddef>
#include <cstdint>

#include "interface/host_types.h"
#include "interface/market_data.h"
#include "interface/abi.h"

namespace qm {

class PaneView;
class BarMapper;

// The chart that a pane belongs to.
class PaneChart {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  virtual void QM_CALL Unused3() {}
  // 4: a value that the layer hands to GetParams/SetParams (which ignore it).
  // User-interface thread.
  virtual std::uint32_t QM_CALL GetParamsContext() = 0;
  virtual void QM_CALL Unused5() {}
  // 6: the chart's view, or null; owned by the host. User-interface thread.
  virtual PaneView* QM_CALL GetView() = 0;

 protected:
  ~PaneChart() = default;
};

// The view of a chart.
class PaneView {
 public:
  virtual void QM_CALL Unused0() {}
  virtual void QM_CALL Unused1() {}
  virtual void QM_CALL Unused2() {}
  virtual void QM_CALL Unused3() {}
  virtual void QM_CALL Unused4() {}
  // 5: nonzero when the view allows a layer to be created. User-interface
  // thread.
  virtual int QM_CALL IsReady() = 0;

 protected:
  ~PaneView() = default;
};

// Colours and fonts of the host's scheme.
class PaneStyle {
 public:
  virtual void QM_CALL Unused0() {}
  // 1: colour `index` of the scheme (0 text, 4 dotted grid, 5 solid lines,
  // 56 hover label fill, 57 hover label text). User-interface thread.
  virtual std::uint32_t QM_CALL GetColor(int index) = 0;
  virtual void QM_CALL Unused2() {}
  // 3: font `index` of the scheme, also stored in *out (the caller's) when
  // `out` is not null; owned by the host, which the plug-in selects but never
  // deletes. User-interface thread.
  virtual FontHandle QM_CALL GetFont(int index, FontHandle* out) = 0;
  virtual void QM_CALL Unused4() {}
  virtual void QM_CALL Unused5() {}
  virtual void QM_CALL Unused6() {}
  // 7: nonzero for the dark scheme. User-interface thread.
  virtual int QM_CALL IsDarkScheme() = 0;

 protected:
  ~PaneStyle() = default;
};

// The pane's window.
class PaneWindow {
 public:
  virtual void QM_CALL Unused0() {}
  // 1: the pane's window handle; the host's window, never destroyed by the
  // plug-in. User-interface thread.
  virtual WindowHandle QM_CALL GetHwnd() = 0;
  // 2: fills (left, top, right, bottom) of `dc` (the caller's device context)
  // with the pane's background. User-interface thread.
  virtual void QM_CALL FillBackground(DeviceContext dc, int left, int top, int right, int bottom) = 0;

 protected:
  ~PaneWindow() = default;
};

// Maps bar positions to pixel columns of the pane.
class BarMapper {
 public:
  virtual void QM_CALL Unused0() {}
  // 1: the x coordinate of `bar` in the pane's window. User-interface thread.
  virtual int QM_CALL BarToX(int bar) = 0;

 protected:
  ~BarMapper() = default;
};


// The record a pane hands to CreateLayer; owned by the host.
struct PaneContext {
  std::uint32_t reserved0;
  PaneChart* chart;     // byte 4
  CalcContext* series;  // byte 8: the pane's bars
  PaneStyle* style;     // byte 12
  PaneWindow* window;   // byte 16
  std::uint32_t reserved20;
  struct PaneAxis* axis;  // byte 24
};

// The pane's horizontal axis: the visible bar range (inclusive), the current
// bar (negative: none) and the bar-to-pixel mapper. Owned by the host.
struct PaneAxis {
  std::uint8_t reserved0[28];
  std::int32_t firstBar;  // byte 28
  std::int32_t lastBar;   // byte 32
  std::uint32_t reserved36;
  std::int32_t currentBar;  // byte 40
  std::uint8_t reserved44[20];
  BarMapper* mapper;  // byte 64
};

#if QM_TARGET_WIN32_I386
static_assert(offsetof(PaneContext, chart) == 4);
static_assert(offsetof(PaneContext, series) == 8);
static_assert(offsetof(PaneContext, style) == 12);
static_assert(offsetof(PaneContext, window) == 16);
static_assert(offsetof(PaneContext, axis) == 24);
static_assert(offsetof(PaneAxis, firstBar) == 28);
static_assert(offsetof(PaneAxis, lastBar) == 32);
static_assert(offsetof(PaneAxis, currentBar) == 40);
static_assert(offsetof(PaneAxis, mapper) == 64);
#endif

}  // namespace qm

#endif  // QUILLMARK_INTERFACE_PANE_H_
