// Folder helpview/ (library qm_helpview): the help balloon, its portable
// layout (balloon_layout.h) and its window. Uses plugin/ (the module's
// instance handle), interface/ and platform/.
//
// CHelpView: the help balloon of the average-price parameter bar.
//
// A pop-up window (window name "HelpView") shaped as a rounded body with a
// triangular tail: a one-line title, a separator and indented paragraphs,
// with the tail pointing at a screen point (the centre of the help icon).
// The parameter bar makes one CHelpView the first time its help icon is
// clicked and reuses it for every later click:
//
//   view.Create(paneHwnd);                 // once; later calls do nothing
//   view.SetTexts(1, 2);                   // string table entries 1 and 2
//   view.SetBackColor(dark ? kHelpDarkBack : kHelpLightBack);   // and
//   view.SetBorderColor(...); view.SetForeColor(...);           // the rest
//   view.SetAnchor(iconCentreX, iconCentreY);   // screen coordinates
//   view.ShowBalloon();
//
// While shown the balloon holds the mouse capture and hides itself when the
// mouse moves outside its hover rectangle, a left click lands outside its
// click rectangle, or the capture goes to another window. The parameter bar
// owns the object; its destruction destroys the window. Fonts come from the
// host's HostUiService (the one it is made with) at construction, texts from the
// library's string table through HostUiService::LoadText.
//
// Windows build only (help_view_win32.cpp); user-interface thread only. The
// geometry it draws lives in balloon_layout.h and is portable.
#ifndef QUILLMARK_HELPVIEW_HELP_VIEW_H_
#define QUILLMARK_HELPVIEW_HELP_VIEW_H_

#include <cstdint>
#include <string>

#include <windows.h>

#include "helpview/balloon_layout.h"
#include "interface/host_app.h"
#include "interface/host_types.h"
#include "platform/gdi_scoped_win32.h"

namespace qm {

// Colours are the system's COLORREF values, 0x00BBGGRR.
using ColorRef = std::uint32_t;
constexpr ColorRef MakeColorRef(int r, int g, int b) {
  return static_cast<ColorRef>(r & 0xFF) | (static_cast<ColorRef>(g & 0xFF) << 8) |
         (static_cast<ColorRef>(b & 0xFF) << 16);
}

// The balloon's colours for the host's dark and light schemes: background
// and border share one colour, the text has the other.
constexpr ColorRef kHelpDarkBack = MakeColorRef(40, 39, 105);     // 0x692728
constexpr ColorRef kHelpDarkFore = MakeColorRef(255, 255, 255);
constexpr ColorRef kHelpLightBack = MakeColorRef(222, 222, 222);  // 0xDEDEDE
constexpr ColorRef kHelpLightFore = MakeColorRef(0, 0, 0);

class CHelpView {
 public:
  // Creates the two fonts from `ui` (none when it is null), which also loads
  // the texts and must outlive the view; no window yet.
  explicit CHelpView(HostUiService* ui);
  // Destroys the window if it exists; the owners then delete the fonts and
  // the region.
  ~CHelpView();

  CHelpView(const CHelpView&) = delete;
  CHelpView& operator=(const CHelpView&) = delete;

  // Creates the hidden pop-up window "HelpView" owned by `owner` (the pane's
  // window); returns true when the window exists afterwards. A second call
  // keeps the existing window and returns true, so there is one window
  // however often the balloon is opened.
  bool Create(WindowHandle owner);

  // The balloon's window (HWND), or null before Create.
  WindowHandle window() const { return hwnd_; }

  // Loads the title (resource `titleId`) and body (`textId`) of the module's
  // string table; returns 1 when both ids equal the loaded ones (nothing
  // reloaded), else 0.
  int SetTexts(int titleId, int textId);

  // Store a colour for the next paint; nothing is repainted.
  void SetBackColor(ColorRef color) { backColor_ = color; }
  void SetBorderColor(ColorRef color) { borderColor_ = color; }
  void SetForeColor(ColorRef color) { foreColor_ = color; }

  // Stores the screen point the tail points at; when the window exists, lays
  // it out (size, shape, place) at once.
  void SetAnchor(int x, int y);

  // Lays the balloon out at its anchor, shows it without activating it and
  // captures the mouse. Does nothing before Create.
  void ShowBalloon();

  // Releases the mouse capture (if held), then hides the window.
  void HideBalloon();

  // True while the window exists and is visible.
  bool IsShown() const;

  // Measures (draw false) or draws the title and its separator into `dc`;
  // returns (title width, title height + 10); (0, 0) for a null `dc`.
  balloon::Size DrawTitle(DeviceContext dc, bool draw);

  // Measures or draws the paragraphs of the body starting `top` pixels below
  // the client top; returns (line width, lines x line height + 5), or (0, 5)
  // for a body without paragraphs; (0, 0) for a null `dc`.
  balloon::Size DrawBody(DeviceContext dc, int top, bool draw);

  // The balloon's hover and click rectangles in client coordinates, as set by
  // the last ShowBalloon (empty before).
  balloon::Rect hoverRect() const { return hoverRect_; }
  balloon::Rect clickRect() const { return clickRect_; }

  // The loaded texts (GBK bytes).
  const std::string& title() const { return title_; }
  const std::string& text() const { return text_; }

 private:
  // Handles one message of the window `hwnd` (WindowProcedureOf hands every
  // message on, from WM_NCCREATE to WM_NCDESTROY); the result is the window
  // procedure's.
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Sizes, shapes and places the window at the anchor; needs the window.
  void UpdateLayout();
  // The title and body blocks together, measured in `dc`.
  balloon::Size MeasureContent(DeviceContext dc);
  // The window size for the current texts and fonts.
  balloon::Size GetBalloonSize();
  // The anchor's quadrant of the desktop window.
  int GetQuadrant() const;
  void OnPaint();
  void OnEraseBackground(DeviceContext dc);
  std::intptr_t OnNcCalcSize(bool validRects, void* params);
  void OnNcPaint();

  WindowHandle hwnd_ = nullptr;
  ScopedRegion balloonRegion_;  // copy of the outline, window coordinates
  ColorRef backColor_ = kHelpDarkBack;
  ColorRef borderColor_ = kHelpDarkBack;
  ColorRef foreColor_ = kHelpDarkFore;
  int anchorX_ = 0;
  int anchorY_ = 0;
  HostUiService* ui_;
  ScopedFont titleFont_;
  ScopedFont bodyFont_;
  int titleId_ = 0;
  int textId_ = 0;
  std::string title_;
  std::string text_;
  balloon::Rect hoverRect_{};
  balloon::Rect clickRect_{};
  int lineBytes_ = balloon::kLineBytes;
};

}  // namespace qm

#endif  // QUILLMARK_HELPVIEW_HELP_VIEW_H_
