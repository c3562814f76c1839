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
// member of every bar, so they are made once per call. The members of each
// bar come from one SectorWalk per call (sector_walk.h), which looks each
// member's series up once and steps through it bar by bar; the call reads
// one snapshot of the core throughout.
//
// ComputeBasicSector gives all eleven outputs of a sector from one walk,
// reading each member's bar once for all of them and reducing each output
// exactly as Compute does.
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "interface/market_data.h"
#include "interface/registry.h"
#include "indicators/basic/basic_group.h"
#include "sectorcalc/reduction.h"
#include "sectorcalc/sector_walk.h"
#include "plugin/module_state.h"
#include "plugin/plugin_core.h"

namespace qm {
namespace {

// The formula fields of one call, for the positions that use them.
struct FormulaFields {
  bool tableFound = false;  // the OutputTable could be reached
  bool found = false;       // both outputs exist
  int bull = -1;
  int bear = -1;
};

// Looks up the OutputTable of the host of snapshot `data` and the two
// formula outputs of `source`.
FormulaFields LookUpFormulaFields(const CoreData* data, ValueSource source) {
  FormulaFields fields;
  IndicatorRegistry* registry = data != nullptr ? data->FindIndicatorRegistry() : nullptr;
  OutputTable* table = registry != nullptr ? registry->GetOutputTable() : nullptr;
  if (table == nullptr) return fields;
  fields.tableFound = true;
  const FormulaOutputs outputs = FormulaOutputsOf(source);
  const bool bullFound = table->FindOutput(outputs.bull, &fields.bull) != 0;
  const bool bearFound = table->FindOutput(outputs.bear, &fields.bear) != 0;
  fields.found = bullFound && bearFound;
  return fields;
}

// A member's value on its bar `bar` for a formula source `S` (the
// position change or the net flow): 0 when either formula output is
// unknown.
template <ValueSource S>
float FormulaValue(DaySeries* series, int bar, const FormulaFields& formulas) {
  float value = 0.0f;
  if (formulas.found) {
    const float bull = series->GetValue(bar, formulas.bull);
    const float bear = series->GetValue(bar, formulas.bear);
    value = static_cast<float>(static_cast<double>(bull) - static_cast<double>(bear));
    if constexpr (S == ValueSource::kPositionChange) {
      const float floatShares = series->GetValue(bar, kFieldFloatShares);
      // No guard: a float share capital of 0 gives an infinity or a
      // NaN, which the median orders (MedianLess) and the mean carries.
      value = static_cast<float>(static_cast<double>(value) / static_cast<double>(floatShares) *
                                 100.0);
    }
  }
  return value;
}

// What a member contributes on a day to an indicator whose values come
// from `S`: true with `out` set, false when the member has no series or no
// bar of exactly that date. Formula values need the OutputTable reached;
// when either output is unknown they are 0, and still count.
template <ValueSource S>
struct Contribution {
  int field;                      // kField: the field read
  const FormulaFields* formulas;  // the others: the bull and bear fields

  bool operator()(MemberSeries& member, int date, float& out) const {
    DaySeries* series = member.series();
    int bar;
    if (series == nullptr || !member.BarOn(date, &bar)) return false;
    if constexpr (S == ValueSource::kField) {
      out = series->GetValue(bar, field);
    } else {
      out = FormulaValue<S>(series, bar, *formulas);
    }
    return true;
  }
};

// The fields the basic indicators read, each once per member and bar in
// ComputeBasicSector; then the two formula values.
constexpr int kRecordFields[] = {kFieldTurnover, kFieldFloatShares, kFieldChangePercent,
                                 kFieldVolume, kFieldAmount};
constexpr int kFieldValues = static_cast<int>(std::size(kRecordFields));
constexpr int kPositionChangeValue = kFieldValues;
constexpr int kNetFlowValue = kFieldValues + 1;

// A member's values on one bar for every basic indicator at once.
struct BasicRecord {
  float values[kFieldValues + 2];
};

// Where in a BasicRecord the values of `indicator` lie.
int RecordValueOf(const BasicIndicator& indicator) {
  switch (indicator.source) {
    case ValueSource::kPositionChange:
      return kPositionChangeValue;
    case ValueSource::kNetFlow:
      return kNetFlowValue;
    case ValueSource::kField:
      break;
  }
  for (int i = 0; i < kFieldValues; ++i)
    if (kRecordFields[i] == indicator.field) return i;
  return -1;
}

// Fills bars 0 to the walk's last of `buffer` with the `reduction` of the
// contributions that `collect` gives.
template <class Collect>
void ComputeBars(SectorWalk& walk, Reduction reduction, const Collect& collect, float* buffer) {
  if (reduction == Reduction::kMedian) {
    std::vector<std::uint32_t> scratch(2 * walk.width());
    walk.RunKeys(collect, [&](int i, const std::uint32_t* keys, std::size_t n) {
      buffer[i] = MedianOfKeys(keys, n, scratch.data());
    });
  } else if (reduction == Reduction::kMean) {
    walk.RunSums(collect, [&](int i, double sum, std::size_t n) { buffer[i] = MeanOfSum(sum, n); });
  } else {
    walk.RunSums(collect, [&](int i, double sum, std::size_t) { buffer[i] = TotalOfSum(sum); });
  }
}

}  // namespace

int ComputeBasicSector(const PluginCore* core, CalcContext* context,
                       float* const outputs[kBasicIndicatorCount]) {
  return HostCall(kIndicatorRefused, [&] {
    if (context == nullptr) return kIndicatorRefused;
    const int count = context->GetBarCount();
    if (count <= 0) return kIndicatorRefused;
    SecurityRef* sector = context->GetSecurity();
    if (sector == nullptr) return kIndicatorRefused;

    CoreSnapshot data = SnapshotOf(core);
    const FormulaFields volumes = LookUpFormulaFields(data.get(), ValueSource::kPositionChange);
    const FormulaFields amounts = LookUpFormulaFields(data.get(), ValueSource::kNetFlow);
    std::vector<int> dates;
    BarDates(context, 0, count, dates);
    SectorWalk walk(std::move(data), sector, dates);
    std::vector<BasicRecord> rows;
    std::vector<std::uint32_t> keys(walk.width()), scratch(2 * walk.width());
    const auto collect = [&](MemberSeries& member, int date, BasicRecord& record) {
      DaySeries* series = member.series();
      int bar;
      if (series == nullptr || !member.BarOn(date, &bar)) return false;
      for (int i = 0; i < kFieldValues; ++i) record.values[i] = series->GetValue(bar, kRecordFields[i]);
      record.values[kPositionChangeValue] =
          FormulaValue<ValueSource::kPositionChange>(series, bar, volumes);
      record.values[kNetFlowValue] = FormulaValue<ValueSource::kNetFlow>(series, bar, amounts);
      return true;
    };
    // Each output reduces its value of the bar's records as Compute reduces
    // them: a median of their keys, or a sum in double in list order from
    // 0; a formula output without a reachable OutputTable is 0.
    const auto reduce = [&](int bar, const BasicRecord* records, std::size_t n) {
      for (int p = 0; p < kBasicIndicatorCount; ++p) {
        const BasicIndicator& indicator = kBasicIndicators[p];
        const bool tableFound = indicator.source == ValueSource::kField ||
                                (indicator.source == ValueSource::kPositionChange ? volumes : amounts)
                                    .tableFound;
        if (!tableFound) {
          outputs[p][bar] = 0.0f;
          continue;
        }
        const int value = RecordValueOf(indicator);
        if (indicator.reduction == Reduction::kMedian) {
          for (std::size_t j = 0; j < n; ++j) keys[j] = MedianKey(records[j].values[value]);
          outputs[p][bar] = MedianOfKeys(keys.data(), n, scratch.data());
          continue;
        }
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) sum += static_cast<double>(records[j].values[value]);
        outputs[p][bar] = indicator.reduction == Reduction::kMean ? MeanOfSum(sum, n) : TotalOfSum(sum);
      }
    };
    walk.RunRecords(rows, collect, reduce);
    return kIndicatorOk;
  });
}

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
    // One snapshot of the core for the whole call: its services, history
    // and series stay as they are while the call reads them.
    CoreSnapshot data = SnapshotOf(owner_->core());
    FormulaFields formulas;
    if (indicator.source != ValueSource::kField) formulas = LookUpFormulaFields(data.get(), indicator.source);

    std::vector<int> dates;
    BarDates(context, 0, count, dates);
    if (indicator.source != ValueSource::kField && !formulas.tableFound) {
      // No member can contribute: every bar reduces no values.
      for (int i = 0; i < count; ++i) buffer[i] = 0.0f;
      return kIndicatorOk;
    }
    SectorWalk walk(std::move(data), sector, dates);
    switch (indicator.source) {
      case ValueSource::kField:
        ComputeBars(walk, indicator.reduction,
                    Contribution<ValueSource::kField>{indicator.field, &formulas}, buffer);
        break;
      case ValueSource::kPositionChange:
        ComputeBars(walk, indicator.reduction,
                    Contribution<ValueSource::kPositionChange>{indicator.field, &formulas}, buffer);
        break;
      case ValueSource::kNetFlow:
        ComputeBars(walk, indicator.reduction,
                    Contribution<ValueSource::kNetFlow>{indicator.field, &formulas}, buffer);
        break;
    }
    return kIndicatorOk;
  });
}

}  // namespace qm
