/*
 * Works out from the fixture's own stocks and members what the indicators must give, and runs an
 * indicator set to collect what it does give. The two Expected functions gather one float per
 * member of the day and hand them to Reduce. ComputeAll appends to the vectors of Computed in
 * step, so one index means the same id in all of them.
 */
#include "tests/conformance/expectations.h"

namespace conformance {

float Reduce(std::vector<float> values, Reduction reduction) {
  const std::size_t n = values.size();
  if (n == 0) return 0.0f;
  double sum = 0.0;
  for (float v : values) sum += static_cast<double>(v);
  switch (reduction) {
    case Reduction::kMedian:
      std::sort(values.begin(), values.end());
      if (n % 2 == 1) return values[n / 2];
      // For an even count the two middle values are averaged: 1.2, 1.5, 2.0, 3.0 gives (1.5 + 2.0)
      // / 2 = 1.75.
      return static_cast<float>((static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) * 0.5);
    case Reduction::kMean:
      return static_cast<float>(sum / static_cast<double>(n));
    case Reduction::kTotal:
      return static_cast<float>(sum);
  }
  return 0.0f;
}

float ExpectedBasic(const Host& host, int position, int date) {
  const BasicIndicator& indicator = kBasicIndicators[position];
  std::vector<float> values;
  for (const std::string& code : MembersOn(date)) {
    const StockData* s = StockOf(host, code);
    if (s == nullptr) continue;
    const int bar = BarOnOrBefore(DatesOf(s->bars), date);
    // BarOnOrBefore may answer an earlier bar. 000002 has none on 20240104 and gets that of
    // 20240103, so the date is compared to leave the stock out.
    if (bar < 0 || s->bars[static_cast<std::size_t>(bar)].date != date) continue;
    switch (indicator.source) {
      case Source::kField:
        values.push_back(FieldOf(*s, bar, indicator.field));
        break;
      case Source::kPositionChange: {
        const auto net = static_cast<float>(static_cast<double>(FieldOf(*s, bar, kBullVolume)) -
                                            static_cast<double>(FieldOf(*s, bar, kBearVolume)));
        // 600000 on 20240102: (700 - 500) / 50000 * 100 = 0.4.
        values.push_back(static_cast<float>(static_cast<double>(net) /
                                            static_cast<double>(FieldOf(*s, bar, kFloatShares)) * 100.0));
        break;
      }
      case Source::kNetFlow:
        values.push_back(static_cast<float>(static_cast<double>(FieldOf(*s, bar, kBullAmount)) -
                                            static_cast<double>(FieldOf(*s, bar, kBearAmount))));
        break;
    }
  }
  return Reduce(values, indicator.reduction);
}

float ExpectedPriceStat(const Host& host, int position, int date) {
  std::vector<float> values;
  for (const std::string& code : MembersOn(date)) {
    const StockData* s = StockOf(host, code);
    // Zeros count too: on 20240102 the prices are 8, 0, 10 and 0, and the median is 4.
    values.push_back(s == nullptr ? 0.0f : FieldOf(*s, BarOnOrBefore(DatesOf(s->bars), date), kPrice));
  }
  return Reduce(values, kPriceStatReductions[position]);
}

void ComputeAll(Host& host, IndicatorSet set, const std::vector<int>& ids, Computed* out) {
  for (int id : ids) {
    void* context = host.AddContext(kFixtureSectorCode, kFixtureDates, ids);
    char name[64];
    std::memset(name, 0, sizeof name);
    set.GetOutputName(name, id);
    out->names.push_back(TextIn(name, sizeof name));
    // Marks the end of the log, so that only the calls made during this Compute are counted below.
    const std::size_t before = host.calls().size();
    out->results.push_back(set.Compute(context, 0x11111111, 0x22222222, id));
    const std::vector<std::string> during(host.calls().begin() + static_cast<std::ptrdiff_t>(before),
                                          host.calls().end());
    out->unknownAsks.push_back(Count(during, std::string("QuoteSource.FindStock(") + kUnknownStock + ")"));
    out->values.push_back(host.Output(context, id));
    out->clean.push_back(UntouchedExcept(host.context(context), id));
  }
}

}  // namespace conformance
