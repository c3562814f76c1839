#include "indicators/basic/reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace qm {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Bitwise equality, so that NaN results compare too.
bool SameFloat(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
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
  };
  for (const ReduceCase& c : cases) {
    std::vector<float> values = c.values;
    const float result = Reduce(c.reduction, values);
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

TEST(Reduction, MedianOrderIsAStrictWeakOrder) {
  const auto& v = kSpecialValues;
  const auto equivalent = [](float a, float b) { return !MedianLess(a, b) && !MedianLess(b, a); };
  for (float a : v) {
    EXPECT_FALSE(MedianLess(a, a)) << a;
    for (float b : v) {
      if (MedianLess(a, b)) {
        EXPECT_FALSE(MedianLess(b, a)) << a << " " << b;
      }
      for (float c : v) {
        if (MedianLess(a, b) && MedianLess(b, c)) {
          EXPECT_TRUE(MedianLess(a, c));
        }
        if (equivalent(a, b) && equivalent(b, c)) {
          EXPECT_TRUE(equivalent(a, c));
        }
      }
    }
  }
  EXPECT_TRUE(equivalent(-0.0f, 0.0f));
  EXPECT_TRUE(equivalent(kNaN, -kNaN));
  EXPECT_TRUE(MedianLess(kInf, kNaN));
  EXPECT_TRUE(MedianLess(1.0f, 1.0000001f));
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
    std::vector<float> copy = values;
    EXPECT_EQ(Reduce(Reduction::kMedian, copy), ReferenceMedian(values)) << "round " << round;
  }
}

}  // namespace
}  // namespace qm
