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
// case; other columns are ignored. A file needs a date and a close column.
//
// Units. The host holds one set of units: prices in CNY, volume in shares,
// amount in CNY, float share capital in shares, price change and turnover
// in percent. The header tells the file's dialect, and with it the units
// its source writes (see kUnitShifts in the .cpp): tushare-style (ts_code
// or trade_date) writes vol in lots of 100 shares, amount in thousands of
// CNY and float_share in units of 10,000 shares; akshare-style (日期)
// writes 成交量 in lots; baostock-style (tradestatus, pctChg or preclose)
// and canonical files write the host's units. A converted value is the
// cell's decimal with its point moved, rounded once to a float, so
// "12.345" thousand CNY is exactly the float nearest 12345. Rows that a
// source marks as not traded (tradestatus 0) are no bars, and so are rows
// whose every value is empty; a row with values and an empty close is an
// error. A code column (ts_code, code, 股票代码, 代码, 证券代码) must name
// the stock of the file's name.
//
// Reading is the first stage of the intake road (data_root.h): every file,
// whatever its layout, becomes per-stock pieces that keep where they came
// from (the file's info: dialect, units read in, columns, names; each bar's
// line). Nothing here proves units or joins pieces: the stages after it do
// that for every piece alike (quote_proof.h, quote_assembly.h).
#ifndef QUILLMARK_REFHOST_DATA_QUOTE_CSV_H_
#define QUILLMARK_REFHOST_DATA_QUOTE_CSV_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/data/day_bars.h"
#include "refhost/data/input_error.h"

namespace qm::refhost {

// What QuoteColumnField answers for a header cell that names no field.
constexpr int kDateColumn = -1;
constexpr int kIgnoredColumn = -2;
constexpr int kTradeStatusColumn = -3;
constexpr int kCodeColumn = -4;  // the stock's code (ts_code, code, 股票代码, ...)

// The field number that the header cell `name` (UTF-8) stands for, or
// kDateColumn, kTradeStatusColumn, or kIgnoredColumn for a column the host
// ignores, or kCodeColumn.
int QuoteColumnField(std::string_view name);

// The source a quote file comes from, as its header tells.
enum class QuoteDialect { kCanonical, kTushare, kAkshare, kBaostock };
constexpr int kQuoteDialectCount = 4;

// "canonical", "tushare-style", "akshare-style", "baostock-style".
const char* QuoteDialectName(QuoteDialect dialect);

// The canonical name of `field` ("close", "float_shares", ...).
const char* QuoteFieldName(int field);

struct QuoteReadOptions {
  bool rawUnits = false;  // keep every number as written
  // The stock the file's name gives ("600000.SH" of 600000.SH.csv; GBK, as
  // host paths are); a code column must name the same stock (by StockKey).
  // Empty: not checked.
  std::string fileCode;
  // Units stated by the root (units.csv): the power of ten that turns the
  // file's volume, amount and float shares into the host's units, or
  // kDialectUnits for the dialect's own; a file with stated units is not
  // checked by its numbers.
  bool unitsStated = false;
  // The file's name is no stock's code: with a code column, it is a long
  // table, its rows many stocks' bars told apart by that column.
  bool longTable = false;
  // A file with turnover or float shares but no volume and no amount is read
  // as a supplement to other files' bars (a close it has is only checked
  // against theirs), not refused.
  bool supplements = false;
  std::array<int, 3> statedShifts{};  // volume, amount, float shares
};
constexpr int kDialectUnits = 1000;

// What a quote file held besides its bars.
struct QuoteFileInfo {
  QuoteDialect dialect = QuoteDialect::kCanonical;
  // The conversions applied, as "vol x100, amount x1000"; empty for none.
  std::string conversion;
  // Bit f set: the file has a column for field f.
  std::uint32_t fieldsPresent = 0;
  // Rows marked as not traded, which gave no bar.
  std::size_t notTraded = 0;
  // Rows whose every value is empty (a left merge onto a calendar writes
  // them for the days a stock did not trade), which gave no bar.
  std::size_t emptyRows = 0;
  // Bars whose cell of a field was empty, read as 0 (all stocks of a long
  // table together).
  std::array<std::size_t, kFieldCount> emptyCells{};
  bool longTable = false;  // read as a long table
  bool supplement = false;  // a supplement (no volume or amount): to be joined by code and date
  // The header's name of each field's column (GBK; empty: none) and the
  // power of ten its numbers were moved by into the host's units.
  std::array<std::string, kFieldCount> columnNames;
  std::array<int, kFieldCount> shifts{};
  // False when the units are not to be proven by the numbers: read as
  // written (--raw-units) or stated by units.csv.
  bool unitsChecked = true;
  // The header's columns that no field reads (GBK, cut to a bounded length).
  std::vector<std::string> unusedColumns;
  // The one-stock ParseQuoteCsv only: the verdict of the units proof
  // (quote_proof.h) on the file's bars.
  std::string unitProblem;
  std::string adjustedNote;
};

// Parses the decimal number `text` (surrounding spaces allowed, an optional
// sign, digits with an optional fraction, an optional exponent with an
// optional sign) into the nearest float. False for anything else, a value
// out of the float range included.
bool ParseDecimal(std::string_view text, float& value);

// As ParseDecimal, of the number `text` x 10^`shift`: the decimal point is
// moved before the one rounding to float.
bool ParseScaledDecimal(std::string_view text, int shift, float& value);

// Storage that ParseQuoteCsv fills while it reads the rows of a file. One
// thread reuses it from file to file, so that reading many files
// allocates per file (the bars at their exact size), not per row.
struct QuoteScratch {
  std::vector<std::int32_t> dates;
  std::vector<int> lines;  // each row's line, for messages
  std::array<std::vector<float>, kFieldCount> columns;
  std::vector<double> ratios;  // the numbers check of the units
  std::vector<int> stockOfRow;  // long tables: each row's stock
  std::vector<std::size_t> order;
};

// One stock's rows out of one quote file, in date order, with each bar's
// line: what the intake road carries from reading to the stocks' bars.
struct QuotePiece {
  std::string key;      // StockKey of its code
  std::string written;  // its code as the file writes it (GBK): a long table's first row, else the file's name
  DayBars bars;
  // Each bar's line: `lines`, or, when the file's rows of the piece follow
  // each other on consecutive lines (as a clean file's do), nothing stored
  // and the line is firstLine + lineStep x bar.
  std::vector<int> lines;
  int firstLine = 0;
  int lineStep = 0;
  // The line of bar `bar` (0 for a piece without bars).
  int LineOf(std::size_t bar) const {
    if (!lines.empty()) return lines[bar];
    return bars.dates.empty() ? 0 : firstLine + lineStep * static_cast<int>(bar);
  }
  // The units proof's verdict on the piece (quote_proof.h), once proven:
  // what disagrees with its units (it is then left out), and a note of
  // prices that look adjusted. Both empty before, and when all agrees.
  std::string unitProblem;
  std::string adjustedNote;
};

// Reads the quote file `text` into `info` and its `pieces` (replaced): one
// piece of the stock options.fileCode names, or, for a long table
// (options.longTable and a code column), one piece per stock, ascending by
// key. A supplement's empty cells read NaN, to be told apart from 0 until
// it is joined. False with `error` (line, column and message; the caller
// sets the path) for a file that is not UTF-8, lacks a date or a close
// column (a supplement needs no close), names a field twice, or has a row
// with fewer cells than the header, a date or number that does not parse,
// an empty close among other values, a code of another stock than
// options.fileCode, or a date repeated (within one stock of a long table:
// naming both lines). A row whose values are all empty is no bar (counted
// in info.emptyRows). `scratch` holds the rows meanwhile.
bool ReadQuotePieces(std::string_view text, const QuoteReadOptions& options, QuoteFileInfo& info,
                     std::vector<QuotePiece>& pieces, InputError& error, QuoteScratch& scratch);

// A file of one stock: ReadQuotePieces, its one piece's bars into `bars`
// (replaced), and the units proof of them (quote_proof.h) into
// info.unitProblem and info.adjustedNote when info.unitsChecked. Refuses
// what ReadQuotePieces refuses.
bool ParseQuoteCsv(std::string_view text, const QuoteReadOptions& options, DayBars& bars,
                   QuoteFileInfo& info, InputError& error);
// The same with `scratch` for the rows (its contents replaced).
bool ParseQuoteCsv(std::string_view text, const QuoteReadOptions& options, DayBars& bars,
                   QuoteFileInfo& info, InputError& error, QuoteScratch& scratch);
// The same with the default options, without the info.
bool ParseQuoteCsv(std::string_view text, DayBars& bars, InputError& error);

// Finds the first byte of `text` that is not part of valid UTF-8. False
// when there is none; true with its 1-based `line` and the 1-based `byte`
// position within that line otherwise.
bool FindInvalidUtf8(std::string_view text, int& line, int& byte);

// The message for a file that is not UTF-8, its first bad byte on `line`.
std::string NotUtf8Message(std::string_view text, int line, int byte);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_QUOTE_CSV_H_
