// The paint of one average-price layer over 3,000 visible bars, timed in a
// real window and memory device context, beside a plain Polyline of the
// same 3,000 points into the same device context for scale.
//
// The layer is made as the host makes it: the plug-in's filed indicator
// creates it for a fake pane (testing/fake_host.h) around a real pane
// window, over a sector of three stocks whose prices and changes are known
// on every bar. Before any timing the layer's red curve must cover exactly
// the pixels of the Polyline, so both rows draw the same line. Then the
// layer's Paint (with the whole layer as the update rectangle, and with the
// curve area, which leaves out the parameter bar's row) and the Polyline
// run interleaved, each timed on its own with QueryPerformanceCounter; the
// table gives the minimum and the median in microseconds and the medians'
// ratio to the Polyline's.
//
// Windows build only; run under wine with a display (./qm bench does):
//   avg_price_layer_paint_bench.exe [--paints N]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "avgprice/avg_price_calc.h"
#include "avgprice/avg_price_layout.h"
#include "testing/history_test_files.h"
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
using testing::TempDir;

constexpr int kBars = 3000;
// Bar b at column 1 + b (a line never starts at column 0), then the scale.
constexpr int kPlotWidth = kBars + 2;
constexpr int kWidth = kPlotWidth + 100;
constexpr int kHeight = 420;
const LayerRect kPlot{0, 0, kPlotWidth, 400};
const LayerRect kScale{kPlotWidth, 0, kWidth, 400};
constexpr COLORREF kRed = RGB(255, 0, 0);  // the layer's curve

// kBars weekdays from Tuesday the 1st of January 2002 on, as yyyymmdd.
std::vector<int> TradingDays() {
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<int> dates;
  int year = 2002, month = 1, day = 1, weekday = 2;  // 0: Sunday
  while (static_cast<int>(dates.size()) < kBars) {
    if (weekday != 0 && weekday != 6) dates.push_back(year * 10000 + month * 100 + day);
    weekday = (weekday + 1) % 7;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int length = kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (++day > length) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  return dates;
}

// The offsets of the red pixels within `r`, row by row.
std::vector<int> RedPixels(const Canvas& canvas, const LayerRect& r) {
  std::vector<int> offsets;
  for (const POINT& p : canvas.Find(kRed, r.left, r.top, r.right, r.bottom))
    offsets.push_back(p.y * canvas.width() + p.x);
  return offsets;
}

// The microseconds that `work` takes, the device context's queue flushed.
template <typename Work>
double TimeOnce(Work work) {
  static const double kTicksPerUs = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e6;
  }();
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  work();
  GdiFlush();
  QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) / kTicksPerUs;
}

struct Summary {
  double min, median;
};

// The minimum and median of `times`, which must not be empty.
Summary Summarise(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  return {times.front(), median};
}

int Run(int paints) {
  const std::vector<int> dates = TradingDays();
  TempDir dir;
  FakeHost host;
  host.app.dataRoot = dir.root();
  // Sector 471 lists three stocks on every bar.
  const char* const codes[] = {"600000", "000001", "000002"};
  std::vector<testing::MemberRow> rows;
  for (const char* code : codes) {
    rows.push_back({471, code, static_cast<std::uint32_t>(dates.front()),
                    static_cast<std::uint32_t>(dates.back())});
  }
  dir.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat", HistoryFileBytes({1}, rows));
  // Stock k: price 10 (k + 1) x (1 + 0.2 sin(bar / 40 + k)), change
  // sin(bar / 17 + k) percent, so the curve moves across the whole area.
  for (int k = 0; k < 3; ++k) {
    std::vector<float> price(kBars), change(kBars);
    for (int bar = 0; bar < kBars; ++bar) {
      price[bar] = static_cast<float>(10.0 * (k + 1) * (1.0 + 0.2 * std::sin(bar / 40.0 + k)));
      change[bar] = static_cast<float>(std::sin(bar / 17.0 + k));
    }
    testing::FakeDaySeries& series = host.AddStock(codes[k], dates);
    series.SetField(kAvgPriceFieldPrice, price);
    series.SetField(kAvgPriceFieldChange, change);
  }

  PluginMain* plugin = static_cast<PluginMain*>(CreatePluginObject(1, kPluginMainId));
  if (plugin == nullptr || plugin->Initialize(&host.app) != 1) {
    std::fprintf(stderr, "the plug-in did not start\n");
    return 1;
  }
  plugin->OnStage(kStageChartIndicator);
  if (host.indicators.indicators.size() != 1) {
    std::fprintf(stderr, "the plug-in filed no chart indicator\n");
    return 1;
  }
  ChartIndicator* indicator = host.indicators.indicators[0].first;
  const float priceCoef = 0.3f, changeCoef = 1.5f;
  static_cast<CSectorPlugin*>(plugin)->SetParams(0, dates.front(), priceCoef, changeCoef);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QmBenchPane";
  RegisterClassA(&wc);
  const HWND window = CreateWindowExA(0, "QmBenchPane", "pane", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                      kHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  const HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                                 "WenQuanYi Micro Hei");
  Canvas canvas(kWidth, kHeight);
  if (window == nullptr || !canvas.ok()) {
    std::fprintf(stderr, "no window or bitmap (is there a display?)\n");
    return 1;
  }

  FakeSecurity sector("BK0471");
  FakeCalcContext series(&sector, dates);
  FakePane pane(&host.log, &series);
  pane.window.hwnd = window;
  pane.window.fill = [](DeviceContext dc, int left, int top, int right, int bottom) {
    RECT r{left, top, right, bottom};
    FillRect(static_cast<HDC>(dc), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  };
  pane.style.font = font;
  pane.style.colors = {{0, RGB(0, 0, 0)}, {4, RGB(0, 0, 200)}, {5, RGB(0, 160, 0)},
                       {56, RGB(200, 200, 0)}, {57, RGB(0, 0, 0)}};
  pane.axis.firstBar = 0;
  pane.axis.lastBar = kBars - 1;
  pane.axis.currentBar = kBars - 1;
  pane.mapper.origin = 1;
  pane.mapper.spacing = 1;

  ChartLayer* layer = indicator->CreateLayer(&pane.context, 0, 0);
  if (layer == nullptr) {
    std::fprintf(stderr, "the indicator gave no layer\n");
    return 1;
  }
  layer->Layout(kScale, kPlot);
  const LayerRect all{0, 0, kWidth, kHeight};
  const LayerRect chart = LayOutLayer(kPlot, 96).chart;
  layer->Paint(canvas.dc(), &all, 0, 0, 0, 0);  // creates the fields, finds the range

  // The same points as the layer's: each bar's value where its scale puts it.
  CAvgPriceCalc expected(static_cast<CSectorPlugin*>(plugin)->core());
  expected.Calculate(&series, dates.front(), priceCoef, changeCoef);
  ValueRange range;
  layer->GetValueRange(&range.low, &range.high, 0);
  const ValueScale scale(chart, range);
  std::vector<POINT> points;
  for (int bar = expected.startBar(); bar >= 0 && bar < kBars; ++bar)
    points.push_back(POINT{1 + bar, scale.ValueToY(expected.GetAvgPrice(bar))});
  if (points.size() != static_cast<std::size_t>(kBars) || !(range.high > range.low)) {
    std::fprintf(stderr, "the calculation covers %u bars, not %d\n",
                 static_cast<unsigned>(points.size()), kBars);
    return 1;
  }
  const HPEN red = CreatePen(PS_SOLID, 1, kRed);
  const auto polyline = [&] {
    const HGDIOBJ old = SelectObject(canvas.dc(), red);
    Polyline(canvas.dc(), points.data(), static_cast<int>(points.size()));
    SelectObject(canvas.dc(), old);
  };
  // Both must draw the same line.
  canvas.Clear();
  layer->Paint(canvas.dc(), &all, 0, 0, 0, 0);
  const std::vector<int> layerPixels = RedPixels(canvas, chart);
  canvas.Clear();
  polyline();
  const std::vector<int> polylinePixels = RedPixels(canvas, chart);
  if (layerPixels.size() < static_cast<std::size_t>(kBars) / 2 || layerPixels != polylinePixels) {
    std::fprintf(stderr, "the layer's curve (%u pixels) is not the Polyline's (%u pixels)\n",
                 static_cast<unsigned>(layerPixels.size()),
                 static_cast<unsigned>(polylinePixels.size()));
    return 1;
  }

  std::vector<double> whole, area, plain;
  for (int i = 0; i < paints; ++i) {
    whole.push_back(TimeOnce([&] { layer->Paint(canvas.dc(), &all, 0, 0, 0, 0); }));
    area.push_back(TimeOnce([&] { layer->Paint(canvas.dc(), &chart, 0, 0, 0, 0); }));
    plain.push_back(TimeOnce(polyline));
    host.log.Clear();
  }
  const Summary rowsOut[] = {Summarise(whole), Summarise(area), Summarise(plain)};
  const char* const names[] = {"CAvgPriceLayer::Paint, update: whole layer",
                               "CAvgPriceLayer::Paint, update: curve area",
                               "Polyline of the same points"};
  std::printf("\nAverage-price layer paint: %d visible bars, %d x %d bitmap, %d paints of each,"
              " interleaved\n\n",
              kBars, kWidth, kHeight, paints);
  std::printf("%-44s %12s %12s %18s\n", "", "min us", "median us", "median/Polyline");
  for (int r = 0; r < 3; ++r) {
    std::printf("%-44s %12.1f %12.1f %18.2f\n", names[r], rowsOut[r].min, rowsOut[r].median,
                rowsOut[r].median / rowsOut[2].median);
  }

  DeleteObject(red);
  layer->Release();
  indicator->Release();
  plugin->Release();
  DestroyWindow(window);
  DeleteObject(font);
  return 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
  int paints = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--paints") == 0 && i + 1 < argc) {
      paints = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--paints N]\n", argv[0]);
      return 2;
    }
  }
  if (paints < 1) {
    std::fprintf(stderr, "--paints needs a positive count\n");
    return 2;
  }
  return qm::Run(paints);
}
