// The eleven basic sector indicators, one row per position.
//
// A position is the index that the group's FindIndicator, the set's output
// ids and the computation share. Each row says what a constituent
// contributes on a day and how the contributions of one bar are reduced:
//   kField           the value of one DaySeries field on that day;
//   kPositionChange  (bull-side volume - bear-side volume) in percent of
//                    the float share capital (field 7);
//   kNetFlow         bull-side amount - bear-side amount.
// The bull and bear values are the host's formula outputs named in
// FormulaOutputsOf, whose field numbers the host's OutputTable gives.
#ifndef QUILLMARK_INDICATORS_BASIC_BASIC_INDICATORS_H_
#define QUILLMARK_INDICATORS_BASIC_BASIC_INDICATORS_H_

#include "interface/market_data.h"
#include "sectorcalc/reduction.h"

namespace qm {

enum class ValueSource { kField, kPositionChange, kNetFlow };

struct BasicIndicator {
  const char* name;      // GBK, as the host finds it
  ValueSource source;
  int field;             // the field read, for ValueSource::kField
  Reduction reduction;
};

constexpr int kBasicIndicatorCount = 11;

constexpr BasicIndicator kBasicIndicators[kBasicIndicatorCount] = {
    {"换手率中位数", ValueSource::kField, kFieldTurnover, Reduction::kMedian},
    {"算术平均换手率", ValueSource::kField, kFieldTurnover, Reduction::kMean},
    {"流通盘中位数", ValueSource::kField, kFieldFloatShares, Reduction::kMedian},
    {"算术平均流通盘", ValueSource::kField, kFieldFloatShares, Reduction::kMean},
    {"涨跌幅中位数", ValueSource::kField, kFieldChangePercent, Reduction::kMedian},
    {"算术平均涨跌幅", ValueSource::kField, kFieldChangePercent, Reduction::kMean},
    {"成交量累计", ValueSource::kField, kFieldVolume, Reduction::kTotal},
    {"成交额累计", ValueSource::kField, kFieldAmount, Reduction::kTotal},
    {"增减仓中位数", ValueSource::kPositionChange, -1, Reduction::kMedian},
    {"算术平均增减仓", ValueSource::kPositionChange, -1, Reduction::kMean},
    {"资金流向净额累计", ValueSource::kNetFlow, -1, Reduction::kTotal},
};

// The host's formula outputs whose difference (bull - bear) a source uses.
struct FormulaOutputs {
  const char* bull;
  const char* bear;
};

// The formula outputs of `source`; both null for ValueSource::kField.
constexpr FormulaOutputs FormulaOutputsOf(ValueSource source) {
  switch (source) {
    case ValueSource::kPositionChange:
      return {"多方资金量(1)", "空方资金量(1)"};
    case ValueSource::kNetFlow:
      return {"多方资金额(1)", "空方资金额(1)"};
    case ValueSource::kField:
      break;
  }
  return {nullptr, nullptr};
}

}  // namespace qm

#endif  // QUILLMARK_INDICATORS_BASIC_BASIC_INDICATORS_H_
