// What the conformance tests and the report compare the plug-in's answers
// with: the indicators' definitions, the values they must give for the
// fixture sector, worked out here, and small checks of buffers and records.
#ifndef QUILLMARK_TESTS_CONFORMANCE_EXPECTATIONS_H_
#define QUILLMARK_TESTS_CONFORMANCE_EXPECTATIONS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/conformance/fixture.h"
#include "tests/conformance/host_tables.h"
#include "tests/conformance/slots.h"

namespace conformance {

enum class Reduction { kMedian, kMean, kTotal };
// What one constituent contributes: a field, or one of the two values made
// from the formula outputs.
enum class Source { kField, kPositionChange, kNetFlow };

struct BasicIndicator {
  const char* name;
  Source source;
  int field;
  Reduction reduction;
};

// The eleven basic indicators in position order.
inline constexpr BasicIndicator kBasicIndicators[] = {
    {"换手率中位数", Source::kField, kTurnover, Reduction::kMedian},
    {"算术平均换手率", Source::kField, kTurnover, Reduction::kMean},
    {"流通盘中位数", Source::kField, kFloatShares, Reduction::kMedian},
    {"算术平均流通盘", Source::kField, kFloatShares, Reduction::kMean},
    {"涨跌幅中位数", Source::kField, kChange, Reduction::kMedian},
    {"算术平均涨跌幅", Source::kField, kChange, Reduction::kMean},
    {"成交量累计", Source::kField, kVolume, Reduction::kTotal},
    {"成交额累计", Source::kField, kAmount, Reduction::kTotal},
    {"增减仓中位数", Source::kPositionChange, 0, Reduction::kMedian},
    {"算术平均增减仓", Source::kPositionChange, 0, Reduction::kMean},
    {"资金流向净额累计", Source::kNetFlow, 0, Reduction::kTotal},
};
constexpr int kBasicCount = 11;
static_assert(std::size(kBasicIndicators) == kBasicCount, "eleven basic indicators");

inline constexpr const char* kPriceStatNames[] = {"股价中位数", "股价平均数"};
inline constexpr Reduction kPriceStatReductions[] = {Reduction::kMedian, Reduction::kMean};


// The median, mean or total of `values`, formed in double and rounded to a
// float once; 0 for no values. The fixture's values lie far apart, so a
// plain sort orders them as the tolerant comparison does.
float Reduce(std::vector<float> values, Reduction reduction);

// The value of basic indicator `position` for the fixture sector on `date`:
// a member counts only with a series that holds a bar of exactly that date.
float ExpectedBasic(const Host& host, int position, int date);

// The value of price statistic `position` for the fixture sector on `date`:
// every member counts, with the price of the bar that FindDate answers (the
// day before for a suspended stock; 0 without a series, or with no bar on or
// before the date, where this host's series answers 0).
float ExpectedPriceStat(const Host& host, int position, int date);

inline std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline int Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

inline std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The text in `buffer` of `size` bytes, up to its terminator or the end.
inline std::string TextIn(const char* buffer, std::size_t size) { return std::string(buffer, strnlen(buffer, size)); }

// True when bytes `from` to `size` - 1 of `buffer` all still hold `fill`.
inline bool FilledFrom(const char* buffer, std::size_t from, std::size_t size, char fill) {
  return std::all_of(buffer + from, buffer + size, [fill](char c) { return c == fill; });
}

// True when every element of every buffer of `c`, guards included, still
// holds kUntouched, except the bars of `written` (0: no exception).
inline bool UntouchedExcept(const ContextData& c, int written) {
  for (const auto& [id, buffer] : c.buffers) {
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const bool bar = i >= kGuard && i < buffer.size() - kGuard;
      if (id == written && bar) continue;
      if (Bits(buffer[i]) != Bits(kUntouched)) return false;
    }
  }
  return true;
}


// The parameter of the price statistics series the tests ask for; it shows
// in the output names truncated, as "(5)".
inline constexpr float kPriceStatParam[] = {5.9f};

// What the fixture's groups computed: the output names and one row of
// values per output, plus the results of Compute.
struct Computed {
  std::vector<std::string> names;  // GBK, as GetOutputName wrote them
  std::vector<std::vector<float>> values;
  std::vector<int> results;
  std::vector<bool> clean;  // no write outside the bars of the output's own buffer
  std::vector<int> unknownAsks;  // how often each Compute asked for kUnknownStock
};

// Computes every output of `set` (whose ids are `ids`) for the fixture
// sector, each with a context of its own that has a buffer for every id.
void ComputeAll(Host& host, IndicatorSet set, const std::vector<int>& ids, Computed* out);

}  // namespace conformance

#endif  // QUILLMARK_TESTS_CONFORMANCE_EXPECTATIONS_H_
