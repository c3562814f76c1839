#include "avgprice/avg_price_calc.h"

#include <cstddef>

#include "interface/market_data.h"
#include "sectorcalc/reduction.h"
#include "sectorcalc/sector_walk.h"

namespace qm {
namespace {

// The constants of the formulas are single-precision numbers (0.01 is the
// float nearest to it); the arithmetic around them runs in double.
constexpr double kOne = 1.0f;
constexpr double kPercent = 0.01f;

// Adds to `values` (emptied first) the value of `field` on exactly `date`
// of every member the walk lists on `barDate`, in list order; a stock
// listed twice counts twice. Members without a series, or whose series has
// no bar on that very day, are left out.
void ConstituentValues(SectorWalk& walk, std::uint32_t barDate, std::int32_t date, int field,
                       BarReduction& values) {
  values.Clear();
  walk.ForEachOn(barDate, [&](MemberSeries& member) {
    DaySeries* series = member.series();
    if (series == nullptr) return;
    int bar;
    if (member.BarOn(date, &bar)) values.Add(series->GetValue(bar, field));
  });
}

}  // namespace

float CAvgPriceCalc::CalcInitialValue(BarReduction& prices) {
  const double mean = prices.Mean();
  const double median = prices.Median();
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

  std::vector<int> dates;
  BarDates(context, startBar_, barCount, dates);
  SectorWalk walk(SnapshotOf(core_.get()), security, dates);
  {
    // The start bar's own members, priced on the initial date itself.
    BarReduction prices(BarReduction::Keep::kBoth);
    prices.Reserve(walk.width());
    ConstituentValues(walk, static_cast<std::uint32_t>(dates.front()), initialDate_,
                      kAvgPriceFieldPrice, prices);
    CalcInitialValue(prices);
  }
  BarReduction changes(BarReduction::Keep::kBoth);
  changes.Reserve(walk.width());
  const double k = changeMedianCoef_;
  values_.reserve(dates.size());
  walk.RunLists(
      [](MemberSeries& member, int date, float& change) {
        DaySeries* series = member.series();
        int bar;
        if (series == nullptr || !member.BarOn(date, &bar)) return false;
        change = series->GetValue(bar, kAvgPriceFieldChange);
        return true;
      },
      [&](int i, const float* bar, std::size_t n) {
        changes.Assign(bar, n);
        const double meanChange = changes.Mean();
        const double medianChange = changes.Median();
        float value;
        if (i == 0) {
          value = initialValue_;
        } else {
          const double previous = values_.back();  // the stored float of the bar before
          value = static_cast<float>((kOne + meanChange * kPercent) * (kOne - k) * previous +
                                     (kOne + medianChange * kPercent) * previous * k);
        }
        values_.push_back(value);
      });
}

float CAvgPriceCalc::GetAvgPrice(std::int32_t bar) const {
  if (computed_ == 0) return 0.0f;
  if (bar < startBar_) return 0.0f;
  if (context_ == nullptr || bar >= context_->GetBarCount()) return 0.0f;
  const std::size_t index = static_cast<std::size_t>(bar - startBar_);
  return index < values_.size() ? values_[index] : 0.0f;
}

}  // namespace qm
