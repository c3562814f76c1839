// The help balloon as a real window (under wine with an X display): its
// region, its hiding rules, its one window, its texts, its paint and its
// GDI objects.
#include "helpview/help_view.h"

#include <gtest/gtest.h>

#include "plugin/module_globals.h"
#include "testing/fake_host.h"
#include "testing/gdi_canvas_win32.h"

#include <windows.h>

#include <string>

namespace qm {
namespace {

using testing::LiveGdiObjects;

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

RECT DesktopRect() {
  RECT r{};
  GetWindowRect(GetDesktopWindow(), &r);
  return r;
}

// Sends a mouse message at client point (x, y) of `hwnd`.
void SendMouse(HWND hwnd, UINT message, int x, int y) {
  SendMessageA(hwnd, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
               MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

BOOL CALLBACK CountHelpViews(HWND hwnd, LPARAM count) {
  char name[32] = {};
  GetWindowTextA(hwnd, name, sizeof(name));
  if (std::string(name) == "HelpView") ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// The pop-up windows named "HelpView" of this thread.
int HelpViewWindows() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), &CountHelpViews, reinterpret_cast<LPARAM>(&count));
  return count;
}

const char kTitle[] = "初始平均股价";
const char kBody[] = "第一段说明文字ENDING第二段ENDING";

class HelpViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.texts[1] = kTitle;
    ui.texts[2] = kBody;
    Module().instance = GetModuleHandleA(nullptr);
    owner = CreateWindowExA(0, "STATIC", "pane", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    if (owner != nullptr) DestroyWindow(owner);
    PumpMessages();
  }

  // The parameter bar's sequence for one help click at screen point (x, y).
  static void Open(CHelpView& view, HWND ownerWindow, int x, int y) {
    ASSERT_TRUE(view.Create(ownerWindow));
    view.SetTexts(1, 2);
    view.SetBackColor(kHelpDarkBack);
    view.SetBorderColor(kHelpDarkBack);
    view.SetForeColor(kHelpDarkFore);
    view.SetAnchor(x, y);
    view.ShowBalloon();
    UpdateWindow(static_cast<HWND>(view.window()));
    PumpMessages();
  }

  testing::CallLog log;
  testing::FakeUiService ui{&log};
  HWND owner = nullptr;
};

TEST_F(HelpViewWindow, RegionHoldsBodyAndTailTipButNotCorners) {
  const RECT desktop = DesktopRect();
  const int w4 = (desktop.right - desktop.left) / 4;
  const int h4 = (desktop.bottom - desktop.top) / 4;
  // Per quadrant: the anchor, and the step from the tip into the tail.
  struct Case { int quadrant; POINT anchor; POINT inward; bool tailOnTop; };
  const Case cases[] = {
      {0, {3 * w4, h4}, {-1, 3}, true},
      {1, {w4, h4}, {1, 3}, true},
      {2, {3 * w4, 3 * h4}, {-1, -3}, false},
      {3, {w4, 3 * h4}, {1, -3}, false},
  };
  CHelpView view(&ui);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quadrant);
    Open(view, owner, c.anchor.x, c.anchor.y);
    const HWND hwnd = static_cast<HWND>(view.window());
    RECT window{};
    GetWindowRect(hwnd, &window);
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;
    const int t = w / 3;
    const POINT tips[] = {{2 * t + 20, 1}, {t - 20, 1}, {2 * t + 20, h - 2}, {t - 20, h - 2}};
    const POINT tip = tips[c.quadrant];
    // The tip touches the anchor.
    EXPECT_EQ(window.left + tip.x, c.anchor.x);
    EXPECT_EQ(window.top + tip.y, c.anchor.y);

    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(hwnd, region), ERROR);
    EXPECT_TRUE(PtInRegion(region, tip.x + c.inward.x, tip.y + c.inward.y));
    const int bodyTop = c.tailOnTop ? 20 : 0;
    const int bodyBottom = c.tailOnTop ? h : h - 20;
    EXPECT_TRUE(PtInRegion(region, w / 2, (bodyTop + bodyBottom) / 2));
    EXPECT_TRUE(PtInRegion(region, 8, (bodyTop + bodyBottom) / 2));
    const POINT corners[] = {{0, bodyTop}, {w - 1, bodyTop}, {0, bodyBottom - 1}, {w - 1, bodyBottom - 1}};
    for (const POINT& corner : corners) {
      EXPECT_FALSE(PtInRegion(region, corner.x, corner.y)) << corner.x << "," << corner.y;
    }
    // Beside the tail, outside the body: not part of the window.
    EXPECT_FALSE(PtInRegion(region, w / 6, c.tailOnTop ? 5 : h - 5));
    DeleteObject(region);

    // The client area leaves the border and, on the tail's side, the tail.
    POINT clientOrigin{0, 0};
    ClientToScreen(hwnd, &clientOrigin);
    EXPECT_EQ(clientOrigin.x - window.left, 8);
    EXPECT_EQ(clientOrigin.y - window.top, c.tailOnTop ? 28 : 8);
    view.HideBalloon();
  }
}

TEST_F(HelpViewWindow, ClampedAtTheLeftEdgeTheTipStillPointsAtTheAnchor) {
  CHelpView view(&ui);
  Open(view, owner, 10, 100);
  RECT window{};
  GetWindowRect(static_cast<HWND>(view.window()), &window);
  EXPECT_EQ(window.left, 0);
  const int t = (window.right - window.left) / 3;
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(static_cast<HWND>(view.window()), region), ERROR);
  // The tip moved from t - 20 to the anchor's x, its base (t - 20 to t)
  // stayed: a quarter of the way from the tip to the base's middle lies in
  // the tail, the old tip does not.
  const int baseMiddle = t - 10;
  EXPECT_TRUE(PtInRegion(region, 10 + (baseMiddle - 10) / 4, 1 + 20 / 4));
  EXPECT_TRUE(PtInRegion(region, baseMiddle, 20));
  EXPECT_FALSE(PtInRegion(region, t - 20 + 1, 4));
  DeleteObject(region);
}

TEST_F(HelpViewWindow, MouseOutsideHoverRectHides) {
  CHelpView view(&ui);
  Open(view, owner, 100, 100);  // upper left: tail on top
  const HWND hwnd = static_cast<HWND>(view.window());
  RECT client{};
  GetClientRect(hwnd, &client);
  const int cw = client.right;
  const int ch = client.bottom;
  EXPECT_EQ(view.hoverRect(), (balloon::Rect{-15, -40, cw + 15, ch + 20}));
  EXPECT_EQ(view.clickRect(), (balloon::Rect{-8, -10, cw + 8, ch + 6}));

  struct Case { UINT message; int x; int y; bool stays; };
  const Case cases[] = {
      {WM_MOUSEMOVE, cw / 2, ch / 2, true},
      {WM_MOUSEMOVE, -15, -40, true},  // over the tail, toward the icon
      {WM_MOUSEMOVE, cw + 14, ch + 19, true},
      {WM_MOUSEMOVE, -16, 0, false},
      {WM_MOUSEMOVE, 0, -41, false},
      {WM_MOUSEMOVE, cw + 15, 0, false},
      {WM_MOUSEMOVE, 0, ch + 20, false},
      {WM_LBUTTONDOWN, -8, -10, true},
      {WM_LBUTTONDOWN, cw + 7, ch + 5, true},
      {WM_LBUTTONDOWN, -9, 0, false},
      {WM_LBUTTONDOWN, 0, ch + 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.message << " at " << c.x << "," << c.y);
    view.ShowBalloon();
    ASSERT_TRUE(view.IsShown());
    ASSERT_EQ(GetCapture(), hwnd);
    SendMouse(hwnd, c.message, c.x, c.y);
    EXPECT_EQ(view.IsShown(), c.stays);
    EXPECT_EQ(GetCapture() == hwnd, c.stays);
  }
}

TEST_F(HelpViewWindow, RealPointerLeavingHides) {
  // As in the host, where the user just clicked the pane: the pane's
  // thread is the foreground one, so the input system delivers the pointer
  // to the window holding the capture there.
  ShowWindow(owner, SW_SHOW);
  SetForegroundWindow(owner);
  PumpMessages();
  ASSERT_EQ(GetForegroundWindow(), owner);
  CHelpView view(&ui);
  SetCursorPos(100, 100);
  PumpMessages();
  Open(view, owner, 100, 100);  // the pointer rests on the anchor, over the tail
  for (int i = 0; i < 20; ++i) {
    PumpMessages();
    Sleep(10);
  }
  ASSERT_TRUE(view.IsShown());
  // A pointer move as the input system delivers it, far from the balloon.
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dx = 60000;  // absolute, 0 to 65535 across the screen
  move.mi.dy = 60000;
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  ASSERT_EQ(SendInput(1, &move, sizeof(move)), 1u);
  for (int i = 0; i < 100 && view.IsShown(); ++i) {
    PumpMessages();
    Sleep(10);
  }
  EXPECT_FALSE(view.IsShown());
}

TEST_F(HelpViewWindow, LosingTheCaptureHides) {
  CHelpView view(&ui);
  Open(view, owner, 100, 100);
  ASSERT_TRUE(view.IsShown());
  SetCapture(owner);
  PumpMessages();
  EXPECT_FALSE(view.IsShown());
  ReleaseCapture();
  // Showing again while already shown keeps the capture and stays open.
  view.ShowBalloon();
  view.ShowBalloon();
  EXPECT_TRUE(view.IsShown());
  EXPECT_EQ(GetCapture(), static_cast<HWND>(view.window()));
}

TEST_F(HelpViewWindow, OpeningTwiceMakesOneWindow) {
  CHelpView view(&ui);
  EXPECT_EQ(HelpViewWindows(), 0);
  Open(view, owner, 100, 100);
  const HWND first = static_cast<HWND>(view.window());
  SendMouse(first, WM_LBUTTONDOWN, -100, -100);  // click outside: hidden
  ASSERT_FALSE(view.IsShown());
  Open(view, owner, 120, 110);
  EXPECT_EQ(static_cast<HWND>(view.window()), first);
  EXPECT_TRUE(view.IsShown());
  EXPECT_EQ(HelpViewWindows(), 1);
  EXPECT_EQ(GetWindow(first, GW_OWNER), owner);
  EXPECT_EQ(GetWindowLongA(first, GWL_STYLE) & (WS_POPUP | WS_CHILD | WS_CAPTION | WS_BORDER),
            static_cast<LONG>(WS_POPUP));
  // The texts were loaded once.
  EXPECT_EQ(log.Count("LoadText(1)"), 1);
  EXPECT_EQ(log.Count("LoadText(2)"), 1);
}

TEST_F(HelpViewWindow, SetTextsReloadsOnlyWhatChanged) {
  CHelpView view(&ui);
  ui.texts[3] = "另一段ENDING";
  struct Step { int titleId; int textId; int result; const char* loads; };
  const Step steps[] = {
      {1, 2, 0, "LoadText(1) LoadText(2)"},
      {1, 2, 1, ""},
      {1, 3, 0, "LoadText(3)"},
      {4, 3, 0, "LoadText(4)"},  // resource 4 is empty
      {4, 2, 0, "LoadText(4) LoadText(2)"},  // an empty title is loaded again
  };
  for (const Step& s : steps) {
    log.Clear();
    EXPECT_EQ(view.SetTexts(s.titleId, s.textId), s.result) << s.titleId << "," << s.textId;
    std::string loads;
    for (const std::string& call : log.Calls()) loads += (loads.empty() ? "" : " ") + call;
    EXPECT_EQ(loads, s.loads) << s.titleId << "," << s.textId;
  }
  EXPECT_EQ(view.title(), "");
  EXPECT_EQ(view.text(), kBody);

  // A text longer than the buffer arrives cut to 16383 bytes.
  ui.texts[5] = std::string(20000, 'a');
  view.SetTexts(5, 5);
  EXPECT_EQ(view.title().size(), 16383u);
  EXPECT_EQ(view.text().size(), 16383u);
}

TEST_F(HelpViewWindow, BodyAndTitleSizes) {
  CHelpView view(&ui);
  ASSERT_TRUE(view.Create(owner));
  EXPECT_EQ(view.DrawTitle(nullptr, false), (balloon::Size{0, 0}));
  EXPECT_EQ(view.DrawBody(nullptr, 0, false), (balloon::Size{0, 0}));

  HDC dc = GetDC(static_cast<HWND>(view.window()));
  HGDIOBJ fontBefore = GetCurrentObject(dc, OBJ_FONT);
  ui.texts[7] = "ENDING说明ENDING";
  ui.texts[8] = "初始平均股价";  // no marker: no lines
  ui.texts[9] = "abENDING" + std::string(60, 'x') + "ENDING";

  view.SetTexts(1, 7);
  EXPECT_EQ(view.DrawBody(dc, 0, false), (balloon::Size{0, 5}));
  view.SetTexts(1, 8);
  const balloon::Size noLines = view.DrawBody(dc, 0, false);
  EXPECT_EQ(noLines.height, 5);
  EXPECT_GT(noLines.width, 0);
  view.SetTexts(1, 9);
  const balloon::Size threeLines = view.DrawBody(dc, 0, false);
  EXPECT_EQ(threeLines.width, noLines.width);
  EXPECT_GT(threeLines.height, 5);
  EXPECT_EQ((threeLines.height - 5) % 3, 0);

  const balloon::Size title = view.DrawTitle(dc, false);
  EXPECT_GT(title.width, 0);
  // Size base 96: fonts 12 pixels per character, plus the separator's 10.
  EXPECT_GE(title.height, 12 + 10);
  EXPECT_LT(title.height, 24 + 10);
  // Measuring put every selection back.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), fontBefore);
  ReleaseDC(static_cast<HWND>(view.window()), dc);
}

TEST_F(HelpViewWindow, FontsFollowTheHostsSizeBase) {
  ui.fontSizeBase = 192;  // 24 pixels
  CHelpView large(&ui);
  ASSERT_TRUE(large.Create(owner));
  large.SetTexts(1, 2);
  HDC dc = GetDC(static_cast<HWND>(large.window()));
  const balloon::Size title = large.DrawTitle(dc, false);
  ReleaseDC(static_cast<HWND>(large.window()), dc);
  EXPECT_GE(title.height, 24 + 10);
  EXPECT_LT(title.height, 48 + 10);
}

TEST_F(HelpViewWindow, EmptyTextsKeepTheMinimumWidth) {
  ui.texts.clear();
  CHelpView view(&ui);
  Open(view, owner, 100, 100);
  RECT window{};
  GetWindowRect(static_cast<HWND>(view.window()), &window);
  EXPECT_GE(window.right - window.left, 96);
}

TEST_F(HelpViewWindow, PaintsBackgroundBorderHighlightAndSeparator) {
  const ColorRef back = MakeColorRef(222, 222, 222);
  const ColorRef border = MakeColorRef(200, 0, 0);
  const ColorRef fore = MakeColorRef(0, 0, 0);
  CHelpView view(&ui);
  ASSERT_TRUE(view.Create(owner));
  view.SetTexts(1, 2);
  view.SetBackColor(back);
  view.SetBorderColor(border);
  view.SetForeColor(fore);
  view.SetAnchor(100, 100);  // tail on top
  view.ShowBalloon();
  const HWND hwnd = static_cast<HWND>(view.window());
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  PumpMessages();

  RECT window{};
  GetWindowRect(hwnd, &window);
  const int h = window.bottom - window.top;
  const int mid = (20 + h) / 2;
  HDC dc = GetWindowDC(hwnd);
  EXPECT_EQ(GetPixel(dc, 0, mid), border);                        // the outline
  EXPECT_EQ(GetPixel(dc, 1, mid), balloon::LightShade(back));     // its highlight inside
  EXPECT_EQ(GetPixel(dc, 4, mid), back);                          // non-client fill
  // The separator runs across the client area below the title.
  HDC client = GetDC(hwnd);
  const int separatorY = view.DrawTitle(client, false).height;
  ReleaseDC(hwnd, client);
  EXPECT_EQ(GetPixel(dc, 8 + 2, 28 + separatorY), fore);
  EXPECT_EQ(GetPixel(dc, 8 + 2, 28 + separatorY + 2), back);
  ReleaseDC(hwnd, dc);
}

TEST_F(HelpViewWindow, DestroyedOwnerTakesTheWindow) {
  CHelpView view(&ui);
  Open(view, owner, 100, 100);
  DestroyWindow(owner);
  owner = nullptr;
  EXPECT_EQ(view.window(), nullptr);
  EXPECT_FALSE(view.IsShown());
  view.ShowBalloon();  // does nothing without a window
  view.HideBalloon();
  EXPECT_EQ(HelpViewWindows(), 0);
}

TEST_F(HelpViewWindow, EveryGdiObjectIsFreed) {
  // The first window of the process makes the system's own cached objects;
  // count from the second.
  {
    CHelpView warmUp(&ui);
    Open(warmUp, owner, 100, 100);
  }
  PumpMessages();
  const int before = LiveGdiObjects();
  {
    CHelpView view(&ui);
    EXPECT_GE(LiveGdiObjects(), before + 2);  // the two fonts
    const RECT desktop = DesktopRect();
    const POINT anchors[] = {{100, 100}, {desktop.right - 100, desktop.bottom - 100}, {10, 10}};
    for (const POINT& a : anchors) {
      Open(view, owner, a.x, a.y);
      RedrawWindow(static_cast<HWND>(view.window()), nullptr, nullptr,
                   RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      SendMouse(static_cast<HWND>(view.window()), WM_MOUSEMOVE, -1000, -1000);
      PumpMessages();
    }
    EXPECT_GT(LiveGdiObjects(), before);
  }
  PumpMessages();
  EXPECT_EQ(LiveGdiObjects(), before);
}

}  // namespace
}  // namespace qm
