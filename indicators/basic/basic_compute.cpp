// Compute of the basic set: the value of one basic indicator for every bar
// of one sector.
//
// For each bar the sector's members on the bar's date each contribute at
// most one value, read from their own series at the bar of exactly that
// date; the bar's value is the reduction of the contributions (0 when there
// are none). A member without a series or without a bar of that date (a
// suspended stock) is left out. For the position change and the net flow,
// the host's OutputTable names the fields of the bull-side and bear-side
// formula outputs; a member whose day exists but for which either output is
// unknown contributes 0. Those look-ups give the same answers for every
// member of every bar, so they are made once per call.
#include <string>
#include <vector>

#include "host/market_data.h"
#include "host/registry.h"
#include "indicators/basic/basic_group.h"
#include "indicators/basic/constituents.h"
#include "plugin/module_state.h"
#include "plugin/sector_plugin.h"

namespace qm {
namespace {

// The formula fields of one call, for the positions that use them.
struct FormulaFields {
  bool tableFound = false;  // the OutputTable could be reached
  bool found = false;       // both outputs exist
  int bull = -1;
  int bear = -1;
};

// Looks up the OutputTable and the two formula outputs of `source`.
FormulaFields LookUpFormulaFields(ValueSource source) {
  FormulaFields fields;
  IndicatorRegistry* registry = FindIndicatorRegistry();
  OutputTable* table = registry != nullptr ? registry->GetOutputTable() : nullptr;
  if (table == nullptr) return fields;
  fields.tableFound = true;
  const FormulaOutputs outputs = FormulaOutputsOf(source);
  const bool bullFound = table->FindOutput(outputs.bull, &fields.bull) != 0;
  const bool bearFound = table->FindOutput(outputs.bear, &fields.bear) != 0;
  fields.found = bullFound && bearFound;
  return fields;
}

// The contribution of member `code` on `date` to `indicator`, appended to
// `values`; nothing when the member has no series, no bar of exactly that
// date or (formula values) no reachable OutputTable.
void Collect(const BasicIndicator& indicator, const FormulaFields& formulas,
             const std::string& code, int date, std::vector<float>& values) {
  const bool formula = indicator.source != ValueSource::kField;
  if (formula && !formulas.tableFound) return;
  DaySeries* series = ConstituentSeries(code);
  if (series == nullptr) return;
  const int bar = series->FindDate(date);
  if (bar == -1 || series->GetDate(bar) != date) return;
  if (!formula) {
    values.push_back(series->GetValue(bar, indicator.field));
    return;
  }
  float value = 0.0f;
  if (formulas.found) {
    const float bull = series->GetValue(bar, formulas.bull);
    const float bear = series->GetValue(bar, formulas.bear);
    value = static_cast<float>(static_cast<double>(bull) - static_cast<double>(bear));
    if (indicator.source == ValueSource::kPositionChange) {
      const float floatShares = series->GetValue(bar, kFieldFloatShares);
      // No guard: a float share capital of 0 gives an infinity or a NaN,
      // which the median orders (MedianLess) and the mean carries.
      value = static_cast<float>(static_cast<double>(value) / static_cast<double>(floatShares) *
                                 100.0);
    }
  }
  values.push_back(value);
}

}  // namespace

int QM_CALL CBasicIndicatorSet::Compute(CalcContext* context, std::int32_t, std::int32_t,
                                        int outputId) {
  return HostCall(kIndicatorRefused, [&] {
    if (context == nullptr) return kIndicatorRefused;
    const int position = PositionOf(outputId);
    if (position < 0) return kIndicatorRefused;
    float* buffer = context->GetOutputBuffer(outputId);
    if (buffer == nullptr) return kIndicatorRefused;
    const int count = context->GetBarCount();
    if (count <= 0) return kIndicatorRefused;
    SecurityRef* sector = context->GetSecurity();
    if (sector == nullptr) return kIndicatorRefused;

    const BasicIndicator& indicator = kBasicIndicators[position];
    FormulaFields formulas;
    if (indicator.source != ValueSource::kField) formulas = LookUpFormulaFields(indicator.source);

    std::vector<std::string> codes;
    std::vector<float> values;
    for (int i = 0; i < count; ++i) {
      const int date = context->GetBarDate(i);
      ConstituentsOn(sector, date, codes);
      values.clear();
      for (const std::string& code : codes) Collect(indicator, formulas, code, date, values);
      buffer[i] = Reduce(indicator.reduction, values);
    }
    return kIndicatorOk;
  });
}

}  // namespace qm
