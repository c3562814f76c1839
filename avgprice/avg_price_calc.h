// CAvgPriceCalc: the average stock price index of one sector, per bar.
//
// The index starts on the user's initial date at a blend of the
// constituents' mean and median price on that date,
//   initial = (1 - priceMedianCoef) * mean + priceMedianCoef * median,
// and from there moves bar by bar with a blend of the constituents' mean and
// median change of the day (in percent),
//   v[i] = v[i-1] * ((1 - k) * (1 + meanChange/100) + k * (1 + medianChange/100)),
// with k the change-median coefficient. The constituents of a bar are the
// sector's members on the bar's date; each one's value is read from its own
// daily series on exactly that date, and a stock without a bar on that day is
// left out. Values are 32-bit floats; sums, means, medians and the formulas
// run in double and every stored result is rounded to float once.
//
// The series is keyed by bar position of the pane's series and is replaced
// as a whole by Calculate; nothing else changes it. A calculation walks the
// sector once (sectorcalc/sector_walk.h): each member's series is
// looked up once and stepped through bar by bar. The chart layer owns one
// calculator and uses it on the host's user-interface thread only. The
// calculator holds a reference to the plug-in core whose history and series
// it reads.
#ifndef QUILLMARK_AVGPRICE_AVG_PRICE_CALC_H_
#define QUILLMARK_AVGPRICE_AVG_PRICE_CALC_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "interface/market_data.h"
#include "plugin/plugin_core.h"

namespace qm {

class BarReduction;
class CalcContext;

// The two fields of a constituent's DaySeries that the index reads
// (interface/market_data.h numbers them).
constexpr int kAvgPriceFieldPrice = kFieldPrice;
constexpr int kAvgPriceFieldChange = kFieldChangePercent;

class CAvgPriceCalc final {
 public:
  // A calculator on `core`'s history and series (null: no sector has
  // members).
  explicit CAvgPriceCalc(CoreRef core) : core_(std::move(core)) {}
  CAvgPriceCalc(const CAvgPriceCalc&) = delete;
  CAvgPriceCalc& operator=(const CAvgPriceCalc&) = delete;

  // Computes the index of `context`'s security for every bar from the bar of
  // `initialDate` (bar 0 when the context has no such bar) to the last one.
  // The four arguments are always kept; when the context names no security
  // nothing else changes and the earlier series stays. `context` stays the
  // host's and must outlive the calculator's queries.
  void Calculate(CalcContext* context, std::int32_t initialDate, float priceMedianCoef,
                 float changeMedianCoef);

  // The index at `bar`; 0 before any calculation, before the start bar, at
  // or beyond the bar count of the context passed last (asked anew on every
  // call), and where the last calculation stored no value.
  float GetAvgPrice(std::int32_t bar) const;

  // What the last Calculate was given.
  CalcContext* context() const { return context_; }
  std::int32_t initialDate() const { return initialDate_; }
  float priceMedianCoef() const { return priceMedianCoef_; }
  float changeMedianCoef() const { return changeMedianCoef_; }
  // The bar of the initial value; -1 before the first calculation.
  std::int32_t startBar() const { return startBar_; }
  // The value at the start bar of the last calculation that reached it.
  float initialValue() const { return initialValue_; }
  // 1 once a calculation found a security; never reset.
  std::int32_t computed() const { return computed_; }

 private:
  // The blend of the mean and median of `prices` (the members' prices on
  // the initial date); also stored as initialValue_.
  float CalcInitialValue(BarReduction& prices);

  CoreRef core_;
  CalcContext* context_ = nullptr;
  std::int32_t initialDate_ = 0;
  float priceMedianCoef_ = 0.0f;
  float changeMedianCoef_ = 0.0f;
  std::int32_t startBar_ = -1;
  float initialValue_ = 0.0f;
  // The value of bar startBar_ + i at index i: the bars of a calculation are
  // exactly startBar_ to the bar count less one, so a vector is the map.
  std::vector<float> values_;
  std::int32_t computed_ = 0;
};

}  // namespace qm

#endif  // QUILLMARK_AVGPRICE_AVG_PRICE_CALC_H_
