#include "avgprice/avg_price_calc.h"

#include <cstddef>

#include "host/market_data.h"
#include "indicators/basic/reduction.h"
#include "plugin/module_globals.h"
#include "plugin/sector_plugin.h"

namespace qm {
namespace {

// The constants of the formulas are single-precision numbers (0.01 is the
// float nearest to it); the arithmetic around them runs in double.
constexpr double kOne = 1.0f;
constexpr double kPercent = 0.01f;

// Appends to `values` (emptied first) the value of `field` on exactly `date`
// of every code's series, in code order; a code listed twice counts twice.
// Codes without a series, or whose series has no bar on that very day, are
// left out.
void ConstituentValues(const std::vector<std::string>& codes, std::int32_t date, int field,
                       std::vector<float>& values) {
  values.clear();
  CSectorPlugin* plugin = Module().plugin;
  if (plugin == nullptr) return;
  const std::size_t count = codes.size();
  for (std::size_t i = 0; i < count; ++i) {
    DaySeries* series = plugin->FindSeries(codes[i].c_str());
    if (series == nullptr) continue;
    const int bar = series->FindDate(date);
    if (bar < 0) continue;
    if (series->GetDate(bar) != date) continue;  // a neighbouring day, not this one
    values.push_back(series->GetValue(bar, field));
  }
}

}  // namespace

float CAvgPriceCalc::CalcInitialValue(const std::vector<std::string>& codes, std::int32_t date) {
  std::vector<float> prices;
  ConstituentValues(codes, date, kAvgPriceFieldPrice, prices);
  const double mean = Reduce(Reduction::kMean, prices);  // before the median reorders
  const double median = Reduce(Reduction::kMedian, prices);
  const double c = priceMedianCoef_;
  initialValue_ = static_cast<float>((kOne - c) * mean + c * median);
  return initialValue_;
}

void CAvgPriceCalc::Calculate(CalcContext* context, std::int32_t initialDate,
                              float priceMedianCoef, float changeMedianCoef) {
  context_ = context;
  initialDate_ = initialDate;
  priceMedianCoef_ = priceMedianCoef;
  changeMedianCoef_ = changeMedianCoef;
  if (context == nullptr) return;
  SecurityRef* security = context->GetSecurity();
  if (security == nullptr) return;  // the earlier series stays

  values_.clear();
  computed_ = 1;
  const int barCount = context->GetBarCount();
  startBar_ = context->FindDate(initialDate);
  if (startBar_ < 0) startBar_ = 0;
  if (startBar_ >= barCount) return;

  CSectorPlugin* plugin = Module().plugin;
  const double k = changeMedianCoef_;
  std::vector<std::string> codes;
  std::vector<float> changes;
  values_.reserve(static_cast<std::size_t>(barCount - startBar_));
  for (int bar = startBar_; bar < barCount; ++bar) {
    const std::int32_t date = context->GetBarDate(bar);
    codes.clear();
    if (plugin != nullptr)
      plugin->history().GetConstituents(security, static_cast<std::uint32_t>(date), codes);
    // The start bar's own constituents, priced on the initial date itself.
    if (bar == startBar_) CalcInitialValue(codes, initialDate_);

    ConstituentValues(codes, date, kAvgPriceFieldChange, changes);
    const double meanChange = Reduce(Reduction::kMean, changes);  // before the median reorders
    const double medianChange = Reduce(Reduction::kMedian, changes);

    float value;
    if (bar == startBar_) {
      value = initialValue_;
    } else {
      const double previous = values_.back();  // the stored float of the bar before
      value = static_cast<float>((kOne + meanChange * kPercent) * (kOne - k) * previous +
                                 (kOne + medianChange * kPercent) * previous * k);
    }
    values_.push_back(value);
  }
}

float CAvgPriceCalc::GetAvgPrice(std::int32_t bar) const {
  if (computed_ == 0) return 0.0f;
  if (bar < startBar_) return 0.0f;
  if (context_ == nullptr || bar >= context_->GetBarCount()) return 0.0f;
  const std::size_t index = static_cast<std::size_t>(bar - startBar_);
  return index < values_.size() ? values_[index] : 0.0f;
}

}  // namespace qm
