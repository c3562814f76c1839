// The chart pane host in a real window (under wine with an X display),
// around a layer of the tests' own that records what the host tells it: the
// rectangles it is laid out in and the mouse messages it is handed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "avgprice/avg_price_layout.h"
#include "interface/chart_interfaces.h"
#include "interface/pane.h"
#include "refhost/pane/pane_geometry.h"
#include "refhost/pane/pane_host_win32.h"
#include "testing/fake_host.h"

namespace qm::refhost {
namespace {

// A layer that paints nothing, reports the value range it is given and
// keeps what the host tells it.
class RecordingLayer final : public ChartLayer {
 public:
  struct Mouse {
    std::uint32_t message;
    int x, y;  // as the layer reads them: the low and high 16 bits, unsigned
  };

  explicit RecordingLayer(PaneContext* pane) : pane_(pane) {}
  RecordingLayer(const RecordingLayer&) = delete;
  RecordingLayer& operator=(const RecordingLayer&) = delete;

  void* QM_CALL Query(int) override { return this; }
  void QM_CALL Layout(LayerRect scaleRect, LayerRect plotRect) override {
    scale = scaleRect;
    plot = plotRect;
  }
  int QM_CALL OnMouse(WindowHandle, std::uint32_t message, std::uintptr_t,
                      std::intptr_t lParam, std::int32_t) override {
    const auto bits = static_cast<std::uintptr_t>(lParam);
    mouse.push_back({message, static_cast<int>(bits & 0xFFFF), static_cast<int>((bits >> 16) & 0xFFFF)});
    return 0;
  }
  void QM_CALL Paint(DeviceContext, const LayerRect*, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) override {}
  int QM_CALL PaintBar(DeviceContext, const LayerRect*, int, int, std::int32_t) override {
    return 0;
  }
  int QM_CALL GetValueRange(float* low, float* high, std::int32_t) override {
    if (low != nullptr) *low = rangeLow;
    if (high != nullptr) *high = rangeHigh;
    return 1;
  }
  void QM_CALL Reserved6(std::int32_t, std::int32_t) override {}
  void QM_CALL Release() override { released = true; }
  void QM_CALL Reserved8(std::int32_t) override {}
  int QM_CALL Reserved9() override { return 0; }
  void QM_CALL Reserved10(std::int32_t) override {}
  void* QM_CALL Destroy(std::uint32_t) override { return this; }

  // The pane's font, as a layer takes it from the style.
  HFONT Font() const {
    FontHandle out = nullptr;
    return static_cast<HFONT>(pane_->style->GetFont(0, &out));
  }

  PaneContext* pane_;
  float rangeLow = -1.0f, rangeHigh = 1.0f;
  LayerRect scale{}, plot{};
  std::vector<Mouse> mouse;
  bool released = false;
};

class RecordingIndicator final : public ChartIndicator {
 public:
  void* QM_CALL Query(int) override { return this; }
  const char* QM_CALL GetName() override { return "test"; }
  const char* QM_CALL GetShortName() override { return "TEST"; }
  ChartLayer* QM_CALL CreateLayer(PaneContext* pane, std::int32_t, std::int32_t) override {
    layer = std::make_unique<RecordingLayer>(pane);
    layer->rangeLow = low;
    layer->rangeHigh = high;
    return layer.get();
  }
  void QM_CALL Release() override {}
  const char* QM_CALL Reserved5() override { return ""; }
  int QM_CALL Reserved6() override { return 2; }
  int QM_CALL Reserved7() override { return 0; }
  void QM_CALL Reserved8(std::int32_t) override {}
  void* QM_CALL Destroy(std::uint32_t) override { return this; }

  float low = -1.0f, high = 1.0f;  // the range the next layer reports
  std::unique_ptr<RecordingLayer> layer;
};

int TextWidthIn(HFONT font, const std::string& text) {
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(screen, font);
  SIZE size{};
  GetTextExtentPoint32A(screen, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return size.cx;
}

std::string Label(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  return text;
}

class PaneHostWindow : public ::testing::Test {
 protected:
  // A pane of the series at `dpi`, `width` x `height`, borderless at the
  // screen's top left.
  void Open(int dpi, int width = 0, int height = 400) {
    ChartWindow::Setup setup;
    setup.indicator = &indicator_;
    setup.series = &series_;
    setup.dates = dates_;
    setup.dpi = dpi;
    setup.view = {0, 9, 9};
    window_ = std::make_unique<ChartWindow>(setup);
    std::string error;
    if (width == 0) width = ChartWindow::DefaultSize(nullptr, dpi).width;
    ASSERT_TRUE(window_->Open(width, height, ChartWindow::Frame::kCaptured, error)) << error;
    PumpMessages(100);
  }
  RecordingLayer& layer() { return *indicator_.layer; }

  testing::FakeSecurity sector_{"BK0471"};
  std::vector<std::int32_t> dates_ = {20130502, 20130503, 20130506, 20130507, 20130508,
                                      20130509, 20130510, 20130513, 20130514, 20130515};
  testing::FakeCalcContext series_{&sector_, {dates_.begin(), dates_.end()}};
  RecordingIndicator indicator_;
  std::unique_ptr<ChartWindow> window_;
};

TEST_F(PaneHostWindow, ScaleColumnHoldsTheWidestLabelOfTheRange) {
  const struct {
    float low, high;
  } ranges[] = {{-1.0f, 1.0f}, {18.5f, 25.25f}, {-17367.049f, -16985.729f}, {-0.5f, 123456.75f}};
  for (const int dpi : {96, 144, 192}) {
    for (const auto& r : ranges) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, " + Label(r.low) + " to " + Label(r.high));
      indicator_.low = r.low;
      indicator_.high = r.high;
      Open(dpi);
      const LayerRect scale = window_->layout().scale;
      EXPECT_EQ(layer().scale, scale) << "the layer is told the column the pane has";
      // Both ends of the range, sign included, fit with room on either side.
      const int column = scale.right - scale.left;
      for (const float end : {r.low, r.high})
        EXPECT_GE(column, TextWidthIn(layer().Font(), Label(end)) + 2 * DpiScaled(4, dpi))
            << Label(end);
      EXPECT_GE(column, DpiScaled(64, dpi));
      window_.reset();
    }
  }
}

TEST_F(PaneHostWindow, ScaleColumnFollowsTheRangeAfterAPaint) {
  Open(96);
  const int narrow = layer().scale.right - layer().scale.left;
  // A recalculation gives the layer a range of long labels; the pane lays
  // the layer out again after the paint that found it.
  layer().rangeLow = -17367.049f;
  layer().rangeHigh = -16985.729f;
  InvalidateRect(window_->pane(), nullptr, FALSE);
  PumpMessages(200);
  const int wide = layer().scale.right - layer().scale.left;
  EXPECT_GT(wide, narrow);
  EXPECT_GE(wide, TextWidthIn(layer().Font(), "-17367.049") + 8);
  EXPECT_EQ(layer().scale, window_->layout().scale);
}

TEST_F(PaneHostWindow, LeavingThePaneIsAMoveOutsideTheChartArea) {
  Open(96);
  const HWND pane = window_->pane();
  RECT screen{};
  GetWindowRect(pane, &screen);
  // The mouse over the middle of the pane, then far from it, as the pointer
  // moves: the system tells the pane it left.
  SetCursorPos((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2);
  PumpMessages(300);
  ASSERT_FALSE(layer().mouse.empty()) << "no move reached the layer";
  EXPECT_EQ(layer().mouse.back().message, static_cast<std::uint32_t>(WM_MOUSEMOVE));
  const int x = layer().mouse.back().x;
  SetCursorPos(screen.right + 50, screen.bottom + 50);
  for (int i = 0; i < 20 && layer().mouse.back().y != 0xFFFF; ++i) PumpMessages(100);
  const RecordingLayer::Mouse last = layer().mouse.back();
  EXPECT_EQ(last.message, static_cast<std::uint32_t>(WM_MOUSEMOVE));
  // The row above the pane (-1, packed as 0xFFFF): outside the chart area,
  // where the layer's rule takes the hover label away.
  EXPECT_EQ(last.y, 0xFFFF);
  EXPECT_EQ(last.x, x);
  EXPECT_GT(last.y, layer().plot.bottom);
}

}  // namespace
}  // namespace qm::refhost
