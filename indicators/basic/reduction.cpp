#include "indicators/basic/reduction.h"

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

double Sum(const std::vector<float>& values) {
  double sum = 0.0;
  for (float value : values) sum += value;
  return sum;
}

// The median in the order of MedianLess. Selecting the middle element
// (and, for an even count, the largest element below it) gives the same
// values as a full sort in linear time.
float Median(std::vector<float>& values) {
  const std::size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end(), MedianLess);
  if (n % 2 == 1) return *middle;
  const float lower = *std::max_element(values.begin(), middle, MedianLess);
  return static_cast<float>((static_cast<double>(lower) + static_cast<double>(*middle)) * 0.5);
}

}  // namespace

bool MedianLess(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

float Reduce(Reduction reduction, std::vector<float>& values) {
  if (values.empty()) return 0.0f;
  switch (reduction) {
    case Reduction::kMedian:
      return Median(values);
    case Reduction::kMean:
      return static_cast<float>(Sum(values) / static_cast<double>(values.size()));
    case Reduction::kTotal:
      return static_cast<float>(Sum(values));
    case Reduction::kNone:
      break;
  }
  return 0.0f;
}

}  // namespace qm
