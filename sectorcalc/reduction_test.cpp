#include "sectorcalc/reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/float_bits.h"

namespace qm {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Bitwise equality, so that NaN results compare too.
bool SameFloat(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// The reduction of `values` as the computations form it: one bar of a
// BarReduction that keeps what the reduction needs.
float Reduce(Reduction reduction, const std::vector<float>& values) {
  BarReduction bar(BarReduction::KeepFor(reduction));
  bar.Assign(values.data(), values.size());
  return bar.Result(reduction);
}

struct ReduceCase {
  const char* what;
  Reduction reduction;
  std::vector<float> values;
  float expected;
};

TEST(Reduction, WorkedValues) {
  const ReduceCase cases[] = {
      {"odd median", Reduction::kMedian, {1.0f, 3.0f, 2.0f}, 2.0f},
      {"odd mean", Reduction::kMean, {1.0f, 3.0f, 2.0f}, 2.0f},
      {"even median is the mean of the middle pair", Reduction::kMedian, {1, 2, 4, 8}, 3.0f},
      {"mean", Reduction::kMean, {1, 2, 4, 8}, 3.75f},
      {"total", Reduction::kTotal, {100, 250}, 350.0f},
      {"single median", Reduction::kMedian, {-4.5f}, -4.5f},
      {"empty median", Reduction::kMedian, {}, 0.0f},
      {"empty mean", Reduction::kMean, {}, 0.0f},
      {"empty total", Reduction::kTotal, {}, 0.0f},
      {"no reduction", Reduction::kNone, {1, 2, 3}, 0.0f},
      // Sums in double keep what a float sum would drop: 2^24 + 1 + 1.
      {"total in double", Reduction::kTotal, {16777216.0f, 1.0f, 1.0f}, 16777218.0f},
      {"mean in double", Reduction::kMean, {16777216.0f, 1.0f, 1.0f, 2.0f}, 4194305.0f},
      // The middle pair is added in double: a float sum would overflow.
      {"median pair in double", Reduction::kMedian, {3e38f, 3e38f}, 3e38f},
      {"infinities at their ends", Reduction::kMedian, {kInf, 5.0f, -kInf}, 5.0f},
      {"opposite infinities", Reduction::kMedian, {kInf, -kInf}, kNaN},
      {"NaN sorts after +infinity", Reduction::kMedian, {kNaN, 1.0f, kInf}, kInf},
      {"two NaN of three", Reduction::kMedian, {kNaN, 1.0f, kNaN}, kNaN},
      {"NaN in the upper half", Reduction::kMedian, {kNaN, 2.0f, 1.0f, 3.0f}, 2.5f},
      {"mean carries NaN", Reduction::kMean, {kNaN, 1.0f}, kNaN},
      // -0 sorts before +0, so the middle one's sign is that of the order.
      {"negative zero in the middle", Reduction::kMedian, {0.0f, -0.0f, -0.0f}, -0.0f},
      {"positive zero in the middle", Reduction::kMedian, {-0.0f, 0.0f, 0.0f}, 0.0f},
      {"negative zero pair", Reduction::kMedian, {5.0f, -0.0f, -0.0f, -3.0f}, -0.0f},
      {"mixed zero pair adds to +0", Reduction::kMedian, {5.0f, 0.0f, -0.0f, -3.0f}, 0.0f},
  };
  for (const ReduceCase& c : cases) {
    const float result = Reduce(c.reduction, c.values);
    EXPECT_TRUE(SameFloat(result, c.expected)) << c.what << ": " << result;
  }
}

// The tolerant rule: a - b in double beyond the float nearest 1e-6 orders
// the two, anything within counts as equal (NaN differences included).
int TolerantCompare(float a, float b) {
  const double d = static_cast<double>(a) - static_cast<double>(b);
  const double bound = static_cast<double>(1e-6f);
  if (d > bound) return 1;
  if (d < -bound) return -1;
  return 0;
}

const std::vector<float> kSpecialValues = {
    -kInf, -3e38f, -1.0f, -0.0f, 0.0f, 1e-7f, 1.0f, 1.0000001f, 1.0000002f, 1.5f,
    3e38f, kInf, kNaN, -kNaN,
};

TEST(Reduction, MedianOrderIsATotalOrderOnBitPatterns) {
  const auto& v = kSpecialValues;
  for (float a : v) {
    EXPECT_FALSE(MedianLess(a, a)) << a;
    for (float b : v) {
      // Exactly one of a < b, b < a, or the same bits.
      const int holds = int{MedianLess(a, b)} + int{MedianLess(b, a)} + int{FloatBits(a) == FloatBits(b)};
      EXPECT_EQ(holds, 1) << a << " " << b;
      for (float c : v) {
        if (MedianLess(a, b) && MedianLess(b, c)) {
          EXPECT_TRUE(MedianLess(a, c));
        }
      }
    }
  }
  EXPECT_TRUE(MedianLess(-0.0f, 0.0f));
  EXPECT_TRUE(MedianLess(kInf, kNaN));
  EXPECT_TRUE(MedianLess(kInf, -kNaN));
  EXPECT_TRUE(MedianLess(1.0f, 1.0000001f));
}

TEST(Reduction, MedianKeysRoundTripInOrder) {
  // Patterns at every boundary of the key's three ranges, and random ones.
  std::vector<std::uint32_t> patterns = {0x00000000u, 0x00000001u, 0x3F800000u, 0x7F7FFFFFu,
                                         0x7F800000u, 0x7F800001u, 0x7FFFFFFFu, 0x80000000u,
                                         0x80000001u, 0xBF800000u, 0xFF7FFFFFu, 0xFF800000u,
                                         0xFF800001u, 0xFFFFFFFFu};
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) patterns.push_back(static_cast<std::uint32_t>(random()));
  for (std::uint32_t bits : patterns) {
    const float value = FloatFromBits(bits);
    std::uint32_t expected = bits;
#if defined(__i386__)
    // A float returned through the x87 stack on 32-bit x86 comes back with a
    // NaN's quiet bit set; every other pattern comes back unchanged.
    if (std::isnan(value)) expected |= 0x00400000u;
#endif
    EXPECT_EQ(FloatBits(FromMedianKey(MedianKey(value))), expected);
    for (std::uint32_t other : {0x80000000u, 0x00000000u, 0x7F800000u, 0x3F800000u}) {
      const float b = FloatFromBits(other);
      // The key order is the float order wherever both are numbers.
      if (!std::isnan(value) && value != b) {
        EXPECT_EQ(MedianKey(value) < MedianKey(b), value < b) << bits << " " << other;
      }
    }
  }
}

TEST(Reduction, MedianOrderNeverContradictsTheTolerantRule) {
  // Whatever the median order puts first, the tolerant rule never puts
  // after: the exact ascending order is one that a tolerant sort may give.
  for (float a : kSpecialValues) {
    for (float b : kSpecialValues) {
      if (MedianLess(a, b)) {
        EXPECT_LE(TolerantCompare(a, b), 0) << a << " " << b;
      }
    }
  }
  EXPECT_EQ(TolerantCompare(1.0000001f, 1.0f), 0);
}

// The median by insertion sort under the tolerant rule, which is well
// defined for any comparison.
float ReferenceMedian(std::vector<float> values) {
  for (std::size_t i = 1; i < values.size(); ++i)
    for (std::size_t j = i; j > 0 && TolerantCompare(values[j - 1], values[j]) > 0; --j)
      std::swap(values[j - 1], values[j]);
  const std::size_t n = values.size();
  if (n % 2 == 1) return values[n / 2];
  return static_cast<float>((static_cast<double>(values[n / 2 - 1]) + values[n / 2]) * 0.5);
}

TEST(Reduction, MedianMatchesTheTolerantSortOnSeparatedValues) {
  std::mt19937 random(20240101);
  std::uniform_int_distribution<int> value(-5000, 5000);
  std::uniform_int_distribution<int> size(1, 60);
  for (int round = 0; round < 300; ++round) {
    std::vector<float> values(static_cast<std::size_t>(size(random)));
    // Multiples of 0.25 are either equal or far beyond the tolerance.
    for (float& v : values) v = static_cast<float>(value(random)) * 0.25f;
    EXPECT_EQ(Reduce(Reduction::kMedian, values), ReferenceMedian(values)) << "round " << round;
  }
}

// The median that a full ascending sort of `keys` gives: the middle key,
// or the mean in double of the middle pair.
float SortedMedian(std::vector<std::uint32_t> keys) {
  std::sort(keys.begin(), keys.end());
  const std::size_t n = keys.size();
  if (n % 2 == 1) return FromMedianKey(keys[n / 2]);
  return static_cast<float>(
      (static_cast<double>(FromMedianKey(keys[n / 2 - 1])) + FromMedianKey(keys[n / 2])) * 0.5);
}

// Keys of `n` values in one of several shapes: integers from a wide and from
// a tiny range (many equal keys), ascending, descending, constant, and one
// value apart from a run of equal ones. Every value is an integer below
// 2^22, so the mean of a middle pair is exact and a wrong key of the pair
// shows in the median.
std::vector<std::uint32_t> ShapedKeys(std::size_t n, int shape, std::mt19937& random) {
  std::vector<std::uint32_t> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    float value;
    switch (shape) {
      case 0: value = static_cast<float>(static_cast<int>(random() % 4000001) - 2000000); break;
      case 1: value = static_cast<float>(random() % 4); break;
      case 2: value = static_cast<float>(i); break;
      case 3: value = static_cast<float>(n - i); break;
      case 4: value = 7.0f; break;
      default: value = i == n / 3 ? -1.0f : 3.0f; break;
    }
    keys[i] = MedianKey(value);
  }
  return keys;
}
constexpr int kShapes = 6;

TEST(Reduction, MedianOfKeysMatchesAFullSort) {
  // Sizes around the switch to the final count of the last few keys and up
  // to large sectors; the keys are left as they are.
  std::mt19937 random(11);
  for (std::size_t n : {1u, 2u, 3u, 16u, 17u, 18u, 33u, 100u, 257u, 1000u}) {
    for (int shape = 0; shape < kShapes; ++shape) {
      const std::vector<std::uint32_t> keys = ShapedKeys(n, shape, random);
      std::vector<std::uint32_t> scratch(2 * n);
      std::vector<std::uint32_t> given = keys;
      EXPECT_TRUE(SameFloat(MedianOfKeys(given.data(), n, scratch.data()), SortedMedian(keys)))
          << "n " << n << " shape " << shape;
      EXPECT_EQ(given, keys);
    }
  }
}

TEST(Reduction, BarReductionAnswersTheSameInAnyOrder) {
  // The median leaves the kept values as they are, so a bar's mean, median
  // and total do not depend on which is asked for first, nor on asking twice.
  const std::vector<std::vector<float>> bars = {
      {}, {4.0f}, {3.0f, -1.0f}, {5.0f, 1.0f, 4.0f, 1.0f, 5.0f, 9.0f, 2.0f}, {0.5f, -0.0f, 0.0f, 7.25f}};
  for (const std::vector<float>& values : bars) {
    BarReduction medianFirst(BarReduction::Keep::kBoth);
    BarReduction meanFirst(BarReduction::Keep::kBoth);
    medianFirst.Assign(values.data(), values.size());
    meanFirst.Assign(values.data(), values.size());
    const float median = medianFirst.Median();
    EXPECT_TRUE(SameFloat(medianFirst.Median(), median)) << values.size();
    const float mean = meanFirst.Mean();
    EXPECT_TRUE(SameFloat(medianFirst.Mean(), mean)) << values.size();
    EXPECT_TRUE(SameFloat(meanFirst.Median(), median)) << values.size();
    EXPECT_TRUE(SameFloat(medianFirst.Total(), meanFirst.Total())) << values.size();
  }
}

TEST(Reduction, EvenMedianTakesTheLowerMiddleKeyOfTheSamePass) {
  // From 128 values on, the selection samples its pivot from eight blocks
  // of n / 8 keys, and the lower key of the middle pair comes from the same
  // pass: sizes at and around the block boundaries, each against a plain
  // sort, with several seeds per shape.
  const std::size_t sizes[] = {126, 128, 130, 134, 136, 144, 254, 256, 258, 264,
                               510, 512, 514, 1000, 1022, 1024, 1026, 2048, 4096, 4098};
  std::mt19937 random(128);
  for (std::size_t n : sizes) {
    for (int shape = 0; shape < kShapes; ++shape) {
      for (int round = 0; round < (shape < 2 ? 8 : 1); ++round) {
        const std::vector<std::uint32_t> keys = ShapedKeys(n, shape, random);
        std::vector<std::uint32_t> scratch(2 * n);
        EXPECT_TRUE(SameFloat(MedianOfKeys(keys.data(), n, scratch.data()), SortedMedian(keys)))
            << "n " << n << " shape " << shape << " round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace qm
