/*
 * Recomputes the indicators directly: for each bar it fetches that date's members, gathers one
 * value per member and reduces them to a median, mean or total. ComputeBasic, ComputePriceStat and
 * AvgPriceCalc share those gathering and reducing helpers, and the Gather functions expose the
 * values before reduction. Members and series come from the snapshot in g_data, so UseCore has to
 * run first: without it every bar has no members and the results are 0 rather than a refusal.
 */
#include "testing/literal_compute.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "interface/host_app.h"
#include "interface/market_data.h"
#include "interface/registry.h"
#include "interface/indicator_interfaces.h"
#include "platform/float_bits.h"
#include "plugin/plugin_core.h"

namespace qm::literal {
namespace {

// What a basic position takes from a member and how it reduces.
enum class Take { kField, kVolumeChange, kAmountFlow };
enum class Reduce { kMedian, kMean, kTotal };

// `field` matters only for kField. The other takes look up their two fields by name in the output
// table, so the 0 in their rows has no effect.
struct Position {
  Take take;
  int field;
  Reduce reduce;
};

// The eleven basic positions.
const Position kPositions[11] = {
    {Take::kField, 9, Reduce::kMedian},       {Take::kField, 9, Reduce::kMean},
    {Take::kField, 7, Reduce::kMedian},       {Take::kField, 7, Reduce::kMean},
    {Take::kField, 4, Reduce::kMedian},       {Take::kField, 4, Reduce::kMean},
    {Take::kField, 5, Reduce::kTotal},        {Take::kField, 6, Reduce::kTotal},
    {Take::kVolumeChange, 0, Reduce::kMedian}, {Take::kVolumeChange, 0, Reduce::kMean},
    {Take::kAmountFlow, 0, Reduce::kTotal},
};

// The snapshot that UseCore took.
CoreSnapshot g_data;

// The members of `security` on `date`, in a fresh array.
void GetConstituents(SecurityRef* security, int date, std::vector<std::string>& codes) {
  codes.clear();
  if (g_data != nullptr) g_data->history().GetConstituents(security, static_cast<std::uint32_t>(date), codes);
}

// Null also while no snapshot is held. CollectBasic and ConstituentValues then skip the member,
// PricesOn counts it as 0.
DaySeries* FindSeries(const std::string& code) {
  return g_data == nullptr ? nullptr : g_data->FindSeries(code.c_str());
}

// The OutputTable, reached through the host from the start.
OutputTable* FindOutputTable() {
  // A null at any step ends the walk, and the positions that need the table then gather no values.
  HostDataService* data = g_data != nullptr ? g_data->services().data : nullptr;
  if (data == nullptr) return nullptr;
  auto* provider = static_cast<RegistryProvider*>(data->GetHostObject(23, 193));
  if (provider == nullptr) return nullptr;
  auto* registry = static_cast<IndicatorRegistry*>(provider->QueryByGuid(&kIndicatorRegistryId));
  if (registry == nullptr) return nullptr;
  return registry->GetOutputTable();
}

// Takes a copy because it sorts: the caller's values stay in member order.
float Median(std::vector<float> values) {
  const std::size_t n = values.size();
  if (n == 0) return 0.0f;
  // Plain < is no valid ordering for std::sort once a NaN is present. NaNs sort last but still
  // count in n: {1, NaN, 3} becomes 1, 3, NaN and the median is 3.
  std::sort(values.begin(), values.end(), MedianBefore);
  if (n % 2 == 1) return values[n / 2];
  // Adding in double keeps two large floats from overflowing. {10, 1, 4, 2} gives (2 + 4) * 0.5 =
  // 3.
  return static_cast<float>((static_cast<double>(values[n / 2 - 1]) +
                             static_cast<double>(values[n / 2])) *
                            0.5);
}

// Adds in member order, in double; another order could round differently.
double Sum(const std::vector<float>& values) {
  double sum = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) sum = sum + static_cast<double>(values[i]);
  return sum;
}

float Mean(const std::vector<float>& values) {
  // Without this an empty bar would give 0 / 0, a NaN, instead of 0.
  if (values.empty()) return 0.0f;
  return static_cast<float>(Sum(values) / static_cast<double>(values.size()));
}

float Reduced(Reduce reduce, const std::vector<float>& values) {
  switch (reduce) {
    case Reduce::kMedian:
      return Median(values);
    case Reduce::kMean:
      return Mean(values);
    case Reduce::kTotal:
      return static_cast<float>(Sum(values));
  }
  return 0.0f;
}

// Appends the value of member `code` on `date` for `position`, if it has one.
void CollectBasic(const Position& position, const std::string& code, int date,
                  std::vector<float>& values) {
  if (position.take == Take::kField) {
    DaySeries* series = FindSeries(code);
    if (series == nullptr) return;
    const int bar = series->FindDate(date);
    if (bar == -1) return;
    // FindDate may answer an earlier bar when none holds the date. If 20240105 is asked for and
    // the bar is of 20240104, the member is left out instead of lending an old value.
    if (series->GetDate(bar) != date) return;
    values.push_back(series->GetValue(bar, position.field));
    return;
  }
  // Without a table the member adds nothing, whereas a table that lacks one of the two names makes
  // it add a 0, which counts in the median and mean.
  OutputTable* table = FindOutputTable();
  if (table == nullptr) return;
  DaySeries* series = FindSeries(code);
  if (series == nullptr) return;
  const int bar = series->FindDate(date);
  if (bar == -1) return;
  if (series->GetDate(bar) != date) return;
  float value = 0.0f;
  const char* first = position.take == Take::kVolumeChange ? "多方资金量(1)" : "多方资金额(1)";
  const char* second = position.take == Take::kVolumeChange ? "空方资金量(1)" : "空方资金额(1)";
  int firstField = -1;
  int secondField = -1;
  const bool firstFound = table->FindOutput(first, &firstField) != 0;
  const bool secondFound = table->FindOutput(second, &secondField) != 0;
  if (firstFound && secondFound) {
    const float a = series->GetValue(bar, firstField);
    const float b = series->GetValue(bar, secondField);
    value = static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
    if (position.take == Take::kVolumeChange) {
      const float shares = series->GetValue(bar, 7);
      // With a = 300, b = 100 and 1000 in field 7 this gives 200 / 1000 * 100 = 20. A zero divisor
      // gives an infinity or a NaN, which goes into the reduction like any other value.
      value = static_cast<float>(static_cast<double>(value) / static_cast<double>(shares) * 100.0);
    }
  }
  values.push_back(value);
}

// The members of `security` on `date` into `codes` and the values they
// contribute to `position` into `values`.
void CollectBasicBar(const Position& position, SecurityRef* security, int date,
                     std::vector<std::string>& codes, std::vector<float>& values) {
  GetConstituents(security, date, codes);
  values.clear();
  for (std::size_t k = 0; k < codes.size(); ++k) CollectBasic(position, codes[k], date, values);
}

// The prices of the members of `security` on `date`, in a fresh array: a
// member without a series counts as 0.
std::vector<float> PricesOn(SecurityRef* security, int date) {
  // The result has one entry per member, in member order. With one price of 10 and one member
  // without a series the mean is 5; ConstituentValues would drop the second member and give 10.
  std::vector<std::string> codes;
  GetConstituents(security, date, codes);
  std::vector<float> prices;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    float value = 0.0f;
    if (DaySeries* stock = FindSeries(codes[k])) {
      const int bar = stock->FindDate(date);
      value = stock->GetValue(bar, 3);
    }
    prices.push_back(value);
  }
  return prices;
}

// The values of `field` of `codes` on exactly `date`, members without one
// left out.
std::vector<float> ConstituentValues(const std::vector<std::string>& codes, std::int32_t date,
                                     int field) {
  std::vector<float> values;
  const std::size_t count = codes.size();
  for (std::size_t i = 0; i < count; ++i) {
    DaySeries* series = FindSeries(codes[i]);
    if (series == nullptr) continue;
    const int bar = series->FindDate(date);
    if (bar == -1) continue;
    if (series->GetDate(bar) != date) continue;
    values.push_back(series->GetValue(bar, field));
  }
  return values;
}

}  // namespace

void UseCore(PluginCore* core) { g_data = SnapshotOf(core); }

// A strict total order over bit patterns: numbers ascending, then NaNs by their bits. Values that
// compare equal but differ in bits get a fixed place, so the median does not depend on the order
// of the input.
bool MedianBefore(float a, float b) {
  const bool aNaN = std::isnan(a);
  const bool bNaN = std::isnan(b);
  if (aNaN || bNaN) {
    if (!bNaN) return false;  // a NaN, b a number
    if (!aNaN) return true;   // a a number, b NaN
    return FloatBits(a) < FloatBits(b);
  }
  if (a != b) return a < b;
  return std::signbit(a) && !std::signbit(b);  // -0 before +0
}

int ComputeBasic(IndicatorSet* set, CalcContext* context, int outputId) {
  if (context == nullptr) return kIndicatorRefused;
  int position = -1;
  // The bound is the length of kPositions, which `position` indexes below. The first matching id
  // wins.
  for (int p = 0; p < 11; ++p) {
    if (set->GetOutputId(p) == outputId) {
      position = p;
      break;
    }
  }
  if (position == -1) return kIndicatorRefused;
  float* buffer = context->GetOutputBuffer(outputId);
  if (buffer == nullptr) return kIndicatorRefused;
  const int count = context->GetBarCount();
  if (count <= 0) return kIndicatorRefused;
  SecurityRef* security = context->GetSecurity();
  if (security == nullptr) return kIndicatorRefused;

  std::vector<std::string> codes;
  std::vector<float> values;
  // Members are fetched anew for each bar, since membership depends on the date. The refusals all
  // come before this loop, so a refused call writes nothing to the buffer.
  for (int i = 0; i < count; ++i) {
    const int date = context->GetBarDate(i);
    CollectBasicBar(kPositions[position], security, date, codes, values);
    buffer[i] = Reduced(kPositions[position].reduce, values);
  }
  return kIndicatorOk;
}

// The values of bar i are out.values[offsets[i]] up to, not including, out.values[offsets[i + 1]].
// Bars with 2, 0 and 3 values give offsets 0, 2, 2, 5. `position` must be 0 to 10 and `context`
// not null.
void GatherBasic(int position, CalcContext* context, GatheredValues& out) {
  out.values.clear();
  out.offsets.assign(1, 0);
  SecurityRef* security = context->GetSecurity();
  std::vector<std::string> codes;
  std::vector<float> values;
  for (int i = 0; i < context->GetBarCount(); ++i) {
    CollectBasicBar(kPositions[position], security, context->GetBarDate(i), codes, values);
    out.values.insert(out.values.end(), values.begin(), values.end());
    out.offsets.push_back(out.values.size());
  }
}

int ComputePriceStat(IndicatorSet* series, CalcContext* context, int outputId) {
  if (context == nullptr) return kIndicatorRefused;
  int position = -1;
  if (series->GetOutputId(0) == outputId) {
    position = 0;
  } else if (series->GetOutputId(1) == outputId) {
    position = 1;
  }
  if (position == -1) return kIndicatorRefused;
  const int count = context->GetBarCount();
  if (count <= 0) return kIndicatorRefused;
  float* buffers[2];
  // Both buffers must be granted, although only the one of the requested output is filled.
  for (int p = 0; p < 2; ++p) {
    buffers[p] = context->GetOutputBuffer(series->GetOutputId(p));
    if (buffers[p] == nullptr) return kIndicatorRefused;
  }
  SecurityRef* security = context->GetSecurity();
  if (security == nullptr) return kIndicatorRefused;

  for (int i = 0; i < count; ++i) {
    const std::vector<float> prices = PricesOn(security, context->GetBarDate(i));
    buffers[position][i] = position == 0 ? Median(prices) : Mean(prices);
  }
  return kIndicatorOk;
}

// Serves both price outputs, which reduce the same prices; offsets are laid out as in GatherBasic.
void GatherPriceStat(CalcContext* context, GatheredValues& out) {
  out.values.clear();
  out.offsets.assign(1, 0);
  SecurityRef* security = context->GetSecurity();
  for (int i = 0; i < context->GetBarCount(); ++i) {
    const std::vector<float> prices = PricesOn(security, context->GetBarDate(i));
    out.values.insert(out.values.end(), prices.begin(), prices.end());
    out.offsets.push_back(out.values.size());
  }
}

// Blends mean and median by priceMedianCoef_, which Calculate sets beforehand: with 0.25, a mean
// of 12 and a median of 8 the result is 0.75 * 12 + 0.25 * 8 = 11. Members without a bar on `date`
// are left out.
float AvgPriceCalc::CalcInitialValue(const std::vector<std::string>& codes, std::int32_t date) {
  const std::vector<float> prices = ConstituentValues(codes, date, 3);
  const float m = Mean(prices);
  const float d = Median(prices);
  const double one = 1.0f;
  const double c = priceMedianCoef_;
  initialValue_ = static_cast<float>((one - c) * static_cast<double>(m) + c * static_cast<double>(d));
  return initialValue_;
}

void AvgPriceCalc::Calculate(CalcContext* context, std::int32_t initialDate, float priceMedianCoef,
                             float changeMedianCoef) {
  // The context is kept, not just used here: GetAvgPrice asks it for the bar count, so it must
  // outlive those calls.
  context_ = context;
  initialDate_ = initialDate;
  priceMedianCoef_ = priceMedianCoef;
  changeMedianCoef_ = changeMedianCoef;
  SecurityRef* security = context->GetSecurity();
  if (security == nullptr) return;
  values_.clear();
  computed_ = 1;
  const int n = context->GetBarCount();
  startBar_ = context->FindDate(initialDate);
  if (startBar_ < 0) startBar_ = 0;
  if (startBar_ >= n) return;
  const double one = 1.0f;
  // The float 0.01 widened to double is not the double 0.01; writing the latter could change the
  // last bits of results.
  const double percent = 0.01f;
  for (int i = startBar_; i < n; ++i) {
    const int date = context->GetBarDate(i);
    std::vector<std::string> codes;
    GetConstituents(security, date, codes);
    // Takes the members of the start bar's date but their prices on initialDate_, which differ
    // when FindDate answered another bar or none. If no member has a price that day the series
    // starts at 0, and finite changes keep it there.
    if (i == startBar_) CalcInitialValue(codes, initialDate_);
    const std::vector<float> changes = ConstituentValues(codes, date, 4);
    const float mc = Mean(changes);
    const float dc = Median(changes);
    double v;
    if (i == startBar_) {
      v = initialValue_;
    } else {
      // Present for each bar after the first, because the loop fills the bars without gaps. It is
      // the value already rounded to float, so rounding carries forward from bar to bar.
      const double p = values_[i - 1];
      const double k = changeMedianCoef_;
      // With p = 100, mc = 2, dc = 4 and k = 0.25 this is about 1.02 * 0.75 * 100 + 1.04 * 100 *
      // 0.25 = 102.5. Regrouping the factors can change the rounding.
      v = (one + static_cast<double>(mc) * percent) * (one - k) * p +
          (one + static_cast<double>(dc) * percent) * p * k;
    }
    values_[i] = static_cast<float>(v);
  }
}

float AvgPriceCalc::GetAvgPrice(std::int32_t bar) const {
  // Tested first, so that context_ is not used before a Calculate has set it.
  if (computed_ == 0) return 0.0f;
  if (bar < startBar_) return 0.0f;
  if (bar >= context_->GetBarCount()) return 0.0f;
  // Looks up with find, since operator[] would insert an entry and cannot be used in a const
  // method.
  const auto found = values_.find(bar);
  return found == values_.end() ? 0.0f : found->second;
}

}  // namespace qm::literal
