/*
 * Works out the pane's rectangles, its bar columns and its visible range, and reads and words bar
 * numbers. Nothing here keeps state: the caller holds the BarView and passes it in with the
 * series' length. ScaleColumnWidth comes first, since LayOutPane and MinimumPaneSize take its
 * result; DefaultPaneSize then builds on the minimum. Moving and zooming both end in Placed, which
 * holds the range inside the series. Indexes count from 0, and ParseBarRange and ViewCaption
 * convert from and to the user's numbers from 1.
 */
#include "refhost/pane/pane_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "avgprice/avg_price_layout.h"

namespace qm::refhost {
namespace {

constexpr int kScaleWidth = 64;
constexpr int kScaleLabelPad = 4;
constexpr int kDateStripHeight = 18;
constexpr int kDefaultPaneWidth = 960;
constexpr int kDefaultPaneHeight = 400;
constexpr int kDefaultSpareWidth = 40;

// a / b rounded toward minus infinity, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // Division truncates toward zero, so a negative quotient with a remainder needs one less: -100 /
  // 6 gives -16, and the floor is -17.
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A whole decimal number of at most nine digits.
bool ParseBarNumber(std::string_view text, int& value) {
  // Nine digits stay below the largest 32-bit int, so the sum below cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// `view` with its range moved, keeping its length, to start at `first`
// clamped so that it lies within the series.
BarView Placed(int first, int length, int barCount, int current) {
  // Needs length <= barCount, or the clamp's bounds would cross; both callers limit the length
  // first.
  first = std::clamp(first, 0, barCount - length);
  return {first, first + length - 1, current};
}

}  // namespace

PaneLayout LayOutPane(int width, int height, int dpi, int scaleWidth) {
  // Negative sizes become 0 first, so that the clamp of the scale column has a valid upper bound.
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int scale = std::clamp(scaleWidth, 0, width);
  const int strip = std::min(height, DpiScaled(kDateStripHeight, dpi));
  PaneLayout layout;
  layout.plot = {0, 0, width, height - strip};
  layout.scale = {width - scale, 0, width, height - strip};
  layout.bars = {0, 0, width - scale, height - strip};
  layout.dates = {0, height - strip, width, height};
  return layout;
}

int ScaleColumnWidth(int labelWidth, int dpi) {
  return std::max(DpiScaled(kScaleWidth, dpi),
                  std::max(labelWidth, 0) + 2 * DpiScaled(kScaleLabelPad, dpi));
}

std::string WidestScaleText(float low, float high) {
  // "%.3f" writes infinities and NaN without digits to count.
  if (!std::isfinite(low) || !std::isfinite(high)) return "-8.888";
  const double largest = std::max(std::fabs(static_cast<double>(low)),
                                  std::fabs(static_cast<double>(high)));
  // The digits before the point as "%.3f" writes the largest magnitude,
  // rounding included (9999.9996 is "10000.000").
  char text[64];
  // The largest float has 39 digits before the point, so the buffer holds any finite value.
  std::snprintf(text, sizeof text, "%.3f", largest);
  const char* point = std::strchr(text, '.');
  const std::size_t digits = point != nullptr ? static_cast<std::size_t>(point - text) : 1;
  return std::string(low < 0 || high < 0 ? "-" : "") + std::string(digits, '8') + ".888";
}

BarView DefaultView(int barCount, int plotWidth, int dpi) {
  if (barCount <= 0) return BarView();
  const int spacing = std::max(1, DpiScaled(kDefaultBarSpacing, dpi));
  // A plot narrower than one bar still shows one.
  const int fit = std::max(1, plotWidth / spacing);
  const int count = std::min(barCount, fit);
  return {barCount - count, barCount - 1, barCount - 1};
}

bool ParseBarRange(std::string_view text, int barCount, int& first, int& last,
                   std::string& error) {
  const std::size_t colon = text.find(':');
  int a = 0, b = 0;
  if (colon == std::string_view::npos || !ParseBarNumber(text.substr(0, colon), a) ||
      !ParseBarNumber(text.substr(colon + 1), b)) {
    error = "--bars '" + std::string(text) + "' is not FIRST:LAST (two bar numbers)";
    return false;
  }
  // A minus sign has already failed as a non-digit, so 0 is the only number below 1 that gets
  // here.
  if (a == 0 || b == 0) {
    error = "--bars " + std::string(text) + ": bars are numbered from 1";
    return false;
  }
  if (a > b) {
    error = "--bars " + std::string(text) + ": FIRST is after LAST";
    return false;
  }
  // FIRST <= LAST holds by now, so checking LAST bounds both.
  if (b > barCount) {
    error = "--bars " + std::string(text) + ": the series has " + std::to_string(barCount) +
            " bars" + (barCount > 0 ? " (1 to " + std::to_string(barCount) + ")" : "");
    return false;
  }
  // Written only on success: a failed call leaves the caller's values alone.
  first = a - 1;
  last = b - 1;
  return true;
}

int BarColumn(const BarView& view, const LayerRect& plot, int bar) {
  const int count = VisibleBars(view);
  if (count == 0) return plot.left;
  const std::int64_t width = plot.right - plot.left;
  // The middle of slot i lies (2i + 1) / (2 count) along the width; 64 bits keep the product from
  // overflowing.
  const std::int64_t slots = 2 * static_cast<std::int64_t>(bar - view.first) + 1;
  return plot.left + static_cast<int>(FloorDiv(slots * width, 2 * static_cast<std::int64_t>(count)));
}

BarView MoveCurrentTo(const BarView& view, int barCount, int bar) {
  if (barCount <= 0) return BarView();
  bar = std::clamp(bar, 0, barCount - 1);
  const int length = std::clamp(VisibleBars(view), 1, barCount);
  int first = view.first;
  // At most one of these two shifts applies. Moving from 100..149 to bar 150 gives first = 150 -
  // 50 + 1 = 101.
  if (bar < first) first = bar;
  if (bar > first + length - 1) first = bar - length + 1;
  return Placed(first, length, barCount, bar);
}

BarView ZoomView(const BarView& view, int barCount, int notches) {
  if (barCount <= 0) return BarView();
  const int oldLength = std::clamp(VisibleBars(view), 1, barCount);
  const int shortest = std::min(kMinVisibleBars, barCount);
  int length = oldLength;
  for (int i = 0; i < notches && length > shortest; ++i) length = length * 4 / 5;
  // The +1 makes each step grow: 3 * 5 / 4 is 3 again, and the loop would never end.
  for (int i = 0; i > notches && length < barCount; --i) length = std::max(length + 1, length * 5 / 4);
  length = std::clamp(length, shortest, barCount);
  const int current =
      view.current >= 0 ? std::clamp(view.current, 0, barCount - 1) : std::min(view.last, barCount - 1);
  // The current bar keeps its place: the bars before it scale with the
  // range, rounded to the nearest.
  const std::int64_t before = std::clamp(current - view.first, 0, oldLength - 1);
  const std::int64_t span = oldLength - 1;
  // Adding span before dividing by 2 * span rounds to nearest. For 100..199 around bar 150 cut to
  // 80 bars: (2 * 50 * 79 + 99) / 198 = 40, so the range starts at 110. A single bar has span 0
  // and skips the division.
  const int newBefore =
      span == 0 ? 0 : static_cast<int>((2 * before * (length - 1) + span) / (2 * span));
  return Placed(current - newBefore, length, barCount, current);
}

PaneSize MinimumPaneSize(int barWidth, int scaleWidth, int dpi) {
  PaneSize size;
  size.width = std::max(barWidth, 0) + std::max(scaleWidth, 0);
  // Each part is scaled before adding, as the layout scales them: at 120 dpi four labels of 18
  // make 72, while 60 scaled at once would give 75.
  size.height = DpiScaled(kBarHeight, dpi) + 4 * DpiScaled(kLabelHeight, dpi) +
                DpiScaled(kDateStripHeight, dpi);
  return size;
}

PaneSize DefaultPaneSize(const PaneSize& minimum, int dpi) {
  PaneSize size;
  // The 960 is not scaled, unlike the height: at 144 dpi a minimum width of 1146 gives 1146 + 60 =
  // 1206.
  size.width = std::max(kDefaultPaneWidth, minimum.width + DpiScaled(kDefaultSpareWidth, dpi));
  size.height = std::max(DpiScaled(kDefaultPaneHeight, dpi), minimum.height);
  return size;
}

std::string ViewCaption(const BarView& view, const std::vector<std::int32_t>& dates) {
  const int count = static_cast<int>(dates.size());
  // These checks keep every index that the lambda below receives inside `dates`.
  if (VisibleBars(view) == 0 || view.first < 0 || view.last >= count || view.current < 0 ||
      view.current >= count)
    return std::string();
  const auto date = [&](int bar) {
    const std::int32_t d = dates[static_cast<std::size_t>(bar)];
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(d / 10000),
                  static_cast<int>(d / 100 % 100), static_cast<int>(d % 100));
    return std::string(text);
  };
  return date(view.current) + " (bar " + std::to_string(view.current + 1) + " of " +
         std::to_string(count) + "; bars " + std::to_string(view.first + 1) + " to " +
         std::to_string(view.last + 1) + ", " + date(view.first) + " to " + date(view.last) + ")";
}

}  // namespace qm::refhost
