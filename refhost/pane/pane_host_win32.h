// ChartWindow: the reference host's chart pane for one layer of a chart
// indicator, in a real window.
//
// A top-level window holds the pane, a child window that fills its client
// area (pane_geometry.h: plot, value-scale column, date strip). The pane
// plays the host's part of a chart: it hands the indicator's CreateLayer
// a PaneContext with its chart, view, style, window and axis objects, tells
// the layer its rectangles (Layout) whenever its size changes, lets it
// paint the plot and the scale column (Paint, into an off-screen bitmap
// that is then copied to the window, so nothing flickers) and hands it the
// pane's mouse messages (OnMouse). The layer's own child windows (the
// parameter bar's fields) and its help balloon are the layer's; the pane
// clips its painting around them.
//
// The keys and the wheel move the view: Left/Right move the current bar,
// Home/End jump to the first and last bar, the wheel zooms around the
// current bar. The scheme is dark or light; the font has the character set,
// face and size base of the host's HostUiService, so GBK texts render as
// real glyphs at the resolution's size.
//
// The value-scale column is as wide as the widest label the layer's value
// range can show. The window opens wide enough for the whole parameter bar
// (DefaultSize) and keeps its minimum (the bar, the scale and three label
// rows): the minimum track size answers the window manager's drags, and
// when the window is made smaller anyway (by the X side, which is told no
// minimum, or by a program), the pane lays out in the size it has and the
// window asks for its minimum once more a moment later. When the mouse
// leaves the pane, the layer hears of a move outside its chart area, so
// its hover label goes.
//
// Windows build only; user-interface thread only.
#ifndef QUILLMARK_REFHOST_PANE_PANE_HOST_WIN32_H_
#define QUILLMARK_REFHOST_PANE_PANE_HOST_WIN32_H_

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interface/chart_interfaces.h"
#include "interface/host_app.h"
#include "interface/pane.h"
#include "platform/gdi_scoped_win32.h"
#include "refhost/pane/pane_geometry.h"
#include "refhost/pane/png_writer.h"

namespace qm::refhost {

// The colours of one scheme, as COLORREF values (0x00BBGGRR).
struct PaneScheme {
  bool dark;
  COLORREF background;
  COLORREF text;       // colour 0
  COLORREF grid;       // colour 4: dotted grid, scale labels, dates
  COLORREF lines;      // colour 5: solid lines
  COLORREF labelFill;  // colour 56: the hover label and the current date
  COLORREF labelText;  // colour 57
};
const PaneScheme& DarkScheme();
const PaneScheme& LightScheme();

class RefPaneView final : public PaneView {
 public:
  // Always 1: the reference host's view takes layers at any time.
  int QM_CALL IsReady() override { return 1; }
};

class RefPaneChart final : public PaneChart {
 public:
  // 0: the reference host has one parameter set for every chart.
  std::uint32_t QM_CALL GetParamsContext() override { return 0; }
  PaneView* QM_CALL GetView() override { return &view_; }

 private:
  RefPaneView view_;
};

class RefPaneStyle final : public PaneStyle {
 public:
  // `font` is the pane's and must outlive the style.
  RefPaneStyle(const PaneScheme& scheme, HFONT font) : scheme_(scheme), font_(font) {}
  // Colours 0, 4, 5, 56 and 57 of the scheme; the text colour for any other.
  std::uint32_t QM_CALL GetColor(int index) override;
  // The pane's one font, whatever `index`.
  FontHandle QM_CALL GetFont(int index, FontHandle* out) override;
  int QM_CALL IsDarkScheme() override { return scheme_.dark ? 1 : 0; }

 private:
  const PaneScheme& scheme_;
  HFONT font_;
};

class ChartWindow;

class RefPaneWindow final : public PaneWindow {
 public:
  explicit RefPaneWindow(ChartWindow& owner) : owner_(owner) {}
  WindowHandle QM_CALL GetHwnd() override;
  void QM_CALL FillBackground(DeviceContext dc, int left, int top, int right, int bottom) override;

 private:
  ChartWindow& owner_;
};

class RefBarMapper final : public BarMapper {
 public:
  explicit RefBarMapper(ChartWindow& owner) : owner_(owner) {}
  // The middle of the bar's slot in the plot (BarColumn).
  int QM_CALL BarToX(int bar) override;

 private:
  ChartWindow& owner_;
};

class ChartWindow {
 public:
  // What the pane shows.
  struct Setup {
    ChartIndicator* indicator = nullptr;  // the host's; must outlive the window
    CalcContext* series = nullptr;        // the pane's bars; must outlive the window
    std::vector<std::int32_t> dates;      // the date of each bar
    HostUiService* ui = nullptr;          // the font's character set, face and size base
    std::string title;                    // GBK, the top-level window's caption
    bool light = false;
    int dpi = 96;
    BarView view;                         // the opening view
  };

  // How the top-level window appears.
  enum class Frame {
    kCaptured,  // borderless at the screen's top left, for pictures of the pane
    kNormal,    // a normal window with caption and sizing border
  };

  // The pane's size a window opens with at `dpi` when none is asked for,
  // with the font of `ui` (null: the resolution's own): DefaultPaneSize of
  // the minimum for the whole parameter bar.
  static PaneSize DefaultSize(HostUiService* ui, int dpi);

  explicit ChartWindow(Setup setup);
  // Releases the layer, then destroys the windows and the GDI objects.
  ~ChartWindow();
  ChartWindow(const ChartWindow&) = delete;
  ChartWindow& operator=(const ChartWindow&) = delete;

  // Creates the windows with a pane of `width` x `height`, asks the
  // indicator for a layer and lays it out, then shows the windows. False
  // with a GBK `error` when a window cannot be made or the indicator gives
  // no layer.
  bool Open(int width, int height, Frame frame, std::string& error);

  HWND frame() const { return frame_; }
  HWND pane() const { return pane_; }
  const PaneLayout& layout() const { return layout_; }
  const BarView& view() const { return view_; }
  const PaneScheme& scheme() const { return scheme_; }
  int dpi() const { return setup_.dpi; }

  // Shows `view` (the range and the current bar) and repaints.
  void SetView(const BarView& view);

  // The mouse at (x, y) of the pane, as the system reports a move there.
  void MouseMove(int x, int y);
  // A left click at (x, y) of the pane: the move there, the press, the release.
  void Click(int x, int y);

  // The pane's client area as the screen shows it now, the layer's child
  // windows and any window above it (the help balloon) included. False when
  // the screen cannot be read.
  bool Capture(RgbImage& image) const;

 private:
  friend class RefPaneWindow;
  friend class RefBarMapper;
  struct Procedures;

  // The frame's and the pane's messages (WindowProcedureOf hands them on).
  LRESULT FrameMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT PaneMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Lays the pane out for its client size and the scale the layer's value
  // range needs, and tells the layer.
  void Relayout();
  // The scale column's width for the layer's value range now.
  int NeededScaleWidth() const;
  // The frame's outer size for the pane's minimum.
  SIZE MinimumFrameSize() const;
  // WM_WINDOWPOSCHANGING of the frame; true when it is handled here.
  bool KeepsSizeBelowMinimum(WINDOWPOS& position);
  // Asks for the minimum again where the frame is below it.
  void RestoreMinimumSize();
  void Paint();
  // Paints the pane's parts into `dc` (the off-screen bitmap) for `update`.
  void PaintParts(HDC dc, const RECT& update);
  void PaintDates(HDC dc);
  void FillArea(HDC dc, int left, int top, int right, int bottom) const;
  // Handles a navigation key; false for other keys.
  bool OnKey(WPARAM key);
  void OnWheel(int delta);
  // The width of the layer's parameter bar in this pane, to its button's
  // right edge: the pane never gets narrower than that and its scale.
  int ParamBarWidth() const;
  // Copies the axis from view_ and refreshes the caption.
  void UpdateAxis();
  void UpdateCaption();

  Setup setup_;
  const PaneScheme& scheme_;
  ScopedFont font_;
  ScopedBrush background_;
  HWND frame_ = nullptr;
  HWND pane_ = nullptr;
  bool normalFrame_ = false;
  PaneLayout layout_{};
  BarView view_;
  int wheelRest_ = 0;  // wheel movement below one notch, kept for the next message
  int scaleWidth_;     // the value-scale column's width now
  bool trackingLeave_ = false;  // the system tells the pane when the mouse leaves
  int lastMouseX_ = 0;
  SIZE forcedSize_{};  // the last frame size below the minimum that was given
  int forcedRepeats_ = 0;  // how often that size came back after asking for the minimum

  RefPaneStyle style_;
  RefPaneChart chart_;
  RefPaneWindow window_{*this};
  RefBarMapper mapper_{*this};
  PaneAxis axis_{};
  PaneContext context_{};
  ChartLayer* layer_ = nullptr;
};

// Runs the messages of this thread for `milliseconds`, so that windows
// finish painting and the screen shows the result.
void PumpMessages(int milliseconds);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_PANE_PANE_HOST_WIN32_H_
