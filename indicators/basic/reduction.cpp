#include "indicators/basic/reduction.h"

#include <algorithm>

namespace qm {

float FromMedianKey(std::uint32_t key) {
  std::uint32_t bits;
  if (key > 0xFF800000u) {
    bits = key;
  } else if (key <= 0x7F800000u) {
    bits = 0xFF800000u - key;
  } else {
    bits = key - 0x7F800001u;
  }
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {

std::uint32_t MiddleOfThree(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

std::uint32_t SelectKey(const std::uint32_t* keys, std::size_t count, std::size_t nth,
                        std::uint32_t* scratch) {
  // Each round copies the range into the other half of `scratch` around a
  // pivot: keys below it to the front, keys above it to the back, without a
  // branch that depends on the keys. Whatever is left between the two holds
  // keys equal to the pivot, so runs of equal keys end the search at once.
  const std::uint32_t* source = keys;
  std::uint32_t* halves[2] = {scratch, scratch + count};
  int next = 0;
  std::size_t n = count;
  std::size_t k = nth;
  for (int rounds = 0; n > 16; ++rounds) {
    std::uint32_t* out = halves[next];
    next ^= 1;
    if (rounds == 64) {  // a range that keeps failing to shrink
      std::copy(source, source + n, out);
      std::nth_element(out, out + k, out + n);
      return out[k];
    }
    std::uint32_t pivot;
    if (n >= 128) {  // the middle of three middles of three
      const std::size_t s = n / 8;
      pivot = MiddleOfThree(MiddleOfThree(source[0], source[s], source[2 * s]),
                            MiddleOfThree(source[3 * s], source[4 * s], source[5 * s]),
                            MiddleOfThree(source[6 * s], source[7 * s], source[n - 1]));
    } else {
      pivot = MiddleOfThree(source[0], source[n / 2], source[n - 1]);
    }
    // Both stores land in the gap between the two parts, which stays open
    // until the last key, so no stored key is overwritten.
    std::size_t below = 0;
    std::size_t above = n;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t key = source[i];
      out[below] = key;
      out[above - 1] = key;
      below += key < pivot;
      above -= key > pivot;
    }
    if (k < below) {
      source = out;
      n = below;
    } else if (k < above) {
      return pivot;
    } else {
      source = out + above;
      n -= above;
      k -= above;
    }
  }
  // A few keys left: the one with fewer than k + 1 keys below it and more
  // than k at or below it, counted without branches.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::uint32_t key = source[i];
    std::size_t less = 0;
    std::size_t notAbove = 0;
    for (std::size_t j = 0; j < n; ++j) {
      less += source[j] < key;
      notAbove += source[j] <= key;
    }
    if (less <= k && k < notAbove) return key;
  }
  return source[n - 1];
}

float MedianOfKeys(const std::uint32_t* keys, std::size_t count, std::uint32_t* scratch) {
  if (count == 0) return 0.0f;
  // The key a full sort would put in the middle; for an even count also the
  // one before it: the same key when fewer than count / 2 keys are smaller
  // than it, otherwise the largest smaller key.
  const std::size_t middle = count / 2;
  const std::uint32_t upperKey = SelectKey(keys, count, middle, scratch);
  const float upper = FromMedianKey(upperKey);
  if (count % 2 == 1) return upper;
  std::size_t smaller = 0;
  std::uint32_t largestSmaller = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t key = keys[i];
    const bool less = key < upperKey;
    smaller += less;
    largestSmaller = std::max(largestSmaller, less ? key : 0u);
  }
  const float lower = FromMedianKey(smaller < middle ? upperKey : largestSmaller);
  return static_cast<float>((static_cast<double>(lower) + static_cast<double>(upper)) * 0.5);
}

void BarReduction::Assign(const float* values, std::size_t count) {
  count_ = count;
  sum_ = 0.0;
  if (keepSum_)
    for (std::size_t i = 0; i < count; ++i) sum_ += static_cast<double>(values[i]);
  if (keepKeys_) {
    keys_.resize(count);
    for (std::size_t i = 0; i < count; ++i) keys_[i] = MedianKey(values[i]);
  }
}

float BarReduction::Median() {
  scratch_.resize(2 * keys_.size());
  return MedianOfKeys(keys_.data(), keys_.size(), scratch_.data());
}

float BarReduction::Result(Reduction reduction) {
  switch (reduction) {
    case Reduction::kMedian:
      return Median();
    case Reduction::kMean:
      return Mean();
    case Reduction::kTotal:
      return Total();
    case Reduction::kNone:
      break;
  }
  return 0.0f;
}

float Reduce(Reduction reduction, const std::vector<float>& values) {
  BarReduction bar(BarReduction::KeepFor(reduction));
  bar.Reserve(values.size());
  for (float value : values) bar.Add(value);
  return bar.Result(reduction);
}

}  // namespace qm
