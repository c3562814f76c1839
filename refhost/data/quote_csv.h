// The daily-bar files of a data root ("quotes/<code>.csv") read into
// DayBars.
//
// A quote file is UTF-8 CSV (a byte-order mark allowed) with a header row
// and one row per trading day, in either date order; the rows are sorted
// by date. Columns are found by name, in any order: the canonical names
// (date, open, high, low, close, pct_chg, volume, amount, float_shares,
// turnover, bull_volume, bear_volume, bull_amount, bear_amount) and the
// names of common market-data exports (trade_date, vol, float_share,
// turnover_rate, turn, pctChg, and the Chinese 日期, 开盘, 最高, 最低, 收盘,
// 涨跌幅, 成交量, 成交额, 换手率). ASCII letters match without regard to
// case; other columns are ignored. Values are decimal numbers held as
// 32-bit floats; an empty cell reads as 0.
#ifndef QUILLMARK_REFHOST_DATA_QUOTE_CSV_H_
#define QUILLMARK_REFHOST_DATA_QUOTE_CSV_H_

#include <string_view>

#include "refhost/data/day_bars.h"
#include "refhost/data/input_error.h"

namespace qm::refhost {

// The field number that the header cell `name` (UTF-8) stands for, -1 for
// the date column, -2 for a column the host ignores.
int QuoteColumnField(std::string_view name);

// Parses the decimal number `text` (surrounding spaces allowed, an optional
// sign, a fraction and an exponent) into the nearest float. False for
// anything else, a value out of the float range included.
bool ParseDecimal(std::string_view text, float& value);

// Reads the quote file `text` into `bars` (replaced). False with `error`
// (line, column and message; the caller sets the path) for a file without a
// date column, a column named twice, a row with fewer cells than the
// header, a date or number that does not parse, or a date repeated.
bool ParseQuoteCsv(std::string_view text, DayBars& bars, InputError& error);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_QUOTE_CSV_H_
