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
#include <cstdint>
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
      float value = 0.0f;
      if (formulas->found) {
        const float bull = series->GetValue(bar, formulas->bull);
        const float bear = series->GetValue(bar, formulas->bear);
        value = static_cast<float>(static_cast<double>(bull) - static_cast<double>(bear));
        if constexpr (S == ValueSource::kPositionChange) {
          const float floatShares = series->GetValue(bar, kFieldFloatShares);
          // No guard: a float share capital of 0 gives an infinity or a
          // NaN, which the median orders (MedianLess) and the mean carries.
          value = static_cast<float>(static_cast<double>(value) /
                                     static_cast<double>(floatShares) * 100.0);
        }
      }
      out = value;
    }
    return true;
  }
};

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
