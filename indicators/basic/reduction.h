// Reductions of the constituents' values of one bar to the bar's value.
//
// Every sector indicator collects one 32-bit float per constituent for a
// bar and reduces them to their median, their mean or their total. Sums
// and the middle pair of a median are formed in double precision and the
// result is rounded to a 32-bit float once, when it is returned. No values
// give 0.
//
// The median orders the values by MedianLess, a total order on floats.
// Sorting with a tolerance (values within 1e-6 counting as equal) is not a
// strict weak ordering and would make the sort undefined; the exact
// ascending order is one that such a tolerant sort is allowed to produce,
// so the median is one of the values the tolerant rule permits.
#ifndef QUILLMARK_INDICATORS_BASIC_REDUCTION_H_
#define QUILLMARK_INDICATORS_BASIC_REDUCTION_H_

#include <vector>

namespace qm {

enum class Reduction {
  kNone,    // not an indicator of the group: always 0
  kMedian,  // the middle value, or the mean of the two middle values
  kMean,    // the arithmetic mean
  kTotal,   // the sum
};

// True when `a` sorts before `b` in the median order: ascending by value,
// -0 and +0 equal, infinities at their ends, and every NaN after +infinity
// and equal to every other NaN. A strict weak ordering on all floats.
bool MedianLess(float a, float b);

// The reduction of `values` as a 32-bit float: 0 when `values` is empty or
// `reduction` is kNone. A median reorders `values`; the others read them
// in order.
float Reduce(Reduction reduction, std::vector<float>& values);

}  // namespace qm

#endif  // QUILLMARK_INDICATORS_BASIC_REDUCTION_H_
