// The sector computations written out step by step, without a shortcut: the
// slow and obvious versions that the shipped ones are measured against and
// checked against, bit for bit.
//
// Every bar asks the sector history model for its members anew, every member
// of every bar is looked up in the series cache and found in its series by
// FindDate, and the money-flow positions reach the OutputTable through the
// host for every member. Medians sort the whole array. Nothing is kept
// between bars but the output. These functions read the snapshot of the
// plug-in core that UseCore took, as the shipped computations read the
// snapshot of the core they were made with, and use only its public queries
// (GetConstituents, FindSeries, the host's services).
//
// The median order is the exact ascending order of the values, with -0
// before +0 and every NaN after +infinity, NaNs in the order of their bits
// read as an unsigned integer: a total order on bit patterns, which a sort
// with the tolerance of 1e-6 is allowed to produce, so that the result does
// not depend on the sorting algorithm.
#ifndef QUILLMARK_TESTING_LITERAL_COMPUTE_H_
#define QUILLMARK_TESTING_LITERAL_COMPUTE_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

class CalcContext;
class IndicatorSet;
class PluginCore;

namespace literal {

// Makes the current snapshot of `core` (null: none, every sector empty) what
// the functions below read, until the next call. Call it before they run,
// not while they run on other threads, and again after the core published
// a new snapshot (a second Initialize, the plug-in object's end).
void UseCore(PluginCore* core);

// True when `a` sorts before `b` in the median order above.
bool MedianBefore(float a, float b);

// Compute of the basic set `set` (its eleven output ids are read through
// GetOutputId) for `outputId`: 0, or 101 with nothing written.
int ComputeBasic(IndicatorSet* set, CalcContext* context, int outputId);

// Compute of a price-statistics series `series` (two output ids): 0, or
// 101 with nothing written. A member whose FindDate finds no bar is read at
// bar -1, and the host's answer counts.
int ComputePriceStat(IndicatorSet* series, CalcContext* context, int outputId);

// The values that a computation reduces, bar by bar: those of bar i are
// values[offsets[i]] up to values[offsets[i + 1]], in list order.
struct GatheredValues {
  std::vector<float> values;
  std::vector<std::size_t> offsets;  // one more than the bars
};

// The values that ComputeBasic collects for basic position `position` on
// each bar of `context` (security and bars present), by the same steps.
void GatherBasic(int position, CalcContext* context, GatheredValues& out);

// The prices that ComputePriceStat reduces on each bar of `context`.
void GatherPriceStat(CalcContext* context, GatheredValues& out);

// The average-price index, kept in a hash map from bar position to value.
class AvgPriceCalc {
 public:
  AvgPriceCalc() = default;
  AvgPriceCalc(const AvgPriceCalc&) = delete;
  AvgPriceCalc& operator=(const AvgPriceCalc&) = delete;

  // Computes the index of `context` (not null) from the bar of
  // `initialDate` on.
  void Calculate(CalcContext* context, std::int32_t initialDate, float priceMedianCoef,
                 float changeMedianCoef);
  // The stored value of `bar`, 0 where there is none.
  float GetAvgPrice(std::int32_t bar) const;

  std::int32_t startBar() const { return startBar_; }
  float initialValue() const { return initialValue_; }
  std::int32_t computed() const { return computed_; }

 private:
  float CalcInitialValue(const std::vector<std::string>& codes, std::int32_t date);

  CalcContext* context_ = nullptr;
  std::int32_t initialDate_ = 0;
  float priceMedianCoef_ = 0.0f;
  float changeMedianCoef_ = 0.0f;
  std::int32_t startBar_ = -1;
  float initialValue_ = 0.0f;
  std::unordered_map<std::int32_t, float> values_;
  std::int32_t computed_ = 0;
};

}  // namespace literal
}  // namespace qm

#endif  // QUILLMARK_TESTING_LITERAL_COMPUTE_H_
