// The average-price layer in a real window (under wine with an X display),
// driven as the host drives it: through the plug-in's filed indicator and
// the ChartLayer slots, with a fake pane around a real pane window. The
// layer paints into a bitmap whose pixels the tests read; its fields are
// real child windows of the pane window.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "avgprice/avg_price_calc.h"
#include "avgprice/avg_price_indicator.h"
#include "avgprice/avg_price_layout.h"
#include "avgprice/param_bar_layout.h"
#include "testing/history_test_files.h"
#include "plugin/avg_price_params.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"
#include "testing/gdi_canvas_win32.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::Canvas;
using testing::FakeCalcContext;
using testing::FakeHost;
using testing::FakePane;
using testing::FakeSecurity;
using testing::HistoryFileBytes;
using testing::LiveGdiObjects;
using testing::TempDir;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGridColor = RGB(0, 0, 200);       // style colour 4
constexpr COLORREF kLineColor = RGB(0, 160, 0);       // style colour 5
constexpr COLORREF kHoverFill = RGB(200, 200, 0);     // style colour 56
constexpr COLORREF kHoverText = RGB(0, 0, 0);         // style colour 57

constexpr int kWidth = 1000;  // room for the bar at 144 dpi
constexpr int kHeight = 420;
const LayerRect kPlot{0, 0, 760, 400};
const LayerRect kScale{760, 0, 860, 400};
const LayerRect kChart{0, 17, 760, 400};  // below the bar at 96 dpi

// Ten trading days; bar 2 is the 6th of May, bar 5 the 9th.
const std::vector<int> kDates = {20130502, 20130503, 20130506, 20130507, 20130508,
                                 20130509, 20130510, 20130513, 20130514, 20130515};

// Bar b sits at column 30 + 60 b.
constexpr int kOrigin = 30;
constexpr int kSpacing = 60;
int BarX(int bar) { return kOrigin + bar * kSpacing; }

// The pixels of colour `color` within `r`.
std::vector<POINT> Find(const Canvas& canvas, COLORREF color, const LayerRect& r) {
  return canvas.Find(color, r.left, r.top, r.right, r.bottom);
}

// The smallest rectangle around `points`.
LayerRect Bounds(const std::vector<POINT>& points) {
  LayerRect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const POINT& p : points) {
    r.left = std::min<int>(r.left, p.x);
    r.top = std::min<int>(r.top, p.y);
    r.right = std::max<int>(r.right, p.x + 1);
    r.bottom = std::max<int>(r.bottom, p.y + 1);
  }
  return r;
}

std::string TextOf(HWND window) {
  char text[64] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

SYSTEMTIME PickerDate(HWND picker) {
  SYSTEMTIME time{};
  SendMessageA(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
  return time;
}

void SetPickerDate(HWND picker, int year, int month, int day) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  ASSERT_NE(SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time)), 0);
}

LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

BOOL CALLBACK FindShownTip(HWND hwnd, LPARAM param) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  if (std::string(name) != TOOLTIPS_CLASSA || !IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(param) = hwnd;
  return FALSE;
}

// The tooltip window this thread shows, or null.
HWND ShownTip() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindShownTip, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The text of the one tool of the tooltip `tip`.
std::string TipText(HWND tip) {
  char text[256] = {};
  TOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  if (!SendMessageA(tip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool))) return "";
  tool.lpszText = text;
  SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
  return text;
}

struct WindowSearch {
  const char* name;
  int count;
};

BOOL CALLBACK CountNamedWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  char text[32] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  if (std::string(text) == search->name) ++search->count;
  return TRUE;
}

// The top-level windows of this thread named `name`.
int WindowsNamed(const char* name) {
  WindowSearch search{name, 0};
  EnumThreadWindows(GetCurrentThreadId(), CountNamedWindow, reinterpret_cast<LPARAM>(&search));
  return search.count;
}

// The client area of the child window `field` as it paints itself.
void PrintClient(HWND field, Canvas& canvas) {
  canvas.Clear();
  SendMessageA(field, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()),
               PRF_CLIENT | PRF_ERASEBKGND);
}

// The screen's pixels in `r` (screen coordinates) copied onto `canvas`.
void ReadScreen(const RECT& r, Canvas& canvas) {
  const HDC screen = GetDC(nullptr);
  BitBlt(canvas.dc(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
}

// The pixels within `r` whose colour is not `background`.
std::vector<POINT> Ink(const Canvas& canvas, const LayerRect& r, COLORREF background) {
  std::vector<POINT> ink;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (canvas.At(x, y) != background) ink.push_back({x, y});
  return ink;
}

// The runs of consecutive rows that hold at least one of `points`.
std::vector<std::pair<int, int>> RowRuns(const std::vector<POINT>& points) {
  std::set<int> rows;
  for (const POINT& p : points) rows.insert(p.y);
  std::vector<std::pair<int, int>> runs;
  for (const int y : rows) {
    if (!runs.empty() && runs.back().second == y) {
      runs.back().second = y + 1;
    } else {
      runs.push_back({y, y + 1});
    }
  }
  return runs;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Presses `key` in `window` as the system delivers it: the key-down message
// and, for keys that make one, its character; with Shift held when `shift`.
void PressKey(HWND window, WPARAM key, bool shift = false) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  SendMessageA(window, WM_KEYDOWN, key, 1);
  const UINT character = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_CHAR);
  if (character != 0) SendMessageA(window, WM_CHAR, character, 1);
  SendMessageA(window, WM_KEYUP, key, 1u | (3u << 30));
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

// A 14 x 14 blue icon, as the host's LoadIconImage would give.
IconHandle MakeIcon(int, int width, int height) {
  const HDC screen = GetDC(nullptr);
  const HBITMAP color = CreateCompatibleBitmap(screen, width, height);
  const std::vector<BYTE> opaque(static_cast<std::size_t>(2 * ((width + 15) / 16) * height), 0);
  const HBITMAP mask = CreateBitmap(width, height, 1, 1, opaque.data());
  const HDC dc = CreateCompatibleDC(screen);
  const HGDIOBJ old = SelectObject(dc, color);
  RECT all{0, 0, width, height};
  const HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, blue);
  SelectObject(dc, old);
  DeleteObject(blue);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  const HICON icon = CreateIconIndirect(&info);
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

class AvgPriceLayerWindow : public ::testing::Test {
 protected:
  // One pane window for all tests: a shown window must be visible for its
  // update region to collect what the layer invalidates, and wine takes a
  // while to take a shown window down again.
  static void SetUpTestSuite() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QmTestPane";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "QmTestPane", "pane", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  static void TearDownTestSuite() {
    DestroyWindow(window_);
    window_ = nullptr;
  }

  void SetUp() override {
    host_.app.dataRoot = dir_.root();
    // Sector 471 holds three stocks on every day of the pane.
    dir_.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat",
                   HistoryFileBytes({1}, {{471, "600000", 20130101, 20131231},
                                          {471, "000001", 20130101, 20131231},
                                          {471, "000002", 20130101, 20131231}}));
    // Prices 10, 20 and 60 (mean 30, median 20); daily changes 1, 2 and 6
    // percent (mean 3, median 2).
    const struct {
      const char* code;
      float price, change;
    } stocks[] = {{"600000", 10, 1}, {"000001", 20, 2}, {"000002", 60, 6}};
    for (const auto& s : stocks) {
      testing::FakeDaySeries& series = host_.AddStock(s.code, kDates);
      series.SetField(kAvgPriceFieldPrice, std::vector<float>(kDates.size(), s.price));
      series.SetField(kAvgPriceFieldChange, std::vector<float>(kDates.size(), s.change));
    }
    host_.ui.iconFactory = MakeIcon;

    plugin_ = static_cast<PluginMain*>(CreatePluginObject(1, kPluginMainId));
    ASSERT_EQ(plugin_->Initialize(&host_.app), 1);
    plugin_->OnStage(kStageChartIndicator);
    ASSERT_EQ(host_.indicators.indicators.size(), 1u);
    indicator_ = host_.indicators.indicators[0].first;

    hwnd_ = window_;
    ASSERT_NE(hwnd_, nullptr);
    ValidateRect(hwnd_, nullptr);
    font_ = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                        "WenQuanYi Micro Hei");

    pane_.window.hwnd = hwnd_;
    pane_.window.fill = [](DeviceContext dc, int left, int top, int right, int bottom) {
      RECT r{left, top, right, bottom};
      FillRect(static_cast<HDC>(dc), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    };
    pane_.style.font = font_;
    pane_.style.colors = {{0, RGB(0, 0, 0)}, {4, kGridColor}, {5, kLineColor},
                          {56, kHoverFill}, {57, kHoverText}};
    pane_.mapper.origin = kOrigin;
    pane_.mapper.spacing = kSpacing;
  }

  void TearDown() override {
    if (layer_ != nullptr) layer_->Release();
    if (indicator_ != nullptr) indicator_->Release();
    if (plugin_ != nullptr) plugin_->Release();
    // The layer took its fields with it: the pane window has no children left.
    EXPECT_EQ(GetWindow(hwnd_, GW_CHILD), nullptr);
    if (font_ != nullptr) DeleteObject(font_);
  }

  CSectorPlugin* plugin() { return static_cast<CSectorPlugin*>(plugin_); }

  // Saves the parameters as the parameter bar of an earlier chart would have.
  void SaveParams(std::int32_t date, float price, float change) {
    plugin()->SetParams(0, date, price, change);
  }

  // A new layer for the pane, laid out over the plot rectangle.
  void CreateLayer() {
    layer_ = indicator_->CreateLayer(&pane_.context, 0, 0);
    ASSERT_NE(layer_, nullptr);
    layer_->Layout(kScale, kPlot);
  }

  void Paint() {
    const LayerRect all{0, 0, kWidth, kHeight};
    layer_->Paint(canvas_.dc(), &all, 0, 0, 0, 0);
  }

  // The value range the layer reports.
  ValueRange Range() {
    ValueRange range;
    EXPECT_EQ(layer_->GetValueRange(&range.low, &range.high, 0), 1);
    return range;
  }

  // A calculation of the pane's series of its own, with `date` and the two
  // coefficients: what the layer must show.
  void Reference(CAvgPriceCalc& calc, std::int32_t date, float price, float change) {
    calc.Calculate(&series_, date, price, change);
  }

  ValueRange RangeOf(const CAvgPriceCalc& calc) {
    RangeFinder finder;
    for (int bar = 0; bar < static_cast<int>(kDates.size()); ++bar) finder.Add(calc.GetAvgPrice(bar));
    return finder.Finish();
  }

  // Checks that the curve of `calc` is drawn from its start bar on, where
  // the value scale puts each value, and that nothing red lies before it.
  void ExpectCurve(const CAvgPriceCalc& calc) {
    const ValueScale scale(kChart, Range());
    const int start = calc.startBar();
    ASSERT_GE(start, 0);
    for (int bar = start; bar + 1 < static_cast<int>(kDates.size()); ++bar) {
      const int y = scale.ValueToY(calc.GetAvgPrice(bar));
      EXPECT_EQ(canvas_.At(BarX(bar), y), kRed) << "bar " << bar << " at row " << y;
    }
    // The line between two bars passes its middle column.
    const int mid = (BarX(start) + BarX(start + 1)) / 2;
    EXPECT_FALSE(Find(canvas_, kRed, {mid, kChart.top, mid + 1, kChart.bottom}).empty());
    EXPECT_TRUE(Find(canvas_, kRed, {0, kChart.top, BarX(start), kChart.bottom}).empty())
        << "red before the start bar";
  }

  // The recalculate button as painted: the bounds of the red frame in the
  // bar's rows (above `barBottom`); the row may reach past the plot.
  LayerRect PaintedButton(int barBottom = kChart.top - 1) {
    return Bounds(Find(canvas_, kRed, {0, 0, kWidth, barBottom}));
  }

  void Click(int x, int y) {
    EXPECT_EQ(layer_->OnMouse(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y), 0), 0);
  }

  // The pixels of `box` on the layer's canvas that differ from `text` drawn
  // there alone with `format`, in the pane's font and `color`, on white: 0
  // when the box shows exactly that text.
  int PixelsUnlike(const LayerRect& box, const std::string& text, UINT format, COLORREF color) {
    Canvas expected{kWidth, kHeight};
    const HGDIOBJ old = SelectObject(expected.dc(), font_);
    SetTextColor(expected.dc(), color);
    SetBkMode(expected.dc(), TRANSPARENT);
    RECT r{box.left, box.top, box.right, box.bottom};
    DrawTextA(expected.dc(), text.data(), static_cast<int>(text.size()), &r, format);
    SelectObject(expected.dc(), old);
    int unlike = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x)
        unlike += canvas_.At(x, y) != expected.At(x, y) ? 1 : 0;
    return unlike;
  }

  // The update rectangle of the pane window, then validates it; empty when
  // nothing is to be repainted.
  LayerRect TakeUpdate() {
    RECT r{};
    if (!GetUpdateRect(hwnd_, &r, FALSE)) r = RECT{};
    ValidateRect(hwnd_, nullptr);
    return {r.left, r.top, r.right, r.bottom};
  }

  TempDir dir_;
  FakeHost host_;
  FakeSecurity sector_{"BK0471"};
  FakeCalcContext series_{&sector_, kDates};
  FakePane pane_{&host_.log, &series_};
  PluginMain* plugin_ = nullptr;
  ChartIndicator* indicator_ = nullptr;
  ChartLayer* layer_ = nullptr;
  static HWND window_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  Canvas canvas_{kWidth, kHeight};
};

HWND AvgPriceLayerWindow::window_ = nullptr;

TEST_F(AvgPriceLayerWindow, LayerIsMadeOnlyForAReadyPane) {
  pane_.view.ready = 0;
  EXPECT_EQ(indicator_->CreateLayer(&pane_.context, 0, 0), nullptr);
  pane_.view.ready = 1;
  CreateLayer();
  EXPECT_EQ(layer_->Query(0), layer_);
  EXPECT_EQ(layer_->Query(kChartLayerId), layer_);
  EXPECT_EQ(layer_->Query(117), nullptr);
  layer_->Reserved6(1, 2);
  layer_->Reserved8(3);
  EXPECT_EQ(layer_->Reserved9(), 0);
  layer_->Reserved10(4);
}

TEST_F(AvgPriceLayerWindow, CurveLiesWhereTheScalePutsTheValues) {
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  CAvgPriceCalc expected(plugin()->core());
  Reference(expected, 20130506, 0.126f, 2.0f);
  ASSERT_EQ(expected.startBar(), 2);
  // 0.874 x mean 30 + 0.126 x median 20, and rising from there.
  EXPECT_NEAR(expected.GetAvgPrice(2), 28.74f, 1e-4f);
  EXPECT_GT(expected.GetAvgPrice(9), expected.GetAvgPrice(2));

  // The range is that of the calculated values, found at construction.
  const ValueRange range = Range();
  EXPECT_FLOAT_EQ(range.high, RangeOf(expected).high);
  EXPECT_FLOAT_EQ(range.low, RangeOf(expected).low);

  Paint();
  ExpectCurve(expected);
  // The solid separator under the bar and three dotted grid rows.
  EXPECT_EQ(canvas_.At(300, 16), kLineColor);
  for (int k = 1; k <= kGridRows; ++k) {
    const int y = GridRowY(kChart, k);
    EXPECT_GT(Find(canvas_, kGridColor, {0, y, kChart.right, y + 1}).size(), 100u) << k;
  }
}

TEST_F(AvgPriceLayerWindow, WithoutSavedParametersTheCurveIsEmpty) {
  CreateLayer();
  // Nothing is calculated, nor a range found, until the first paint.
  EXPECT_EQ(Range().high, 0.0f);
  EXPECT_EQ(Range().low, 0.0f);
  Paint();
  EXPECT_FLOAT_EQ(Range().high, 1.0f);
  EXPECT_FLOAT_EQ(Range().low, -1.0f);
  EXPECT_TRUE(Find(canvas_, kRed, kChart).empty());
  const HWND price = GetDlgItem(hwnd_, kPriceCoefEditId);
  const HWND change = GetDlgItem(hwnd_, kChangeCoefEditId);
  ASSERT_NE(price, nullptr);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(TextOf(price), "0.5");
  EXPECT_EQ(TextOf(change), "0.5");
}

TEST_F(AvgPriceLayerWindow, WithoutParametersTheCurveAreaSaysWhatToDo) {
  CreateLayer();
  Paint();
  // The curve area's note, where and as the note on an initial date is
  // drawn: what to give, and that 重新计算 applies it.
  const LayerRect note = NoteRect(kChart, 96);
  constexpr UINT kNoteFormat = DT_CENTER | DT_SINGLELINE | DT_VCENTER;
  EXPECT_EQ(PixelsUnlike(note, kNoParamsNoteText, kNoteFormat, kGridColor), 0);
  EXPECT_GT(Find(canvas_, kGridColor, note).size(), 20u) << "the note has ink";
  // The empty scale shows the quarters of -1 to 1, though the grid rows of
  // this curve area (383 high) lie off them.
  ASSERT_NE((kChart.bottom - kChart.top) % 4, 0);
  const char* quarters[] = {"0.500", "0.000", "-0.500"};
  for (int k = 1; k <= kGridRows; ++k) {
    SCOPED_TRACE(k);
    ValueRange range = Range();
    range.empty = true;
    const ScaleLabel label = ScaleLabelAt(k, kChart, kScale, range, 96);
    EXPECT_STREQ(label.text, quarters[k - 1]);
    EXPECT_EQ(PixelsUnlike(label.box, quarters[k - 1], DT_RIGHT | DT_SINGLELINE | DT_VCENTER,
                           kGridColor),
              0);
  }

  // Parameters applied with the button: the curve, and neither note nor
  // quarters any more.
  SetPickerDate(GetDlgItem(hwnd_, kDatePickerId), 2013, 5, 6);
  const LayerRect button = PaintedButton();
  Click(button.left, button.top);
  canvas_.Clear();
  Paint();
  EXPECT_FALSE(Find(canvas_, kRed, kChart).empty());
  for (const POINT& p : Ink(canvas_, note, kWhite))
    EXPECT_EQ(canvas_.At(p.x, p.y), kRed) << "note ink at " << p.x << "," << p.y;
  const ScaleLabel middle = ScaleLabelAt(2, kChart, kScale, Range(), 96);
  EXPECT_STRNE(middle.text, "0.000");
  EXPECT_EQ(PixelsUnlike(middle.box, middle.text, DT_RIGHT | DT_SINGLELINE | DT_VCENTER,
                         kGridColor),
            0);
}

TEST_F(AvgPriceLayerWindow, BarAndFieldsAppearWithACurrentBar) {
  SaveParams(20130506, 0.126f, 2.0f);
  pane_.axis.currentBar = -1;
  CreateLayer();
  Paint();
  EXPECT_EQ(GetDlgItem(hwnd_, kDatePickerId), nullptr);
  EXPECT_TRUE(PaintedButton().right <= PaintedButton().left) << "a button without a current bar";
  EXPECT_EQ(host_.log.Count("FillBackground(0,0,760,16)"), 0);

  pane_.axis.currentBar = 9;
  Paint();
  EXPECT_EQ(host_.log.Count("FillBackground(0,0,760,16)"), 1);
  const HWND picker = GetDlgItem(hwnd_, kDatePickerId);
  const HWND price = GetDlgItem(hwnd_, kPriceCoefEditId);
  const HWND change = GetDlgItem(hwnd_, kChangeCoefEditId);
  ASSERT_NE(picker, nullptr);
  ASSERT_NE(price, nullptr);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(TextOf(price), "0.13");
  EXPECT_EQ(TextOf(change), "2.00");
  const SYSTEMTIME date = PickerDate(picker);
  EXPECT_EQ(DateFromCalendar({date.wYear, date.wMonth, date.wDay}), 20130506);

  // The fields sit in the row after their labels; the button follows the
  // change coefficient's field after its gap, 60 wide at 96 dpi.
  RECT field{};
  GetWindowRect(change, &field);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&field), 2);
  EXPECT_EQ(field.right - field.left, 50);
  const LayerRect button = PaintedButton();
  EXPECT_EQ(button.left, field.right + 10);
  EXPECT_EQ(button.right - button.left, 60);
  EXPECT_EQ(button.top, 2);
  EXPECT_EQ(button.bottom, 16);
  EXPECT_EQ(field.top, 2);
  EXPECT_EQ(field.bottom, 16);
}

TEST_F(AvgPriceLayerWindow, BarSizesFollowTheScreenResolution) {
  SaveParams(20130506, 0.126f, 2.0f);
  const struct {
    int dpi, barBottom, picker, edit, button;
  } cases[] = {{96, 16, 100, 50, 60}, {120, 20, 125, 62, 75}, {144, 24, 150, 75, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    host_.app.dpi = c.dpi;
    CreateLayer();
    canvas_.Clear();
    Paint();
    const auto width = [this](int id) {
      RECT r{};
      GetWindowRect(GetDlgItem(hwnd_, id), &r);
      return static_cast<int>(r.right - r.left);
    };
    EXPECT_EQ(width(kDatePickerId), c.picker);
    EXPECT_EQ(width(kPriceCoefEditId), c.edit);
    EXPECT_EQ(width(kChangeCoefEditId), c.edit);
    const LayerRect button = PaintedButton(c.barBottom);
    EXPECT_EQ(button.right - button.left, c.button);
    EXPECT_EQ(button.bottom, c.barBottom);  // the row ends with the bar
    // The separator runs under the bar, the curve area starts below it.
    EXPECT_EQ(canvas_.At(300, c.barBottom), kLineColor);
    layer_->Release();
    layer_ = nullptr;
  }
}

TEST_F(AvgPriceLayerWindow, ButtonAppliesTheEditedFields) {
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  Paint();
  const LayerRect button = PaintedButton();
  ASSERT_GT(button.right, button.left);

  SetWindowTextA(GetDlgItem(hwnd_, kPriceCoefEditId), "0.25");
  SetWindowTextA(GetDlgItem(hwnd_, kChangeCoefEditId), "1e-1");
  SetPickerDate(GetDlgItem(hwnd_, kDatePickerId), 2013, 5, 9);
  TakeUpdate();
  Click(button.left, button.top);  // the left and top edges belong to the button

  AvgPriceParams stored{};
  ASSERT_EQ(plugin()->GetParams(0, &stored.initialDate, &stored.priceMedianCoef,
                                &stored.changeMedianCoef),
            1);
  EXPECT_EQ(stored.initialDate, 20130509);
  EXPECT_EQ(stored.priceMedianCoef, 0.25f);
  EXPECT_EQ(stored.changeMedianCoef, 0.1f);
  EXPECT_EQ(host_.log.Count("GetParamsContext"), 2);  // construction and the click

  // The layer recalculated and asks for the whole layer to be repainted.
  CAvgPriceCalc expected(plugin()->core());
  Reference(expected, 20130509, 0.25f, 0.1f);
  ASSERT_EQ(expected.startBar(), 5);
  EXPECT_FLOAT_EQ(Range().high, RangeOf(expected).high);
  EXPECT_FLOAT_EQ(Range().low, RangeOf(expected).low);
  EXPECT_EQ(TakeUpdate(), kPlot);
  canvas_.Clear();
  Paint();
  ExpectCurve(expected);

  // The right and bottom edges are outside the button.
  SetWindowTextA(GetDlgItem(hwnd_, kPriceCoefEditId), "0.9");
  Click(button.right, button.top);
  Click(button.left, button.bottom);
  ASSERT_EQ(plugin()->GetParams(0, &stored.initialDate, &stored.priceMedianCoef,
                                &stored.changeMedianCoef),
            1);
  EXPECT_EQ(stored.priceMedianCoef, 0.25f);
  EXPECT_EQ(TakeUpdate(), (LayerRect{0, 0, 0, 0}));

  // The plug-in writes what the button stored when it ends.
  layer_->Release();
  layer_ = nullptr;
  plugin_->Release();
  plugin_ = nullptr;
  bool exists = false;
  const std::string bytes = dir_.ReadFile(kAvgPriceParamsFile, &exists);
  ASSERT_TRUE(exists);
  const AvgPriceParamsBytes expectedBytes = EncodeAvgPriceParams({20130509, 0.25f, 0.1f});
  EXPECT_EQ(bytes, std::string(expectedBytes.begin(), expectedBytes.end()));
}

TEST_F(AvgPriceLayerWindow, UneditedFieldsStoreTheRoundedCoefficients) {
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  Paint();
  const LayerRect button = PaintedButton();
  Click(button.right - 1, button.bottom - 1);
  AvgPriceParams stored{};
  ASSERT_EQ(plugin()->GetParams(0, &stored.initialDate, &stored.priceMedianCoef,
                                &stored.changeMedianCoef),
            1);
  EXPECT_EQ(stored.initialDate, 20130506);
  EXPECT_EQ(stored.priceMedianCoef, 0.13f);
  EXPECT_EQ(stored.changeMedianCoef, 2.0f);
}

TEST_F(AvgPriceLayerWindow, HoverLabelFollowsTheMouseAndIsRepaintedOnce) {
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  Paint();
  TakeUpdate();

  layer_->OnMouse(hwnd_, WM_MOUSEMOVE, 0, Point(100, 200), 0);
  const LayerRect label = HoverLabelRect(200, kChart, kScale, 96);
  // The label's rectangle, stretched to the empty one left at the row of
  // the last paint (row 0, where the mouse had not been yet).
  LayerRect first{};
  ASSERT_TRUE(HoverRepaintRect(200, kChart, kScale, {760, 0, 860, 0}, 96, &first));
  EXPECT_EQ(TakeUpdate(), first);
  EXPECT_LE(first.top, label.top);
  EXPECT_EQ(first.bottom, label.bottom);
  Paint();
  EXPECT_EQ(canvas_.At(label.left + 1, label.top + 1), kHoverFill);
  EXPECT_EQ(canvas_.At(label.left + 1, label.top - 1), kWhite);

  // The same row again: nothing to repaint.
  layer_->OnMouse(hwnd_, WM_MOUSEMOVE, 0, Point(300, 200), 0);
  EXPECT_EQ(TakeUpdate(), (LayerRect{0, 0, 0, 0}));

  // Above the curve area the old label is repainted away, once.
  layer_->OnMouse(hwnd_, WM_MOUSEMOVE, 0, Point(100, 5), 0);
  const LayerRect away = TakeUpdate();
  EXPECT_LE(away.top, label.top);
  EXPECT_GE(away.bottom, label.bottom);
  canvas_.Clear();
  Paint();
  EXPECT_TRUE(Find(canvas_, kHoverFill, kScale).empty());
  layer_->OnMouse(hwnd_, WM_MOUSEMOVE, 0, Point(100, 6), 0);
  EXPECT_EQ(TakeUpdate(), (LayerRect{0, 0, 0, 0}));
}

TEST_F(AvgPriceLayerWindow, PaintHandsTheDeviceContextBackUnchanged) {
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  layer_->OnMouse(hwnd_, WM_MOUSEMOVE, 0, Point(100, 200), 0);
  const HDC dc = canvas_.dc();
  const HGDIOBJ font = GetStockObject(ANSI_VAR_FONT);
  const HGDIOBJ pen = GetStockObject(WHITE_PEN);
  const HGDIOBJ brush = GetStockObject(GRAY_BRUSH);
  SelectObject(dc, font);
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkMode(dc, OPAQUE);
  MoveToEx(dc, 7, 9, nullptr);
  Paint();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  POINT position{};
  GetCurrentPositionEx(dc, &position);
  EXPECT_EQ(position.x, 7);
  EXPECT_EQ(position.y, 9);
}

TEST_F(AvgPriceLayerWindow, ObjectCountingSeesEveryGdiObject) {
  // The check below relies on the count; make sure it counts here.
  const int before = LiveGdiObjects();
  const HPEN pen = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
  const HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  EXPECT_EQ(LiveGdiObjects(), before + 2);
  DeleteObject(pen);
  DeleteObject(brush);
  EXPECT_EQ(LiveGdiObjects(), before);
}

TEST_F(AvgPriceLayerWindow, EveryGdiObjectIsFreed) {
  SaveParams(20130506, 0.126f, 2.0f);
  // One whole life of a layer: painted, hovered, recalculated, released.
  const auto life = [this] {
    CreateLayer();
    Paint();
    layer_->OnMouse(hwnd_, WM_MOUSEMOVE, 0, Point(100, 200), 0);
    Paint();
    const LayerRect button = PaintedButton();
    Click(button.left, button.top);
    Paint();
    layer_->Release();
    layer_ = nullptr;
  };
  // With the pane's font for the fields, and with none, when the bar makes
  // its own.
  for (const HFONT paneFont : {font_, static_cast<HFONT>(nullptr)}) {
    SCOPED_TRACE(paneFont == nullptr ? "the bar's own font" : "the pane's font");
    pane_.style.font = paneFont;
    life();  // the system's own first-use objects (classes, caches) come here
    const int before = LiveGdiObjects();
    life();
    EXPECT_EQ(LiveGdiObjects(), before);

    CreateLayer();
    Paint();
    const int painted = LiveGdiObjects();
    for (int i = 0; i < 5; ++i) Paint();
    EXPECT_EQ(LiveGdiObjects(), painted);
    // The bar's font goes with it.
    layer_->Release();
    layer_ = nullptr;
    EXPECT_EQ(LiveGdiObjects(), before);
  }
  pane_.style.font = font_;
}

TEST_F(AvgPriceLayerWindow, HelpIconOpensOneBalloon) {
  host_.ui.texts = {{1, "初始平均股价"}, {2, "初始平均股价"}};
  CreateLayer();
  Paint();
  EXPECT_EQ(WindowsNamed("HelpView"), 0);
  // The icon: at the bar's left edge, one row below the bar's first row.
  const LayerRect icon = HelpIconRect(kPlot.left, 1, kHelpIconSize, 16);
  EXPECT_EQ(canvas_.At(icon.left + 7, icon.top + 7), RGB(0, 0, 255));
  Click(icon.left, icon.top);
  EXPECT_EQ(WindowsNamed("HelpView"), 1);
  const HWND balloon = FindWindowA(nullptr, "HelpView");
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(IsWindowVisible(balloon));
  ShowWindow(balloon, SW_HIDE);
  ReleaseCapture();
  Click(icon.right - 1, icon.bottom - 1);
  EXPECT_EQ(WindowsNamed("HelpView"), 1);
  EXPECT_TRUE(IsWindowVisible(balloon));
  ReleaseCapture();
  layer_->Release();
  layer_ = nullptr;
  EXPECT_EQ(WindowsNamed("HelpView"), 0);
}

// The cell height of `font`.
int CellHeight(HFONT font) {
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(screen, &metrics);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return metrics.tmHeight;
}

TEST_F(AvgPriceLayerWindow, FieldTextIsWholeAndCentredAtEveryResolution) {
  SaveParams(20130506, 0.126f, 2.0f);
  const struct {
    int dpi;
    int paneFont;  // the pane font's character height; 0: the pane gives no font
  } cases[] = {{96, 12}, {120, 12}, {144, 12}, {192, 12}, {96, 20},
               {144, 30}, {96, 0},   {144, 0},  {192, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, pane font " + std::to_string(c.paneFont));
    host_.app.dpi = c.dpi;
    const HFONT paneFont =
        c.paneFont == 0 ? nullptr
                        : CreateFontA(-c.paneFont, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0,
                                      0, 0, 0, "WenQuanYi Micro Hei");
    pane_.style.font = paneFont;
    CreateLayer();
    Paint();
    // The fields' boxes: the bar's row less its first two rows.
    const int box = DpiScaled(kBarHeight, c.dpi) - 3;
    const bool paneFits = paneFont != nullptr && CellHeight(paneFont) <= box;
    for (const int id : {kDatePickerId, kPriceCoefEditId, kChangeCoefEditId}) {
      SCOPED_TRACE(id);
      const HWND field = GetDlgItem(hwnd_, id);
      ASSERT_NE(field, nullptr);
      // The pane's font where it fits, else one sized from the box.
      const auto font = reinterpret_cast<HFONT>(SendMessageA(field, WM_GETFONT, 0, 0));
      if (paneFits) {
        EXPECT_EQ(font, paneFont);
      } else {
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font, paneFont);
        // The font mapper gives the nearest cell that is not taller.
        EXPECT_LE(CellHeight(font), FieldFontCellHeight(box));
        EXPECT_GE(CellHeight(font), box - 4);
      }
      RECT client{};
      GetClientRect(field, &client);
      Canvas shot{client.right, client.bottom};
      PrintClient(field, shot);
      // The picker's drop-down button on the right is not text.
      const int right = id == kDatePickerId
                            ? client.right - GetSystemMetrics(SM_CXVSCROLL) - 2
                            : client.right;
      const COLORREF background = shot.At(right - 1, client.bottom - 1);
      const LayerRect text = Bounds(Ink(shot, {0, 0, right, client.bottom}, background));
      ASSERT_LT(text.top, text.bottom) << "no text";
      // A pixel free above and below, and the text's middle near the field's
      // middle (both doubled here); the field itself centred in its box.
      EXPECT_GE(text.top, 1);
      EXPECT_LE(text.bottom, client.bottom - 1);
      EXPECT_LE(std::abs(text.top + text.bottom - client.bottom), client.bottom / 2)
          << "text rows " << text.top << " to " << text.bottom << " of " << client.bottom;
      RECT placed{};
      GetWindowRect(field, &placed);
      MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&placed), 2);
      const int boxTop = 2;  // the icon's top: the bar's third row
      EXPECT_LE(std::abs((placed.top - boxTop) - (boxTop + box - placed.bottom)), 1);
    }
    layer_->Release();
    layer_ = nullptr;
    pane_.style.font = font_;
    if (paneFont != nullptr) DeleteObject(paneFont);
  }
}

TEST_F(AvgPriceLayerWindow, ScaleLabelsNeverOverlapInAShortPane) {
  SaveParams(20130506, 0.126f, 2.0f);
  const struct {
    int dpi, plotHeight;
    std::size_t labels;
  } cases[] = {
      {96, 400, 3},   // the curve area 383 high
      {120, 43, 1},   // 22 high: only the middle one
      {96, 50, 1},    // 33 high
      {96, 35, 1},    // 18 high, the lowest that does not collapse
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plotHeight);
    host_.app.dpi = c.dpi;
    CreateLayer();
    const LayerRect plot{0, 0, 760, c.plotHeight};
    const LayerRect scale{760, 0, 860, c.plotHeight};
    layer_->Layout(scale, plot);
    canvas_.Clear();
    Paint();
    const LayerLayout layout = LayOutLayer(plot, c.dpi);
    ASSERT_EQ(layout.collapsed, 0);
    // The labels' text: whatever is not the scale's white background beside
    // the curve area (the parameter bar may run on past the plot above it).
    const LayerRect column{scale.left, layout.chart.top, scale.right, layout.chart.bottom};
    const std::vector<std::pair<int, int>> lines = RowRuns(Ink(canvas_, column, kWhite));
    EXPECT_EQ(lines.size(), c.labels);
    // Each line of text lies within the box of one label drawn.
    const auto shown = ShownScaleLabels(layout.chart, scale, c.dpi);
    for (const auto& line : lines) {
      int boxes = 0;
      for (int k = 1; k <= kGridRows; ++k) {
        const LayerRect box = ScaleLabelAt(k, layout.chart, scale, Range(), c.dpi).box;
        if (shown[k - 1] && box.top <= line.first && line.second <= box.bottom) ++boxes;
      }
      EXPECT_EQ(boxes, 1) << "text rows " << line.first << " to " << line.second;
    }
    layer_->Release();
    layer_ = nullptr;
  }
}

TEST_F(AvgPriceLayerWindow, ASingleValuedBarShowsAMark) {
  const struct {
    std::int32_t date;
    int first, last, bar;
  } cases[] = {
      {20130515, 0, 9, 9},  // the last bar is the start bar
      {20130509, 0, 5, 5},  // the start bar ends the view
      {20130509, 5, 5, 5},  // a view of one bar
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    SaveParams(c.date, 0.5f, 0.5f);
    pane_.axis.firstBar = c.first;
    pane_.axis.lastBar = c.last;
    pane_.axis.currentBar = c.last;
    CreateLayer();
    canvas_.Clear();
    Paint();
    const std::vector<POINT> red = Find(canvas_, kRed, kChart);
    ASSERT_FALSE(red.empty());
    const LayerRect mark = Bounds(red);
    // A short stroke through the value's point, one pixel high.
    // A lone value's range is the value widened by 1 each side.
    const ValueRange range = Range();
    const int y = ValueScale(kChart, range).ValueToY((range.high + range.low) / 2);
    EXPECT_LE(mark.left, BarX(c.bar));
    EXPECT_GT(mark.right, BarX(c.bar));
    EXPECT_LE(mark.right - mark.left, 2 * 2 + 1);
    EXPECT_EQ(mark.bottom - mark.top, 1);
    EXPECT_NEAR(mark.top, y, 1);
    layer_->Release();
    layer_ = nullptr;
  }
}

TEST_F(AvgPriceLayerWindow, AnInitialDateOffTheCalendarIsExplained) {
  // The 4th of May 2013 is a Saturday: no bar of the pane.
  SaveParams(20130504, 0.5f, 0.5f);
  CreateLayer();
  Paint();
  const LayerRect note = NoteRect(kChart, 96);
  const auto noteInk = [&] {
    std::vector<POINT> ink;
    for (const POINT& p : Ink(canvas_, note, kWhite))
      if (canvas_.At(p.x, p.y) != kRed) ink.push_back(p);
    return ink;
  };
  ASSERT_TRUE(Find(canvas_, kRed, kChart).empty()) << "no values, no curve";
  const std::vector<POINT> ink = noteInk();
  ASSERT_FALSE(ink.empty());
  // One line of text, in the scale's colour, in the middle of the area.
  EXPECT_FALSE(Find(canvas_, kGridColor, note).empty());
  const LayerRect text = Bounds(ink);
  EXPECT_NEAR((text.left + text.right) / 2, (kChart.left + kChart.right) / 2, 2);
  // It names the next trading day: the line is as wide as that text.
  const auto widthOf = [&](const std::string& line) {
    const HGDIOBJ old = SelectObject(canvas_.dc(), font_);
    SIZE size{};
    GetTextExtentPoint32A(canvas_.dc(), line.data(), static_cast<int>(line.size()), &size);
    SelectObject(canvas_.dc(), old);
    return static_cast<int>(size.cx);
  };
  EXPECT_NEAR(text.right - text.left,
              widthOf("初始平均股价日期 2013-05-04 不是交易日, 下一个交易日是 2013-05-06"), 3);

  // A trading day applied with the button: the curve, and no note.
  const LayerRect button = PaintedButton();
  SetPickerDate(GetDlgItem(hwnd_, kDatePickerId), 2013, 5, 6);
  Click(button.left, button.top);
  canvas_.Clear();
  Paint();
  EXPECT_FALSE(Find(canvas_, kRed, kChart).empty());
  EXPECT_TRUE(noteInk().empty());

  // And a Sunday again (the value shown moved the button), then dates
  // before and after the pane's bars: each note says where the date lies.
  const struct {
    int year, month, day;
    const char* note;
  } off[] = {
      {2013, 5, 12, "初始平均股价日期 2013-05-12 不是交易日, 下一个交易日是 2013-05-13"},
      {1999, 5, 2, "初始平均股价日期 1999-05-02 早于本板块的数据 (始于 2013-05-02)"},
      {2013, 6, 1, "初始平均股价日期 2013-06-01 晚于本板块的数据 (止于 2013-05-15)"},
  };
  for (const auto& o : off) {
    SCOPED_TRACE(o.year * 10000 + o.month * 100 + o.day);
    SetPickerDate(GetDlgItem(hwnd_, kDatePickerId), o.year, o.month, o.day);
    const LayerRect moved = PaintedButton();
    Click(moved.left, moved.top);
    canvas_.Clear();
    Paint();
    EXPECT_TRUE(Find(canvas_, kRed, kChart).empty());
    const std::vector<POINT> drawn = noteInk();
    ASSERT_FALSE(drawn.empty());
    const LayerRect line = Bounds(drawn);
    EXPECT_NEAR(line.right - line.left, widthOf(o.note), 3);
  }
}

TEST_F(AvgPriceLayerWindow, OnlyCoefficientsThatAreNumbersAreApplied) {
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  Paint();
  const HWND price = GetDlgItem(hwnd_, kPriceCoefEditId);
  const HWND change = GetDlgItem(hwnd_, kChangeCoefEditId);
  const LayerRect button = PaintedButton();
  AvgPriceParams applied{20130506, 0.126f, 2.0f};
  const struct {
    const char* price;
    const char* change;
    bool applies;
    float priceValue, changeValue;
  } cases[] = {
      {"abc", "0.5", false, 0, 0},
      {"", "0.5", false, 0, 0},
      {"0.5", "abc", false, 0, 0},
      {"0.5", "", false, 0, 0},
      {"  ", "0.5", false, 0, 0},
      {"0.5", "-2", true, 0.5f, -2.0f},
      {" 1e-1", "+3.", true, 0.1f, 3.0f},
      {"150", "-.25", true, 150.0f, -0.25f},
      {"0.7", "x1", false, 0, 0},
      // Text atof would read only in part is refused too.
      {"0.6abc", "0.5", false, 0, 0},
      {"0.5", "1,5", false, 0, 0},
      {"1e", "0.5", false, 0, 0},
      {"0x10", "0.5", false, 0, 0},
      // So is a number whose float is infinite.
      {"1e40", "0.5", false, 0, 0},
      {"0.5", "-1e39", false, 0, 0},
      // Full-width digits and point (０．７, －２) are read as ASCII.
      {"\xA3\xB0\xA3\xAE\xA3\xB7", "\xA3\xAD\xA3\xB2", true, 0.7f, -2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.price) + " / " + c.change);
    SetWindowTextA(price, c.price);
    SetWindowTextA(change, c.change);
    SetPickerDate(GetDlgItem(hwnd_, kDatePickerId), 2013, 5, 9);
    SetFocus(hwnd_);
    TakeUpdate();
    Click(button.left, button.top);
    if (c.applies) applied = {20130509, c.priceValue, c.changeValue};
    AvgPriceParams stored{};
    ASSERT_EQ(plugin()->GetParams(0, &stored.initialDate, &stored.priceMedianCoef,
                                  &stored.changeMedianCoef),
              1);
    EXPECT_EQ(stored.initialDate, applied.initialDate);
    EXPECT_EQ(stored.priceMedianCoef, applied.priceMedianCoef);
    EXPECT_EQ(stored.changeMedianCoef, applied.changeMedianCoef);
    if (c.applies) {
      EXPECT_EQ(TakeUpdate(), kPlot);
      EXPECT_EQ(ShownTip(), nullptr) << "an applied field has no tip";
    } else {
      // Nothing to repaint; the refused field has the focus, its text
      // selected, and a tip below it says why.
      EXPECT_EQ(TakeUpdate(), (LayerRect{0, 0, 0, 0}));
      float ignored = 0;
      const HWND refused =
          ReadCoefficientField(c.price, &ignored) == CoefficientProblem::kNone ? change : price;
      EXPECT_EQ(GetFocus(), refused);
      DWORD start = 1, end = 0;
      SendMessageA(refused, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthA(refused)));
      const HWND tip = ShownTip();
      ASSERT_NE(tip, nullptr) << "no tip at the refused field";
      EXPECT_EQ(TipText(tip),
                CoefficientTipText(ReadCoefficientField(TextOf(refused), &ignored)));
      RECT field{}, shown{};
      GetWindowRect(refused, &field);
      GetWindowRect(tip, &shown);
      EXPECT_GE(shown.bottom, field.bottom) << "the tip points at the field from below";
      EXPECT_LT(shown.left, (field.left + field.right) / 2);
      EXPECT_GT(shown.right, (field.left + field.right) / 2);
    }
  }
  // The file the plug-in writes at its end holds what was applied last.
  layer_->Release();
  layer_ = nullptr;
  plugin_->Release();
  plugin_ = nullptr;
  bool exists = false;
  const std::string bytes = dir_.ReadFile(kAvgPriceParamsFile, &exists);
  ASSERT_TRUE(exists);
  const AvgPriceParamsBytes expected = EncodeAvgPriceParams(applied);
  EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
}

TEST_F(AvgPriceLayerWindow, KeysInTheFieldsApplyMoveAndLeave) {
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  Paint();
  const HWND picker = GetDlgItem(hwnd_, kDatePickerId);
  const HWND price = GetDlgItem(hwnd_, kPriceCoefEditId);
  const HWND change = GetDlgItem(hwnd_, kChangeCoefEditId);

  // Tab goes round picker, price, change; Shift+Tab the other way.
  const struct {
    HWND from;
    bool shift;
    HWND to;
  } moves[] = {{picker, false, price}, {price, false, change}, {change, false, picker},
               {picker, true, change}, {change, true, price},  {price, true, picker}};
  for (const auto& m : moves) {
    SetFocus(m.from);
    PressKey(m.from, VK_TAB, m.shift);
    EXPECT_EQ(GetFocus(), m.to) << GetDlgCtrlID(m.from) << (m.shift ? " shift+tab" : " tab");
  }
  // The tab selects the edit's text, so typing replaces it.
  SetFocus(picker);
  PressKey(picker, VK_TAB);
  DWORD start = 1, end = 0;
  SendMessageA(price, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 4u);  // "0.13"

  // Enter in any field applies all three, as the button does.
  for (const HWND field : {price, change, picker}) {
    SCOPED_TRACE(GetDlgCtrlID(field));
    SetWindowTextA(price, "0.25");
    SetWindowTextA(change, field == picker ? "0.75" : "1e-1");
    SetPickerDate(picker, 2013, 5, 9);
    SetFocus(field);
    TakeUpdate();
    PressKey(field, VK_RETURN);
    AvgPriceParams stored{};
    plugin()->GetParams(0, &stored.initialDate, &stored.priceMedianCoef, &stored.changeMedianCoef);
    EXPECT_EQ(stored.initialDate, 20130509);
    EXPECT_EQ(stored.priceMedianCoef, 0.25f);
    EXPECT_EQ(stored.changeMedianCoef, field == picker ? 0.75f : 0.1f);
    EXPECT_EQ(TakeUpdate(), kPlot);
    EXPECT_EQ(TextOf(price), "0.25") << "Enter typed nothing";
    SaveParams(20130506, 0.126f, 2.0f);
  }

  // Esc gives the chart its keys back.
  for (const HWND field : {price, change, picker}) {
    SetFocus(field);
    PressKey(field, VK_ESCAPE);
    EXPECT_EQ(GetFocus(), hwnd_) << GetDlgCtrlID(field);
  }

  // A host whose message loop runs dialog navigation on its window still
  // delivers the three keys to the fields.
  const auto dialogKey = [this](HWND field, WPARAM key) {
    MSG message{field, WM_KEYDOWN, key, 1, 0, {}};
    SetFocus(field);
    EXPECT_NE(SendMessageA(field, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&message)) &
                  DLGC_WANTMESSAGE,
              0)
        << key;
    // IsDialogMessage hands a key the field wants on to it.
    EXPECT_TRUE(IsDialogMessageA(hwnd_, &message));
  };
  dialogKey(price, VK_TAB);
  EXPECT_EQ(GetFocus(), change);
  dialogKey(change, VK_ESCAPE);
  EXPECT_EQ(GetFocus(), hwnd_);
  SetWindowTextA(change, "0.3");
  TakeUpdate();
  dialogKey(change, VK_RETURN);
  AvgPriceParams stored{};
  plugin()->GetParams(0, &stored.initialDate, &stored.priceMedianCoef, &stored.changeMedianCoef);
  EXPECT_EQ(stored.changeMedianCoef, 0.3f);
  EXPECT_EQ(TakeUpdate(), kPlot);
}

TEST_F(AvgPriceLayerWindow, DoubleByteCharactersTypedReachTheFieldsWhole) {
  // A window of the code page is sent a typed double-byte character as its
  // two bytes, one WM_CHAR each (an input method's full-width digits, a
  // Chinese word); the field must hold the character, not two '?'.
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  Paint();
  const HWND price = GetDlgItem(hwnd_, kPriceCoefEditId);
  const HWND change = GetDlgItem(hwnd_, kChangeCoefEditId);
  const struct {
    HWND field;
    const char* typed;  // GBK
  } cases[] = {
      {price, "\xA3\xB0\xA3\xAE\xA3\xB7"},  // ０．７
      {change, "\xA3\xAD\xA3\xB2"},          // －２
      {price, "平均"},
      {change, "1\xA3\xAE" "5"},  // 1．5: single bytes between
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SetFocus(c.field);
    SendMessageA(c.field, EM_SETSEL, 0, -1);
    for (const char* b = c.typed; *b != '\0'; ++b)
      SendMessageA(c.field, WM_CHAR, static_cast<unsigned char>(*b), 1);
    EXPECT_EQ(TextOf(c.field), c.typed);
  }
  // What was typed is what is applied: ０．７ and 1．5 read as numbers.
  SetWindowTextA(price, cases[0].typed);
  const LayerRect button = PaintedButton();
  Click(button.left, button.top);
  AvgPriceParams stored{};
  plugin()->GetParams(0, &stored.initialDate, &stored.priceMedianCoef, &stored.changeMedianCoef);
  EXPECT_EQ(stored.priceMedianCoef, 0.7f);
  EXPECT_EQ(stored.changeMedianCoef, 1.5f);
}

TEST_F(AvgPriceLayerWindow, EscPutsBackTheValuesInEffect) {
  SaveParams(20130506, 0.25f, 0.5f);
  CreateLayer();
  Paint();
  const HWND picker = GetDlgItem(hwnd_, kDatePickerId);
  const HWND price = GetDlgItem(hwnd_, kPriceCoefEditId);
  const HWND change = GetDlgItem(hwnd_, kChangeCoefEditId);
  const auto edit = [&] {
    SetWindowTextA(price, "0.9");
    SetWindowTextA(change, "3");
    SetPickerDate(picker, 2013, 5, 13);
  };
  const auto expectShown = [&](const char* priceText, const char* changeText, int day) {
    EXPECT_EQ(TextOf(price), priceText);
    EXPECT_EQ(TextOf(change), changeText);
    const SYSTEMTIME date = PickerDate(picker);
    EXPECT_EQ(date.wYear * 10000 + date.wMonth * 100 + date.wDay, 20130500 + day);
  };
  // Esc in any field, before anything was applied here: the saved values.
  for (const HWND field : {price, change, picker}) {
    SCOPED_TRACE(GetDlgCtrlID(field));
    edit();
    SetFocus(field);
    PressKey(field, VK_ESCAPE);
    expectShown("0.25", "0.50", 6);
    EXPECT_EQ(GetFocus(), hwnd_);
  }
  // After Enter applied other texts, those are the values in effect.
  SetWindowTextA(price, "0.4");
  SetWindowTextA(change, "1e-1");
  SetPickerDate(picker, 2013, 5, 9);
  SetFocus(price);
  PressKey(price, VK_RETURN);
  edit();
  SetFocus(change);
  PressKey(change, VK_ESCAPE);
  expectShown("0.4", "1e-1", 9);
  // A refused text is not in effect either; its tip goes with any key.
  SetWindowTextA(price, "0.6abc");
  SetFocus(price);
  PressKey(price, VK_RETURN);
  ASSERT_NE(ShownTip(), nullptr);
  EXPECT_EQ(TextOf(price), "0.6abc") << "the refused text stays to be corrected";
  PressKey(price, VK_ESCAPE);
  EXPECT_EQ(ShownTip(), nullptr);
  expectShown("0.4", "1e-1", 9);
  AvgPriceParams stored{};
  plugin()->GetParams(0, &stored.initialDate, &stored.priceMedianCoef, &stored.changeMedianCoef);
  EXPECT_EQ(stored.priceMedianCoef, 0.4f);
  EXPECT_EQ(stored.changeMedianCoef, 0.1f);
  EXPECT_EQ(stored.initialDate, 20130509);
  // The tip also goes when the user types on.
  SetWindowTextA(change, "");
  SetFocus(change);
  PressKey(change, VK_RETURN);
  ASSERT_NE(ShownTip(), nullptr);
  PressKey(change, '5');
  EXPECT_EQ(ShownTip(), nullptr);
}

TEST_F(AvgPriceLayerWindow, PickersCalendarPaintsAndClosesLikeADropDown) {
  SaveParams(20130506, 0.126f, 2.0f);
  CreateLayer();
  Paint();
  const HWND picker = GetDlgItem(hwnd_, kDatePickerId);
  RECT client{};
  GetClientRect(picker, &client);
  const auto open = [&] {
    // A click on the drop-down button at the picker's right end.
    const LPARAM at = MAKELPARAM(client.right - 4, client.bottom / 2);
    SendMessageA(picker, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(picker, WM_LBUTTONUP, 0, at);
    PumpMessages();
    const HWND calendar = reinterpret_cast<HWND>(SendMessageA(picker, DTM_GETMONTHCAL, 0, 0));
    EXPECT_TRUE(calendar != nullptr && IsWindowVisible(calendar));
    return calendar;
  };
  const HWND calendar = open();
  ASSERT_NE(calendar, nullptr);
  // What the screen shows where it dropped down: a calendar, not one flat colour.
  RECT r{};
  GetWindowRect(calendar, &r);
  Canvas shot{r.right - r.left, r.bottom - r.top};
  ReadScreen(r, shot);
  std::set<COLORREF> colours;
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.At(x, y));
  EXPECT_GT(colours.size(), 8u);

  // Esc closes it and leaves the focus on the picker.
  SetFocus(calendar);
  PressKey(calendar, VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(calendar));
  EXPECT_EQ(GetFocus(), picker);
  // So does the focus going elsewhere, as a click on the chart moves it.
  ASSERT_EQ(open(), calendar);
  SetFocus(calendar);
  SetFocus(hwnd_);
  EXPECT_FALSE(IsWindowVisible(calendar));
  // Closed, the picker takes the arrow keys on its fields.
  SetFocus(picker);
  PressKey(picker, VK_RIGHT);
  PressKey(picker, VK_UP);
  const SYSTEMTIME date = PickerDate(picker);
  EXPECT_NE(DateFromCalendar({date.wYear, date.wMonth, date.wDay}), 20130506);
}

}  // namespace
}  // namespace qm
