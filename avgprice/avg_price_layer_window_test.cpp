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
#include <string>
#include <vector>

#include "avgprice/avg_price_calc.h"
#include "avgprice/avg_price_indicator.h"
#include "avgprice/avg_price_layout.h"
#include "avgprice/param_bar_layout.h"
#include "testing/history_test_files.h"
#include "plugin/avg_price_params.h"
#include "plugin/sector_plugin.h"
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
    testing::ResetModule();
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
    testing::ResetModule();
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
  CAvgPriceCalc expected;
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
  CAvgPriceCalc expected;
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
  life();  // the system's own first-use objects (classes, caches) come here
  const int before = LiveGdiObjects();
  life();
  EXPECT_EQ(LiveGdiObjects(), before);

  CreateLayer();
  Paint();
  const int painted = LiveGdiObjects();
  for (int i = 0; i < 5; ++i) Paint();
  EXPECT_EQ(LiveGdiObjects(), painted);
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

}  // namespace
}  // namespace qm
