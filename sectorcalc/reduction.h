// Reductions of the constituents' values of one bar to the bar's value.
//
// Every sector indicator collects one 32-bit float per constituent for a
// bar and reduces them to their median, their mean or their total. Sums
// and the middle pair of a median are formed in double precision and the
// result is rounded to a 32-bit float once, when it is returned. No values
// give 0.
//
// The median orders the values by MedianLess, a total order on the bit
// patterns of floats: ascending by value, -0 before +0, and every NaN after
// +infinity, NaNs by their bits read as an unsigned integer. Sorting with a
// tolerance (values within 1e-6 counting as equal) is not a strict weak
// ordering and would make the sort undefined; the exact ascending order is
// one that such a tolerant sort is allowed to produce, and because no two
// different bit patterns tie, the median's bits do not depend on how the
// values are sorted or selected.
//
// BarReduction collects the values of one bar after another into buffers
// it keeps, so that a computation allocates once, not once per bar.
#ifndef QUILLMARK_SECTORCALC_REDUCTION_H_
#define QUILLMARK_SECTORCALC_REDUCTION_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/float_bits.h"

namespace qm {

enum class Reduction {
  kNone,    // not an indicator of the group: always 0
  kMedian,  // the middle value, or the mean of the two middle values
  kMean,    // the arithmetic mean
  kTotal,   // the sum
};

// The place of `value` in the median order as an unsigned integer: one
// integer per bit pattern, ordered as MedianLess orders the floats.
inline std::uint32_t MedianKey(float value) {
  const std::uint32_t bits = FloatBits(value);
  // Without branches, since signs come in no order:
  //   -infinity up to -0                  0xFF800000 - bits
  //   +0 up to +infinity, positive NaNs   bits + 0x7F800001
  //   negative NaNs, last                 bits
  const std::uint32_t negative = 0u - (bits >> 31);
  const std::uint32_t number = ((0xFF800000u - bits) & negative) | ((bits + 0x7F800001u) & ~negative);
  const std::uint32_t negativeNaN = 0u - static_cast<std::uint32_t>(bits > 0xFF800000u);
  return (bits & negativeNaN) | (number & ~negativeNaN);
}

// The float whose MedianKey is `key`.
float FromMedianKey(std::uint32_t key);

// True when `a` sorts before `b` in the median order. A strict total order
// on bit patterns.
inline bool MedianLess(float a, float b) { return MedianKey(a) < MedianKey(b); }

// The total of values whose sum in double is `sum`, rounded to float.
inline float TotalOfSum(double sum) { return static_cast<float>(sum); }
// The mean of `count` values whose sum in double is `sum`, rounded to
// float; 0 for no values.
inline float MeanOfSum(double sum, std::size_t count) {
  return count == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(count));
}

// The values of one bar, in list order, and their reductions.
class BarReduction {
 public:
  // What the reductions to be asked for need: the sum (Mean, Total), the
  // values' median keys (Median), or both.
  enum class Keep { kSum, kKeys, kBoth };
  explicit BarReduction(Keep keep)
      : keepSum_(keep != Keep::kKeys), keepKeys_(keep != Keep::kSum) {}
  BarReduction(const BarReduction&) = delete;
  BarReduction& operator=(const BarReduction&) = delete;

  // What Result(reduction) needs.
  static Keep KeepFor(Reduction reduction) {
    return reduction == Reduction::kMedian ? Keep::kKeys : Keep::kSum;
  }

  // Makes room for `count` values without allocating later.
  void Reserve(std::size_t count) {
    if (!keepKeys_) return;
    keys_.reserve(count);
    scratch_.reserve(2 * count);
  }
  // Forgets the values of the bar before.
  void Clear() {
    sum_ = 0.0;
    count_ = 0;
    keys_.clear();
  }
  // Adds one value; the sum runs in the order of the calls.
  void Add(float value) {
    if (keepSum_) sum_ += static_cast<double>(value);
    ++count_;
    if (keepKeys_) keys_.push_back(MedianKey(value));
  }
  // Makes the `count` values at `values` the bar's values, as Clear and
  // one Add for each in order would.
  void Assign(const float* values, std::size_t count);

  std::size_t count() const { return count_; }
  // The sum rounded to float; 0 for no values. Needs the sum kept.
  float Total() const { return TotalOfSum(sum_); }
  // The sum divided by the count, rounded to float; 0 for no values.
  // Needs the sum kept.
  float Mean() const { return MeanOfSum(sum_, count_); }
  // The median; 0 for no values. Needs the keys kept.
  float Median();
  // The reduction `reduction` of the values (with what KeepFor asks kept).
  float Result(Reduction reduction);

 private:
  bool keepSum_;
  bool keepKeys_;
  double sum_ = 0.0;
  std::size_t count_ = 0;
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> scratch_;  // for the median's selection
};

// The median of the `count` keys at `keys` as a float, 0 for none: the
// middle value for an odd count, the mean of the middle pair in double for
// an even count. `scratch` holds 2 x `count` keys; the keys themselves are
// left as they are.
float MedianOfKeys(const std::uint32_t* keys, std::size_t count, std::uint32_t* scratch);

}  // namespace qm

#endif  // QUILLMARK_SECTORCALC_REDUCTION_H_
