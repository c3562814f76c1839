#include "refhost/data/quote_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "refhost/data/csv.h"
#include "refhost/data/dates.h"

namespace qm::refhost {
namespace {

constexpr int kDateColumn = -1;
constexpr int kIgnoredColumn = -2;

struct ColumnName {
  const char* name;  // GBK; ASCII letters match without regard to case
  int field;
};

constexpr ColumnName kColumnNames[] = {
    {"date", kDateColumn},
    {"trade_date", kDateColumn},
    {"日期", kDateColumn},
    {"open", kOpen},
    {"开盘", kOpen},
    {"high", kHigh},
    {"最高", kHigh},
    {"low", kLow},
    {"最低", kLow},
    {"close", kClose},
    {"收盘", kClose},
    {"pct_chg", kPctChg},
    {"pctChg", kPctChg},
    {"涨跌幅", kPctChg},
    {"volume", kVolume},
    {"vol", kVolume},
    {"成交量", kVolume},
    {"amount", kAmount},
    {"成交额", kAmount},
    {"float_shares", kFloatShares},
    {"float_share", kFloatShares},
    {"turnover", kTurnover},
    {"turnover_rate", kTurnover},
    {"turn", kTurnover},
    {"换手率", kTurnover},
    {"bull_volume", kBullVolume},
    {"bear_volume", kBearVolume},
    {"bull_amount", kBullAmount},
    {"bear_amount", kBearAmount},
};

// A cell of the UTF-8 file as GBK text, for names and messages.
std::string CellText(std::string_view cell) {
  cell = Trim(cell);
  for (const char c : cell)
    if (static_cast<unsigned char>(c) >= 0x80) return gbk::FromUtf8(cell);
  return std::string(cell);
}

const char* FieldName(int field) {
  for (const ColumnName& c : kColumnNames)
    if (c.field == field) return c.name;
  return "?";
}

InputError At(int line, int column, std::string message) {
  InputError e;
  e.line = line;
  e.column = column;
  e.message = std::move(message);
  return e;
}

// The message for a date seen twice.
std::string Repeated(std::int32_t date, int firstLine) {
  return "date " + std::to_string(date) + " repeated (first on line " + std::to_string(firstLine) +
         ")";
}

}  // namespace

int QuoteColumnField(std::string_view name) {
  const std::string text = CellText(name);
  for (const ColumnName& c : kColumnNames)
    if (gbk::CompareNoCase(text, c.name) == 0) return c.field;
  return kIgnoredColumn;
}

namespace {

// The careful reading of a decimal: any form from_chars takes (exponents
// included), correctly rounded, finite only.
bool ParseDecimalCarefully(std::string_view text, float& value) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return false;
  }
  if (text.empty()) return false;
  for (const char c : text)  // from_chars would also take "inf", "nan" and hex digits
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')) return false;
  float parsed = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool ParseDecimal(std::string_view text, float& value) {
  text = Trim(text);
  // The fast way, for plain decimals such as "-12.34": the digits as an
  // integer m and the count k of fraction digits, then m / 10^k in double,
  // which is exact for m < 2^53 and k <= 22 but for the one rounding, and
  // then to float. That second rounding is the correct one unless the
  // double lies exactly halfway between two floats; such values, and every
  // other form, take the careful way.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t mantissa = 0;
  int significant = 0, scale = 0;
  int zeros = 0;  // fraction zeros not yet taken in: trailing ones never are
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point && c == '0') {
        ++zeros;
        continue;
      }
      for (; zeros > 0; --zeros, ++scale, ++significant) mantissa *= 10;
      if (mantissa != 0 || c != '0') ++significant;
      if (significant > 19) return ParseDecimalCarefully(text, value);
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++scale;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return ParseDecimalCarefully(text, value);
    }
  }
  if (!digits) return false;
  if (mantissa >= (std::uint64_t{1} << 53) || scale > 22) return ParseDecimalCarefully(text, value);
  const double exact = scale == 0 ? static_cast<double>(mantissa)
                                  : static_cast<double>(mantissa) / kPowersOfTen[scale];
  if (exact != 0 && (exact < 1e-30 || exact > 1e30)) return ParseDecimalCarefully(text, value);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &exact, sizeof bits);
  if ((bits & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28))
    return ParseDecimalCarefully(text, value);  // halfway between two floats
  const float rounded = static_cast<float>(exact);
  value = negative ? -rounded : rounded;
  return true;
}

bool ParseQuoteCsv(std::string_view text, DayBars& bars, InputError& error) {
  bars = DayBars();
  CsvReader reader(text, ',');
  if (!reader.Next()) {
    error = reader.error().empty() ? At(0, 0, "the file is empty: expected a header row")
                                   : At(reader.errorLine(), 0, reader.error());
    return false;
  }

  // The header: which cell gives which field.
  const std::size_t cells = reader.fields().size();
  std::vector<int> fieldOfCell(cells, kIgnoredColumn);
  std::vector<std::string> names(cells);
  int dateCell = -1;
  int cellOfField[kFieldCount];
  std::fill(std::begin(cellOfField), std::end(cellOfField), -1);
  for (std::size_t i = 0; i < cells; ++i) {
    names[i] = CellText(Excerpt(reader.fields()[i]));
    const int field = QuoteColumnField(reader.fields()[i]);
    const int column = static_cast<int>(i) + 1;
    if (field == kIgnoredColumn) continue;
    int& first = field == kDateColumn ? dateCell : cellOfField[field];
    if (first >= 0) {
      error =
          At(reader.line(), column,
             "column '" + names[i] + "' gives the " + FieldName(field) + " again (column " +
                 std::to_string(first + 1) + " '" + names[static_cast<std::size_t>(first)] + "')");
      return false;
    }
    first = static_cast<int>(i);
    fieldOfCell[i] = field;
  }
  if (dateCell < 0) {
    error = At(reader.line(), 0, "no date column (date, trade_date or 日期)");
    return false;
  }

  // The rows, in file order; each line kept for the messages. Storage grows
  // with the rows read, never ahead of them: a count of line breaks says
  // nothing of how many rows are valid.
  std::vector<int> lines;
  while (reader.Next()) {
    const auto& fields = reader.fields();
    if (fields.size() < cells) {
      error = At(reader.line(), static_cast<int>(fields.size()) + 1,
                 "the row has " + std::to_string(fields.size()) + " cells, the header " +
                     std::to_string(cells));
      return false;
    }
    std::uint32_t date = 0;
    if (!ParseDate(fields[static_cast<std::size_t>(dateCell)], date)) {
      error = At(reader.line(), dateCell + 1,
                 "column '" + names[static_cast<std::size_t>(dateCell)] + "': '" +
                     CellText(Excerpt(fields[static_cast<std::size_t>(dateCell)])) +
                     "' is not a date (yyyymmdd or yyyy-mm-dd)");
      return false;
    }
    bars.dates.push_back(static_cast<std::int32_t>(date));
    lines.push_back(reader.line());
    for (int f = 0; f < kFieldCount; ++f) {
      const int cell = cellOfField[f];
      if (cell < 0) continue;
      const std::string_view value = fields[static_cast<std::size_t>(cell)];
      float number = 0.0f;
      if (!Trim(value).empty() && !ParseDecimal(value, number)) {
        error = At(reader.line(), cell + 1,
                   "column '" + names[static_cast<std::size_t>(cell)] + "': '" + CellText(Excerpt(value)) +
                       "' is not a number");
        return false;
      }
      bars.columns[static_cast<std::size_t>(f)].push_back(number);
    }
  }
  if (!reader.error().empty()) {
    error = At(reader.errorLine(), 0, reader.error());
    return false;
  }
  bars.dates.shrink_to_fit();  // four bytes a value once the rows are known
  for (std::vector<float>& c : bars.columns) c.shrink_to_fit();

  // Date order: ascending as given, newest first (reversed), or any other
  // order (sorted); a date twice is an error in each case.
  const std::size_t n = bars.dates.size();
  const auto& d = bars.dates;
  bool ascending = true, descending = true;
  for (std::size_t i = 1; i < n; ++i) {
    ascending = ascending && d[i - 1] < d[i];
    descending = descending && d[i - 1] > d[i];
  }
  if (!ascending && descending) {
    std::reverse(bars.dates.begin(), bars.dates.end());
    std::reverse(lines.begin(), lines.end());
    for (std::vector<float>& c : bars.columns) std::reverse(c.begin(), c.end());
  } else if (!ascending) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&d](std::size_t a, std::size_t b) { return d[a] < d[b]; });
    for (std::size_t i = 1; i < n; ++i) {
      if (d[order[i - 1]] == d[order[i]]) {
        const std::size_t later = std::max(order[i - 1], order[i]);
        const std::size_t earlier = std::min(order[i - 1], order[i]);
        error = At(lines[later], dateCell + 1, Repeated(d[later], lines[earlier]));
        return false;
      }
    }
    const auto permute = [&order](auto& values) {
      auto sorted = values;
      for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = values[order[i]];
      values.swap(sorted);
    };
    permute(bars.dates);
    for (std::vector<float>& c : bars.columns)
      if (!c.empty()) permute(c);
  }
  return true;
}

}  // namespace qm::refhost
