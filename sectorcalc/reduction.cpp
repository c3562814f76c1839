#include "sectorcalc/reduction.h"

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
  return FloatFromBits(bits);
}

namespace {

std::uint32_t MiddleOfThree(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The key that a full ascending sort of the `count` keys at `keys` would
// put at position `nth` (< `count`); when `before` is not null and `nth` is
// above 0, also the key at position `nth` - 1 into `*before`.
std::uint32_t SelectKeys(const std::uint32_t* keys, std::size_t count, std::size_t nth,
                         std::uint32_t* scratch, std::uint32_t* before) {
  // Each round copies the range into the other half of `scratch` around a
  // pivot: keys below it to the front, keys above it to the back, without a
  // branch that depends on the keys. Whatever is left between the two holds
  // keys equal to the pivot, so runs of equal keys end the search at once.
  // The pivot is always one of the range's keys, so when the search moves
  // above it, the pivot is the largest key below the new range: `neighbor`.
  const std::uint32_t* source = keys;
  std::uint32_t* halves[2] = {scratch, scratch + count};
  int next = 0;
  std::size_t n = count;
  std::size_t k = nth;
  std::uint32_t neighbor = 0;
  for (int rounds = 0; n > 16; ++rounds) {
    std::uint32_t* out = halves[next];
    next ^= 1;
    if (rounds == 64) {  // a range that keeps failing to shrink
      std::copy(source, source + n, out);
      std::nth_element(out, out + k, out + n);
      if (before != nullptr) *before = k > 0 ? *std::max_element(out, out + k) : neighbor;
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
      if (before != nullptr) {
        // Position k - 1 holds the pivot too, or the largest key below it.
        if (k > below) {
          *before = pivot;
        } else if (below > 0) {
          *before = *std::max_element(out, out + below);
        } else {
          *before = neighbor;
        }
      }
      return pivot;
    } else {
      neighbor = pivot;
      source = out + above;
      n -= above;
      k -= above;
    }
  }
  // A few keys left: the one with fewer than k + 1 keys below it and more
  // than k at or below it, counted without branches.
  std::uint32_t found = source[n - 1];
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::uint32_t key = source[i];
    std::size_t less = 0;
    std::size_t notAbove = 0;
    for (std::size_t j = 0; j < n; ++j) {
      less += source[j] < key;
      notAbove += source[j] <= key;
    }
    if (less <= k && k < notAbove) {
      found = key;
      break;
    }
  }
  if (before != nullptr) {
    if (k == 0) {
      *before = neighbor;
    } else {
      // Position k - 1 of the range: the found key again when fewer than k
      // keys are below it, otherwise the largest key below it.
      std::size_t less = 0;
      std::uint32_t largestLess = 0;
      for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t key = source[j];
        const bool isLess = key < found;
        less += isLess;
        largestLess = std::max(largestLess, isLess ? key : 0u);
      }
      *before = less < k ? found : largestLess;
    }
  }
  return found;
}

}  // namespace

float MedianOfKeys(const std::uint32_t* keys, std::size_t count, std::uint32_t* scratch) {
  if (count == 0) return 0.0f;
  // The key a full sort would put in the middle; for an even count also the
  // one before it, found by the same selection.
  const std::size_t middle = count / 2;
  if (count % 2 == 1) return FromMedianKey(SelectKeys(keys, count, middle, scratch, nullptr));
  std::uint32_t lowerKey = 0;
  const std::uint32_t upperKey = SelectKeys(keys, count, middle, scratch, &lowerKey);
  const float lower = FromMedianKey(lowerKey);
  const float upper = FromMedianKey(upperKey);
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

}  // namespace qm
