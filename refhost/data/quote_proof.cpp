#include "refhost/data/quote_proof.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace qm::refhost {
namespace {

// In consistent units amount / (volume x close) is about 1 on every bar;
// adjusted prices move it, but not out of this band. A median outside it
// is a unit mistake, and the power of ten nearest it the factor.
constexpr double kRatioLow = 0.2;
constexpr double kRatioHigh = 5.0;
// Halves of a piece whose medians differ by more than this factor look
// like adjusted prices (noted, never refused).
constexpr double kDriftFactor = 1.5;
// Fewer bars than this tell no drift: one odd day would make it.
constexpr std::size_t kRowsForDrift = 20;
// The proof looks at about this many bars spread evenly over a piece: a
// power of ten shows in a few, and a long piece costs no more than a short one.
constexpr std::size_t kRowsChecked = 256;

// The median of `values` (reordered); the mean of the middle two of an
// even count.
double MedianOf(std::vector<double>& values, std::size_t begin, std::size_t end) {
  const auto first = values.begin() + static_cast<std::ptrdiff_t>(begin);
  const auto last = values.begin() + static_cast<std::ptrdiff_t>(end);
  const std::size_t n = end - begin;
  const auto mid = first + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(first, mid, last);
  const double upper = *mid;
  if (n % 2 == 1) return upper;
  return (*std::max_element(first, mid) + upper) / 2;
}

std::string Number4(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// " (read as tushare-style: vol x100, amount x1000)".
std::string ReadAs(const QuoteFileInfo& info) {
  return std::string(" (read as ") + QuoteDialectName(info.dialect) +
         (info.conversion.empty() ? "" : ": " + info.conversion) + ")";
}

// The values of one field over a piece's bars, as the proof reads them.
using Column = const std::vector<float>*;

// The problem of the turnover relation over `bars` bars whose turnover,
// float shares and volume `at(i, field)` gives; empty when it holds or
// nothing can be told.
template <class At>
std::string TurnoverProblem(std::size_t bars, const At& at, const QuoteFileInfo& info,
                            std::vector<double>& ratios) {
  ratios.clear();
  const std::size_t stride = std::max<std::size_t>(1, bars / kRowsChecked);
  for (std::size_t i = 0; i < bars; i += stride) {
    const float volume = at(i, kVolume), floats = at(i, kFloatShares), turnover = at(i, kTurnover);
    if (volume > 0 && floats > 0 && turnover > 0)
      ratios.push_back(static_cast<double>(turnover) * floats / (static_cast<double>(volume) * 100));
  }
  const std::size_t n = ratios.size();
  if (n == 0) return {};
  const double median = MedianOf(ratios, 0, n);
  if (median >= kRatioLow && median <= kRatioHigh) return {};
  const int power = static_cast<int>(std::lround(std::log10(median)));
  const auto name = [&info](int field) {
    const std::string& written = info.columnNames[static_cast<std::size_t>(field)];
    return written.empty() ? std::string(QuoteFieldName(field)) : written;
  };
  return name(kTurnover) + " x " + name(kFloatShares) + " / (" + name(kVolume) + " x 100) is " +
         Number4(median) + " (the median of " + std::to_string(n) +
         " traded rows checked), not about 1" + ReadAs(info) + ": " + name(kFloatShares) + " " +
         UnitFactorText(info.shifts[kFloatShares] - power) + " would fit";
}

}  // namespace

std::string UnitFactorText(int power) {
  if (power >= 0) return "x1" + std::string(static_cast<std::size_t>(power), '0');
  return "x0." + std::string(static_cast<std::size_t>(-power - 1), '0') + "1";
}

UnitVerdict ProveUnits(const QuotePiece& piece, const QuoteFileInfo& info, std::vector<double>& ratios) {
  UnitVerdict verdict;
  const auto& columns = piece.bars.columns;
  const std::size_t bars = piece.bars.dates.size();
  const auto has = [&columns](int field) { return !columns[static_cast<std::size_t>(field)].empty(); };
  const auto name = [&info](int field) { return info.columnNames[static_cast<std::size_t>(field)]; };
  const std::size_t stride = std::max<std::size_t>(1, bars / kRowsChecked);
  // amount / (volume x close) over the traded bars.
  if (has(kClose) && has(kVolume) && has(kAmount)) {
    ratios.clear();
    const std::vector<float>& close = columns[kClose];
    const std::vector<float>& volume = columns[kVolume];
    const std::vector<float>& amount = columns[kAmount];
    for (std::size_t i = 0; i < bars; i += stride)
      if (volume[i] > 0 && amount[i] > 0 && close[i] > 0)
        ratios.push_back(static_cast<double>(amount[i]) / (static_cast<double>(volume[i]) * close[i]));
    const std::size_t n = ratios.size();
    if (n > 0) {
      const double early = MedianOf(ratios, 0, (n + 1) / 2);
      const double late = n > 1 ? MedianOf(ratios, (n + 1) / 2, n) : early;
      const double median = MedianOf(ratios, 0, n);
      const std::string what = name(kAmount) + " / (" + name(kVolume) + " x " + name(kClose) + ")";
      if (median < kRatioLow || median > kRatioHigh) {
        const int power = static_cast<int>(std::lround(std::log10(median)));
        verdict.problem = what + " is " + Number4(median) + " (the median of " + std::to_string(n) +
                          " traded rows checked), not about 1" + ReadAs(info) + ": " + name(kAmount) +
                          " " + UnitFactorText(info.shifts[kAmount] - power) + " or " + name(kVolume) +
                          " " + UnitFactorText(info.shifts[kVolume] + power) + " would fit";
        return verdict;
      }
      if (n >= kRowsForDrift && std::max(early, late) > kDriftFactor * std::min(early, late))
        verdict.adjustedNote = what + " drifts from " + Number4(early) + " to " + Number4(late) +
                               " over the file: its prices look adjusted (read as written)";
    }
  }
  // turnover = volume / float shares x 100 (in percent).
  if (has(kVolume) && has(kFloatShares) && has(kTurnover)) {
    verdict.problem = TurnoverProblem(
        bars, [&columns](std::size_t i, int field) { return columns[static_cast<std::size_t>(field)][i]; },
        info, ratios);
  }
  return verdict;
}

UnitVerdict ProveSupplement(const QuotePiece& piece, const QuoteFileInfo& info, const DayBars& bars,
                            std::vector<double>& ratios) {
  // The piece's days that the stock has a bar on, and where.
  std::vector<int> barOf(piece.bars.dates.size(), -1);
  for (std::size_t i = 0; i < barOf.size(); ++i) barOf[i] = bars.FindDate(piece.bars.dates[i]);
  const auto value = [&](std::size_t i, int field) -> float {
    if (barOf[i] < 0) return 0.0f;
    const std::vector<float>& own = piece.bars.columns[static_cast<std::size_t>(field)];
    if (!own.empty()) return std::isnan(own[i]) ? 0.0f : own[i];
    return bars.Value(barOf[i], field);
  };
  const auto given = [&](int field) {
    return !piece.bars.columns[static_cast<std::size_t>(field)].empty() ||
           !bars.columns[static_cast<std::size_t>(field)].empty();
  };
  UnitVerdict verdict;
  if (given(kVolume) && given(kFloatShares) && given(kTurnover))
    verdict.problem = TurnoverProblem(barOf.size(), value, info, ratios);
  return verdict;
}

}  // namespace qm::refhost
