#include "refhost/data/day_bars.h"

#include <algorithm>

namespace qm::refhost {
namespace {

// The bull side of `total` on a bar: total x (close - low) / (high - low),
// half of it when the bar has no range.
double BullShare(double total, double high, double low, double close) {
  const double range = high - low;
  if (!(range > 0)) return total / 2;
  return total * (close - low) / range;
}

}  // namespace

float DayBars::Value(int bar, int field) const {
  if (bar < 0 || bar >= barCount() || field < 0 || field >= kFieldCount) return 0.0f;
  const auto at = [this, bar](int f) -> double {
    const std::vector<float>& c = columns[static_cast<std::size_t>(f)];
    return c.empty() ? 0.0 : c[static_cast<std::size_t>(bar)];
  };
  if (!columns[static_cast<std::size_t>(field)].empty())
    return columns[static_cast<std::size_t>(field)][static_cast<std::size_t>(bar)];
  if (field < kBullVolume) return 0.0f;

  // A money-flow field the file lacks: from its partner when the file has
  // that, otherwise from the bar's range.
  const bool bull = field == kBullVolume || field == kBullAmount;
  const int totalField = field <= kBearVolume ? kVolume : kAmount;
  const int partner = bull ? field + 1 : field - 1;
  const double total = at(totalField);
  if (!columns[static_cast<std::size_t>(partner)].empty())
    return static_cast<float>(total - at(partner));
  const double bullPart = BullShare(total, at(kHigh), at(kLow), at(kClose));
  return static_cast<float>(bull ? bullPart : total - bullPart);
}

int DayBars::FindDate(std::int32_t date) const {
  const auto it = std::lower_bound(dates.begin(), dates.end(), date);
  if (it == dates.end() || *it != date) return -1;
  return static_cast<int>(it - dates.begin());
}

std::size_t DayBars::StoredValues() const {
  std::size_t n = dates.size();
  for (const std::vector<float>& c : columns) n += c.size();
  return n;
}

std::size_t DayBars::StorageBytes() const {
  std::size_t n = dates.capacity() * sizeof(std::int32_t);
  for (const std::vector<float>& c : columns) n += c.capacity() * sizeof(float);
  return n;
}

}  // namespace qm::refhost
