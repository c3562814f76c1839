#include "refhost/data/quote_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "refhost/data/codes.h"
#include "refhost/data/csv.h"
#include "refhost/data/dates.h"
#include "refhost/data/quote_proof.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm::refhost {
namespace {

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
    {"tradestatus", kTradeStatusColumn},
    {"ts_code", kCodeColumn},
    {"code", kCodeColumn},
    {"股票代码", kCodeColumn},
    {"代码", kCodeColumn},
    {"证券代码", kCodeColumn},
};

// The columns whose source writes other units than the host's, and the
// power of ten that turns their numbers into the host's units.
struct UnitShift {
  QuoteDialect dialect;
  const char* name;  // GBK, as in kColumnNames
  int shift;
};
constexpr UnitShift kUnitShifts[] = {
    {QuoteDialect::kTushare, "vol", 2},          // lots of 100 shares
    {QuoteDialect::kTushare, "amount", 3},       // thousands of CNY
    {QuoteDialect::kTushare, "float_share", 4},  // units of 10,000 shares
    {QuoteDialect::kAkshare, "成交量", 2},       // lots of 100 shares
};

// Header names that tell a dialect, in the order they are tried.
struct DialectMark {
  QuoteDialect dialect;
  const char* name;  // GBK
};
constexpr DialectMark kDialectMarks[] = {
    {QuoteDialect::kTushare, "ts_code"},      {QuoteDialect::kTushare, "trade_date"},
    {QuoteDialect::kAkshare, "日期"},         {QuoteDialect::kBaostock, "tradestatus"},
    {QuoteDialect::kBaostock, "pctChg"},      {QuoteDialect::kBaostock, "preclose"},
};

// Names of the volume and amount columns that no export of a dialect
// writes: a header that tells the dialect but names volume or amount so is
// a cleaned or merged file, whose units the names do not tell. It is read
// in the host's units, and the numbers check below tells whether that is
// right. (A float-share column of another name is read by its own name.)
struct DialectForeignName {
  QuoteDialect dialect;
  const char* name;  // GBK
};
constexpr DialectForeignName kDialectForeignNames[] = {
    {QuoteDialect::kTushare, "volume"},  {QuoteDialect::kTushare, "成交量"},
    {QuoteDialect::kTushare, "成交额"},  {QuoteDialect::kAkshare, "vol"},
    {QuoteDialect::kAkshare, "volume"},  {QuoteDialect::kAkshare, "amount"},
    {QuoteDialect::kBaostock, "vol"},    {QuoteDialect::kBaostock, "成交量"},
    {QuoteDialect::kBaostock, "成交额"},
};

// At most this many column names are listed in a message.
constexpr std::size_t kColumnsListed = 16;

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

// "the file's columns: a, b, c", and a hint when a table merge left two
// copies of a field under suffixed names ("close_x", "close_y").
std::string ColumnsOf(const std::vector<std::string>& names) {
  std::string listed, merged;
  std::size_t mergedCount = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (i < kColumnsListed) listed += (i == 0 ? "" : ", ") + (name.empty() ? "''" : name);
    if (name.size() > 2 && name[name.size() - 2] == '_' &&
        (name.back() == 'x' || name.back() == 'y') &&
        QuoteColumnField(gbk::ToUtf8(name.substr(0, name.size() - 2))) != kIgnoredColumn &&
        mergedCount++ < kColumnsListed)
      merged += (merged.empty() ? "" : ", ") + name;
  }
  if (names.size() > kColumnsListed)
    listed += ", ... (" + std::to_string(names.size()) + " in all)";
  // The hint lists as many names as the columns do, however wide the header.
  if (mergedCount > kColumnsListed) merged += ", ... (" + std::to_string(mergedCount) + " in all)";
  std::string text = "; the file's columns: " + (listed.empty() ? std::string("none") : listed);
  if (!merged.empty())
    text += " (" + merged + ": suffixes a table merge leaves; keep one copy under its own name)";
  return text;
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

const char* QuoteDialectName(QuoteDialect dialect) {
  switch (dialect) {
    case QuoteDialect::kCanonical:
      return "canonical";
    case QuoteDialect::kTushare:
      return "tushare-style";
    case QuoteDialect::kAkshare:
      return "akshare-style";
    case QuoteDialect::kBaostock:
      return "baostock-style";
  }
  return "?";
}

const char* QuoteFieldName(int field) { return FieldName(field); }

namespace {

// The position of the first byte of `text` that is not part of valid
// UTF-8, or npos. Runs of ASCII are passed 64 bytes at a time where the
// build has SSE2, a machine word at a time otherwise.
std::size_t FirstInvalidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  constexpr std::size_t kHighBits = ~std::size_t{0} / 0xFF * 0x80;  // 0x8080...
  for (std::size_t i = 0; i < n;) {
#if defined(__SSE2__)
    if (n - i >= 64) {
      const auto* block = reinterpret_cast<const __m128i*>(p + i);
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                       _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
      if (_mm_movemask_epi8(any) == 0) {
        i += 64;
        continue;
      }
    }
#endif
    if (i + sizeof(std::size_t) <= n) {
      std::size_t word;
      std::memcpy(&word, p + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence and the range of its second byte.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    }
    bool good = length > 0 && i + length <= n && p[i + 1] >= low && p[i + 1] <= high;
    for (std::size_t k = 2; good && k < length; ++k) good = p[i + k] >= 0x80 && p[i + k] <= 0xBF;
    if (!good) return i;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

bool FindInvalidUtf8(std::string_view text, int& line, int& byte) {
  const std::size_t bad = FirstInvalidUtf8(text);
  if (bad == std::string_view::npos) return false;
  // Lines end by the host's one rule; the bytes before `bad` are valid,
  // so every line end among them is a whole ASCII byte or pair.
  std::size_t lineStart = 0;
  int lineNumber = 1;
  for (std::size_t i = 0; i < bad;) {
    const std::size_t lineEnd = LineEndLength(text, i);
    if (lineEnd == 0) {
      ++i;
      continue;
    }
    ++lineNumber;
    i += lineEnd;
    lineStart = i;
  }
  line = lineNumber;
  byte = static_cast<int>(bad - lineStart) + 1;
  return true;
}

std::string NotUtf8Message(std::string_view text, int line, int byte) {
  std::size_t start = 0;
  for (int l = 1; l < line; ++l) {
    while (LineEndLength(text, start) == 0) ++start;
    start += LineEndLength(text, start);
  }
  const auto value = static_cast<unsigned char>(text[start + static_cast<std::size_t>(byte) - 1]);
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", value);
  return std::string("the file is not UTF-8: byte ") + std::to_string(byte) + " of line " +
         std::to_string(line) + " (" + hex +
         ") is not valid UTF-8; save it as UTF-8 (a GBK export, for one, must be converted)";
}

int QuoteColumnField(std::string_view name) {
  const std::string text = CellText(name);
  for (const ColumnName& c : kColumnNames)
    if (gbk::CompareNoCase(text, c.name) == 0) return c.field;
  return kIgnoredColumn;
}

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Exponents beyond this are clamped: any such number is 0 or out of range.
constexpr long kExponentLimit = 100000;
// 2^53: every integer below it is held exactly in a double.
constexpr double kExactLimit = 9007199254740992.0;

// The careful reading: the significant digits of `text` (its digits
// from `first`, the point skipped, `count` of them) and the power of ten
// that scales them, handed to from_chars, which rounds correctly; finite
// only. Rare enough (long mantissas, far exponents, halfway cases) that
// the text it builds costs nothing in a whole file.
bool ReadCarefully(bool negative, std::string_view text, std::size_t first, std::size_t count,
                   long exponent, float& value) {
  if (count == 0) {
    value = negative ? -0.0f : 0.0f;
    return true;
  }
  std::string digits = negative ? "-" : "";
  for (std::size_t i = first; digits.size() < count + (negative ? 1 : 0); ++i)
    if (text[i] != '.') digits.push_back(text[i]);
  digits += "e" + std::to_string(exponent);
  float parsed = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
      !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

// Whether the double `exact`, computed from the `count` significant digits
// of `text` that end before `digitsEnd` (a point among them skipped) and
// the power of ten `power`, is the number itself: an integer below 2^53
// (so held exactly), which the one rounding then gave exactly, because
// either power >= 0 or the last -power of the digits are zeros
// ("8319456512.00", an amount written with two decimals).
bool IsExactInteger(std::string_view text, std::size_t digitsEnd, std::size_t count, long power,
                    double exact) {
  if (exact >= kExactLimit) return false;
  if (power >= 0) return true;
  if (static_cast<std::size_t>(-power) > count) return false;
  long zeros = 0;
  for (std::size_t at = digitsEnd; zeros < -power && at-- > 0;) {
    if (text[at] == '.') continue;
    if (text[at] != '0') return false;
    ++zeros;
  }
  return zeros == -power;
}

// The general reading: every form of the grammar ParseScaledDecimal
// takes.
bool ReadAnyDecimal(std::string_view text, int shift, float& value) {
  text = Trim(text);
  // The grammar: [sign] digits [. digits] [(e|E) [sign] digits], with at
  // least one digit before the exponent. The significant digits (leading
  // zeros dropped) are counted from the first of them and, while they fit,
  // kept as the integer m; the value is m x 10^e with e = exponent + shift
  // - fraction digits. Nothing is allocated on the way.
  std::size_t i = 0;
  const std::size_t n = text.size();
  const auto digitAt = [&text, n](std::size_t at) {
    return at < n && static_cast<unsigned char>(text[at] - '0') < 10;
  };
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t first = 0, count = 0;  // the significant digits
  // The first nine digits go to one 32-bit integer and the next nine to
  // another, which costs less than one 64-bit integer in the 32-bit build;
  // m = head x 10^(count - 9) + tail.
  std::uint32_t head = 0, tail = 0;
  const auto significant = [&](std::size_t at) {
    const auto digit = static_cast<std::uint32_t>(text[at] - '0');
    if (++count <= 9) {
      head = head * 10 + digit;
    } else if (count <= 18) {
      tail = tail * 10 + digit;
    }
  };
  const std::size_t begin = i;
  while (i < n && text[i] == '0') ++i;
  first = i;
  for (; digitAt(i); ++i) significant(i);
  long scale = 0;
  bool anyDigit = i > begin;
  if (i < n && text[i] == '.') {
    const std::size_t fraction = ++i;
    if (count == 0) {
      while (i < n && text[i] == '0') ++i;
      first = i;
    }
    for (; digitAt(i); ++i) significant(i);
    scale = static_cast<long>(i - fraction);
    anyDigit = anyDigit || i > fraction;
  }
  if (!anyDigit) return false;
  const std::size_t digitsEnd = i;
  long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i == n) return false;
    for (; digitAt(i); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentLimit);
    if (negativeExponent) exponent = -exponent;
  }
  if (i != n) return false;
  const long power = exponent + shift - scale;

  // The fast way, for the common decimals: m exact in a double and
  // |power| <= 22 give m x 10^power or m / 10^-power with one rounding,
  // and then to float. That second rounding is the correct one unless the
  // double lies exactly halfway between two floats and is not the number
  // itself; such values, and every other number, take the careful way.
  // (m < 2^53 is told from the double: where the true m is larger, the
  // rounded one is not smaller.)
  if (count > 18 || power > 22 || power < -22)
    return ReadCarefully(negative, text, first, count, power, value);
  const double m = count <= 9 ? static_cast<double>(static_cast<std::int32_t>(head))
                              : static_cast<double>(static_cast<std::int32_t>(head)) *
                                        kPowersOfTen[count - 9] +
                                    static_cast<double>(static_cast<std::int32_t>(tail));
  if (m >= kExactLimit) return ReadCarefully(negative, text, first, count, power, value);
  const double exact = power >= 0 ? m * kPowersOfTen[power] : m / kPowersOfTen[-power];
  if (exact != 0 && (exact < 1e-30 || exact > 1e30))
    return ReadCarefully(negative, text, first, count, power, value);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &exact, sizeof bits);
  if ((bits & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28) &&
      !IsExactInteger(text, digitsEnd, count, power, exact))
    return ReadCarefully(negative, text, first, count, power, value);
  const float rounded = static_cast<float>(exact);
  value = negative ? -rounded : rounded;
  return true;
}

// The plain reading, for the cells a quote file is made of: an optional
// '-', at most 16 digits with at most one point among them, nothing else
// (no spaces, no exponent). It gives the float of the general reading
// wherever it gives one, and leaves every other text to the general
// reading: what it declines is no judgement on the text. It looks at the
// sixteen bytes that end with the cell at once, with the SSE2 instructions
// that every x86-64 processor has; a build without them (the 32-bit
// Windows one) reads every cell in the general way.
#if defined(__SSE2__)
constexpr bool kPlainReading = true;

// Sixteen 0 bytes, then 32 of 0xFF: the sixteen from kSlide + k are 0xFF
// at the last k positions (0 <= k <= 16), and all of them up to k = 32.
constexpr unsigned char kSlide[48] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline __m128i LastBytes(int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSlide + k)); }

// +10^k for -22 <= k <= 22 at k + 22, and -10^k at k + 67: exact for k >=
// 0, the nearest double for k < 0.
constexpr double kScales[] = {
    1e-22,  1e-21,  1e-20,  1e-19,  1e-18,  1e-17,  1e-16,  1e-15,  1e-14,  1e-13,  1e-12,  1e-11,
    1e-10,  1e-9,   1e-8,   1e-7,   1e-6,   1e-5,   1e-4,   1e-3,   1e-2,   1e-1,   1e0,    1e1,
    1e2,    1e3,    1e4,    1e5,    1e6,    1e7,    1e8,    1e9,    1e10,   1e11,   1e12,   1e13,
    1e14,   1e15,   1e16,   1e17,   1e18,   1e19,   1e20,   1e21,   1e22,   -1e-22, -1e-21, -1e-20,
    -1e-19, -1e-18, -1e-17, -1e-16, -1e-15, -1e-14, -1e-13, -1e-12, -1e-11, -1e-10, -1e-9,  -1e-8,
    -1e-7,  -1e-6,  -1e-5,  -1e-4,  -1e-3,  -1e-2,  -1e-1,  -1e0,   -1e1,   -1e2,   -1e3,   -1e4,
    -1e5,   -1e6,   -1e7,   -1e8,   -1e9,   -1e10,  -1e11,  -1e12,  -1e13,  -1e14,  -1e15,  -1e16,
    -1e17,  -1e18,  -1e19,  -1e20,  -1e21,  -1e22};

// 10^k as an integer, for k <= 15.
constexpr std::uint64_t kIntegerPowers[] = {1u,
                                            10u,
                                            100u,
                                            1000u,
                                            10000u,
                                            100000u,
                                            1000000u,
                                            10000000u,
                                            100000000u,
                                            1000000000u,
                                            10000000000u,
                                            100000000000u,
                                            1000000000000u,
                                            10000000000000u,
                                            100000000000000u,
                                            1000000000000000u};

// The cell of `length` bytes that ends at `cellEnd` read in the plain way
// into `value` x 10^`shift`: true with `value` set when the cell is plain
// and the arithmetic below decides its float; false, `value` untouched,
// otherwise. The sixteen bytes before `cellEnd` must be readable; those
// before the cell are never used. The common cell takes no branch that
// depends on its text (a sign, a point or none), so that cells of random
// signs and widths cost what others do.
inline __attribute__((always_inline)) bool ReadPlainDecimal(const char* cellEnd, std::size_t length,
                                                           int shift, float& value) {
  if (length - 1 >= 16) return false;  // empty, or longer than sixteen bytes
  const int n = static_cast<int>(length);
  const int first = 16 - n;  // the cell's first byte in the window
  const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cellEnd - 16));
  // Each byte less '0': a digit is a byte of 0 to 9 then.
  const __m128i less0 = _mm_sub_epi8(window, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_subs_epu8(less0, _mm_set1_epi8(9)), _mm_setzero_si128());
  const unsigned cellBits = 0xFFFFu << first & 0xFFFFu;
  const unsigned digitBits = static_cast<unsigned>(_mm_movemask_epi8(isDigit)) & cellBits;
  const unsigned pointBits =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(window, _mm_set1_epi8('.')))) & cellBits;
  const unsigned negative = cellEnd[-n] == '-' ? 1u : 0u;
  // The point's place in the window, 16 for none, and the digits after it.
  const int point = __builtin_ctz(pointBits | 0x10000u);
  const int fraction = pointBits != 0 ? 15 - point : 0;
  const int power = shift - fraction;
  // Every byte of the cell a digit but a first '-' and one point, a digit
  // among them, and the power within the range below.
  const bool plain = (digitBits | pointBits | negative << first) == cellBits &&
                     (pointBits & (pointBits - 1)) == 0 && digitBits != 0 &&
                     static_cast<unsigned>(power + 22) <= 44;
  if (!plain) return false;
  // The digits as the values 0 to 9, every other byte 0, those before the
  // point moved up by one into its place: the cell's digits without the
  // point, ending at the window's end, after as many leading zeros.
  const __m128i digits = _mm_and_si128(_mm_and_si128(less0, isDigit), LastBytes(n));
  const __m128i afterPoint = LastBytes((15 - point) & 31);  // all of them without a point
  const __m128i joined = _mm_or_si128(_mm_and_si128(digits, afterPoint),
                                      _mm_andnot_si128(afterPoint, _mm_slli_si128(digits, 1)));
  // Sixteen digits to two integers of eight, by multiply-adds of pairs,
  // fours and eights of lanes (the first digit is the most significant),
  // and those to doubles: m = high x 10^8 + low, exact below 2^53.
  const __m128i zero = _mm_setzero_si128();
  const __m128i tenAndOne = _mm_set1_epi32(0x0001000A);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(joined, zero), tenAndOne),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(joined, zero), tenAndOne));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));  // 100, 1
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));  // 10000, 1
  const __m128d halves = _mm_cvtepi32_pd(eights);
  const double mantissa = _mm_cvtsd_f64(halves) * 1e8 + _mm_cvtsd_f64(_mm_unpackhi_pd(halves, halves));
  // The general reading's fast way, without its doubts where they cannot
  // arise (at most 16 digits and |power| <= 22 keep the value well within
  // the float range): m < 2^53 is exact in a double, and m x 10^power lies
  // within two units of the double's last place of the product below,
  // which takes one rounding of 10^power (none for power >= 0) and one of
  // the product (the sign comes with the scale). Unless that places it
  // within two units of a point halfway between two floats, the product
  // rounds to the float of the number.
  if (n == 16 && mantissa >= kExactLimit) return false;  // fifteen digits or fewer are below 2^53
  double product = mantissa * kScales[static_cast<unsigned>(power + 22) + 45 * negative];
  std::uint64_t bits = 0;
  std::memcpy(&bits, &product, sizeof bits);
  const std::uint64_t belowFloat = bits & ((std::uint64_t{1} << 29) - 1);  // the bits a float drops
  if (belowFloat - ((std::uint64_t{1} << 28) - 2) <= 4) {
    // Near halfway: the double of the number itself, one rounding of m x
    // 10^power or m / 10^-power, and the general reading's doubt about it.
    // That double is the number when it is an integer below 2^53: m x
    // 10^power for power >= 0, m / 10^-power when the division leaves
    // nothing over (m < 10^16 leaves something over for -power > 15).
    const double exact = power >= 0 ? mantissa * kPowersOfTen[power] : mantissa / kPowersOfTen[-power];
    std::memcpy(&bits, &exact, sizeof bits);
    if ((bits & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28)) {
      const auto m = static_cast<std::uint64_t>(mantissa);
      const bool integer = power >= 0 || (-power <= 15 && m % kIntegerPowers[-power] == 0);
      if (!integer || exact >= kExactLimit) return false;
    }
    product = negative != 0 ? -exact : exact;
  }
  value = static_cast<float>(product);
  return true;
}

#else
constexpr bool kPlainReading = false;

bool ReadPlainDecimal(const char*, std::size_t, int, float&) { return false; }
#endif

// ReadPlainDecimal of `text`, which need not have readable bytes before it.
bool ReadPlainDecimalOf(std::string_view text, int shift, float& value) {
  if (!kPlainReading || text.size() > 16) return false;
  char window[16] = {};
  std::memcpy(window + 16 - text.size(), text.data(), text.size());
  return ReadPlainDecimal(window + 16, text.size(), shift, value);
}

}  // namespace

bool ParseDecimal(std::string_view text, float& value) {
  return ParseScaledDecimal(text, 0, value);
}

bool ParseScaledDecimal(std::string_view text, int shift, float& value) {
  return ReadPlainDecimalOf(text, shift, value) || ReadAnyDecimal(text, shift, value);
}

namespace {

// The rows of a long table in `scratch` into each stock's bars, in date
// order; false with `error` for a stock's date twice.
bool SplitLongTable(QuoteScratch& scratch, const int* presentFields, int presentCount,
                    int dateCell, std::vector<QuotePiece>& stocks, InputError& error) {
  const std::vector<std::int32_t>& dates = scratch.dates;
  const std::vector<int>& stockOfRow = scratch.stockOfRow;
  std::vector<std::size_t>& order = scratch.order;
  order.resize(dates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return stockOfRow[a] != stockOfRow[b] ? stockOfRow[a] < stockOfRow[b] : dates[a] < dates[b];
  });
  for (std::size_t begin = 0; begin < order.size();) {
    const int s = stockOfRow[order[begin]];
    std::size_t end = begin;
    while (end < order.size() && stockOfRow[order[end]] == s) ++end;
    QuotePiece& stock = stocks[static_cast<std::size_t>(s)];
    for (std::size_t i = begin + 1; i < end; ++i) {
      if (dates[order[i - 1]] != dates[order[i]]) continue;
      const std::size_t later = std::max(order[i - 1], order[i]);
      const std::size_t earlier = std::min(order[i - 1], order[i]);
      error = At(scratch.lines[later], dateCell + 1,
                 stock.written + " on " + std::to_string(dates[later]) +
                     " repeated (first on line " + std::to_string(scratch.lines[earlier]) + ")");
      return false;
    }
    const std::size_t n = end - begin;
    stock.bars.dates.resize(n);
    stock.lines.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      stock.bars.dates[i] = dates[order[begin + i]];
      stock.lines[i] = scratch.lines[order[begin + i]];
    }
    for (int k = 0; k < presentCount; ++k) {
      const auto f = static_cast<std::size_t>(presentFields[k]);
      std::vector<float>& out = stock.bars.columns[f];
      out.resize(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = scratch.columns[f][order[begin + i]];
    }
    begin = end;
  }
  std::sort(stocks.begin(), stocks.end(),
            [](const QuotePiece& a, const QuotePiece& b) { return a.key < b.key; });
  return true;
}

}  // namespace

bool ParseQuoteCsv(std::string_view text, DayBars& bars, InputError& error) {
  QuoteFileInfo info;
  QuoteScratch scratch;
  return ParseQuoteCsv(text, QuoteReadOptions(), bars, info, error, scratch);
}

bool ParseQuoteCsv(std::string_view text, const QuoteReadOptions& options, DayBars& bars,
                   QuoteFileInfo& info, InputError& error) {
  QuoteScratch scratch;
  return ParseQuoteCsv(text, options, bars, info, error, scratch);
}

bool ParseQuoteCsv(std::string_view text, const QuoteReadOptions& options, DayBars& bars,
                   QuoteFileInfo& info, InputError& error, QuoteScratch& scratch) {
  QuoteReadOptions one = options;
  one.longTable = false;
  std::vector<QuotePiece> pieces;
  bars = DayBars();
  if (!ReadQuotePieces(text, one, info, pieces, error, scratch)) return false;
  if (info.unitsChecked && !info.supplement) {
    const UnitVerdict verdict = ProveUnits(pieces.front(), info, scratch.ratios);
    info.unitProblem = verdict.problem;
    info.adjustedNote = verdict.adjustedNote;
  }
  bars = std::move(pieces.front().bars);
  return true;
}

namespace {

// What a quote file's header says: which cell gives which field, in what
// units, and how the file is to be read.
struct QuoteHeader {
  std::size_t cells = 0;
  std::vector<std::string> names;  // each cell's name (GBK, cut to a bounded length)
  int dateCell = -1, statusCell = -1, codeCell = -1;
  int cellOfField[kFieldCount];
  int shiftOfField[kFieldCount] = {};
  int presentFields[kFieldCount];  // the fields the file has, ascending
  int presentCount = 0;
  bool supplement = false;
  bool longTable = false;
  QuoteHeader() { std::fill(std::begin(cellOfField), std::end(cellOfField), -1); }
};

// The dialect the header `names` tell, by the first name that marks one;
// canonical when the whole header does not agree with it (a volume or
// amount column under a name the dialect's source does not write).
QuoteDialect DialectOf(const std::vector<std::string>& names) {
  const auto named = [&names](const char* wanted) {
    return std::any_of(names.begin(), names.end(),
                       [wanted](const std::string& name) { return gbk::CompareNoCase(name, wanted) == 0; });
  };
  QuoteDialect dialect = QuoteDialect::kCanonical;
  for (const DialectMark& mark : kDialectMarks) {
    if (named(mark.name)) {
      dialect = mark.dialect;
      break;
    }
  }
  for (const DialectForeignName& foreign : kDialectForeignNames)
    if (foreign.dialect == dialect && named(foreign.name)) return QuoteDialect::kCanonical;
  return dialect;
}

// The root's statement of units (units.csv) in place of the dialect's,
// field by field, and the conversion text that says so.
void ApplyStatedUnits(const QuoteReadOptions& options, QuoteHeader& h, QuoteFileInfo& info) {
  const int stated[] = {kVolume, kAmount, kFloatShares};
  bool changed = false;
  for (int k = 0; k < 3; ++k) {
    if (options.statedShifts[static_cast<std::size_t>(k)] == kDialectUnits) continue;
    h.shiftOfField[stated[k]] = options.statedShifts[static_cast<std::size_t>(k)];
    changed = true;
  }
  if (!changed) return;
  info.conversion.clear();
  // In the header's order of the columns.
  for (std::size_t cell = 0; cell < h.cells; ++cell) {
    for (int field = 0; field < kFieldCount; ++field) {
      if (h.cellOfField[field] != static_cast<int>(cell) || h.shiftOfField[field] == 0) continue;
      info.conversion += (info.conversion.empty() ? "" : ", ") + h.names[cell] + " " +
                         UnitFactorText(h.shiftOfField[field]);
    }
  }
  info.conversion += info.conversion.empty() ? "as written (units.csv)" : " (units.csv)";
}

// Reads the header row (the reader's current row) into `h` and `info`:
// the dialect, each field's cell and the power of ten of its units, and
// whether the file is a supplement or a long table. False with `error` for
// a field named twice or no date or close column.
bool ReadHeader(const CsvReader& reader, const QuoteReadOptions& options, QuoteFileInfo& info, QuoteHeader& h,
                InputError& error) {
  h.cells = reader.fields().size();
  const std::size_t cells = h.cells;
  std::vector<std::string>& names = h.names;
  names.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) names[i] = CellText(Excerpt(reader.fields()[i]));
  info.dialect = DialectOf(names);
  int& dateCell = h.dateCell;
  int& statusCell = h.statusCell;
  int& codeCell = h.codeCell;
  int* const cellOfField = h.cellOfField;
  int* const shiftOfField = h.shiftOfField;
  for (std::size_t i = 0; i < cells; ++i) {
    const int field = QuoteColumnField(reader.fields()[i]);
    const int column = static_cast<int>(i) + 1;
    if (field == kIgnoredColumn) {
      if (!names[i].empty()) info.unusedColumns.push_back(names[i]);
      continue;
    }
    if (field == kTradeStatusColumn) {
      statusCell = static_cast<int>(i);
      continue;
    }
    if (field == kCodeColumn) {
      // A file may carry its code twice (ts_code and code); the first counts.
      if (codeCell < 0) codeCell = static_cast<int>(i);
      continue;
    }
    int& first = field == kDateColumn ? dateCell : cellOfField[field];
    if (first >= 0) {
      error =
          At(reader.line(), column,
             "column '" + names[i] + "' gives the " + FieldName(field) + " again (column " +
                 std::to_string(first + 1) + " '" + names[static_cast<std::size_t>(first)] + "')");
      return false;
    }
    first = static_cast<int>(i);
    if (field == kDateColumn) continue;
    info.fieldsPresent |= std::uint32_t{1} << field;
    for (const UnitShift& unit : kUnitShifts) {
      if (options.rawUnits || unit.dialect != info.dialect ||
          gbk::CompareNoCase(names[i], unit.name) != 0)
        continue;
      shiftOfField[field] = unit.shift;
      info.conversion += (info.conversion.empty() ? "" : ", ") + names[i] + " x" +
                         std::string("1") + std::string(static_cast<std::size_t>(unit.shift), '0');
    }
  }
  if (options.unitsStated && !options.rawUnits) ApplyStatedUnits(options, h, info);
  if (dateCell < 0) {
    error = At(reader.line(), 0, "no date column (date, trade_date or 日期)" + ColumnsOf(names));
    return false;
  }
  for (int f = 0; f < kFieldCount; ++f) {
    if (cellOfField[f] >= 0) info.columnNames[static_cast<std::size_t>(f)] = names[static_cast<std::size_t>(cellOfField[f])];
    info.shifts[static_cast<std::size_t>(f)] = shiftOfField[f];
  }
  // A file that gives turnover or float shares but neither volume nor
  // amount is a supplement (as a daily_basic export is, which carries the
  // day's close too): its rows are joined onto the stocks' bars by code and
  // date, and it is never a stock of its own.
  h.supplement = options.supplements &&
                          (cellOfField[kTurnover] >= 0 || cellOfField[kFloatShares] >= 0) &&
                          cellOfField[kVolume] < 0 && cellOfField[kAmount] < 0;
  info.supplement = h.supplement;
  if (cellOfField[kClose] < 0 && !h.supplement) {
    error = At(reader.line(), 0,
               "no close column (close or 收盘): every price would read 0" + ColumnsOf(names));
    return false;
  }
  // A file whose name is no stock's code and that has a code column is a
  // long table; without the column it is one stock, named by its file.
  h.longTable = options.longTable && codeCell >= 0;
  info.longTable = h.longTable;
  for (int f = 0; f < kFieldCount; ++f)
    if (cellOfField[f] >= 0) h.presentFields[h.presentCount++] = f;
  return true;
}

// The quick reading of a row (ReadQuickRow) takes lines of at most this
// many bytes and cells.
constexpr std::size_t kQuickLineBytes = 1024;
constexpr std::size_t kQuickCells = 64;

// The cells the quick reading reads, as the header gives them.
struct QuickPlan {
  std::size_t cells = 0;
  int dateCell = -1;
  int statusCell = -1;  // none: -1
  int codeCell = -1;    // none, or no code to compare: -1
  int valueCount = 0;
  int valueCell[kFieldCount] = {};  // in the order of the fields
  int valueShift[kFieldCount] = {};
};

// One row as the quick reading gives it.
struct QuickRow {
  std::uint32_t date = 0;
  bool notTraded = false;  // a status of 0: no bar
  std::size_t length = 0;  // its bytes, the line end included
  float values[kFieldCount];  // in the order of the plan's value cells
  std::uint16_t ends[kQuickCells];  // where each cell ends in the line
};

// The separators (',') and the line ends or quotes among the sixteen bytes
// at `p`, which must be readable: bit k set where byte k is one.
inline void StopsAt(const char* p, unsigned& separators, unsigned& ends) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  separators = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
  ends = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))))));
#else
  separators = 0;
  ends = 0;
  for (unsigned k = 0; k < 16; ++k) {
    separators |= (p[k] == ',' ? 1u : 0u) << k;
    ends |= (p[k] == '"' || p[k] == '\r' || p[k] == '\n' ? 1u : 0u) << k;
  }
#endif
}

// Reads the row at `p` the quick way, `end` the end of the text and at
// least sixteen bytes of it before `p`: true with `row` when the row is
// one line of exactly the header's cells with no quote, at most
// kQuickLineBytes long, and every cell that `plan` reads gives what it
// needs without doubt: a date, a number for each value, a code equal to
// `code` or none. For such a row the general loop of ReadRows would read
// the same and say nothing more; false for every other row, which that
// loop then reads (or refuses). The line is split first and its cells
// read after, so that no cell waits for the one before it.
bool ReadQuickRow(const char* p, const char* end, const QuickPlan& plan, std::string_view code, QuickRow& row) {
  std::size_t count = 0;  // separators so far
  const char* chunk = p;
  const char* lineEnd = nullptr;
  while (lineEnd == nullptr) {
    if (end - chunk < 16 || static_cast<std::size_t>(chunk - p) >= kQuickLineBytes) return false;
    unsigned separators = 0, ends = 0;
    StopsAt(chunk, separators, ends);
    if (ends != 0) {
      separators &= (ends & (0u - ends)) - 1;  // those before the first end
      lineEnd = chunk + __builtin_ctz(ends);
    }
    for (; separators != 0; separators &= separators - 1) {
      if (count + 1 >= plan.cells) return false;  // more cells than the header's
      row.ends[count++] = static_cast<std::uint16_t>(chunk - p + __builtin_ctz(separators));
    }
    chunk += 16;
  }
  if (*lineEnd == '"' || count + 1 != plan.cells) return false;
  const auto lineLength = static_cast<std::size_t>(lineEnd - p);
  row.ends[count] = static_cast<std::uint16_t>(lineLength);
  const auto cellAt = [p, &row](int c) {
    const std::size_t from = c == 0 ? 0 : row.ends[c - 1] + 1u;
    return std::string_view(p + from, row.ends[c] - from);
  };
  if (!ParseDate(cellAt(plan.dateCell), row.date)) return false;
  if (plan.codeCell >= 0) {
    const std::string_view cell = cellAt(plan.codeCell);
    if (!Trim(cell).empty() && cell != code) return false;
  }
  row.notTraded = false;
  if (plan.statusCell >= 0) {
    // As the general loop reads it: ParseDecimal, the plain reading where
    // the cell lies.
    const std::string_view cell = cellAt(plan.statusCell);
    float status = 1;
    row.notTraded = (ReadPlainDecimal(cell.data() + cell.size(), cell.size(), 0, status) ||
                     ReadAnyDecimal(cell, 0, status)) &&
                    status == 0;
  }
  for (int k = 0; k < plan.valueCount; ++k) {
    const std::string_view cell = cellAt(plan.valueCell[k]);
    const int shift = plan.valueShift[k];
    if (!ReadPlainDecimal(cell.data() + cell.size(), cell.size(), shift, row.values[k]) &&
        (Trim(cell).empty() || !ReadAnyDecimal(cell, shift, row.values[k])))
      return false;
  }
  row.length = lineLength + LineEndLength(std::string_view(p, static_cast<std::size_t>(end - p)), lineLength);
  return true;
}

// Reads the rows after the header into `scratch` (every row's date, line
// and values in file order); a long table's stocks go into `pieces` (one
// per stock, its empty cells counted there), the one stock's empty cells
// into `emptyCells`. False with `error` for a row that cannot be read.
bool ReadRows(std::string_view text, CsvReader& reader, const QuoteHeader& h, const QuoteReadOptions& options,
              QuoteFileInfo& info, QuoteScratch& scratch, std::vector<QuotePiece>& pieces,
              std::array<std::uint32_t, kFieldCount>& emptyCells, InputError& error) {
  const std::size_t cells = h.cells;
  const std::vector<std::string>& names = h.names;
  const int dateCell = h.dateCell, statusCell = h.statusCell, codeCell = h.codeCell;
  const int* const cellOfField = h.cellOfField;
  const int* const shiftOfField = h.shiftOfField;
  const int* const presentFields = h.presentFields;
  const int presentCount = h.presentCount;
  const bool supplement = h.supplement, longTable = h.longTable;
  // The rows, in file order, into the scratch storage; each line kept for
  // the messages. The scratch grows with the rows read, never more than a
  // block of rows ahead of them (a count of line breaks says nothing of
  // how many rows are valid), and a thread that reads many files reuses
  // it, so that a file costs a few allocations of its exact size at the
  // end rather than a growth per column as its rows arrive.
  std::vector<std::int32_t>& dates = scratch.dates;
  std::vector<int>& lines = scratch.lines;
  dates.clear();
  lines.clear();
  for (std::vector<float>& c : scratch.columns) c.clear();
  const std::string expectedKey = options.fileCode.empty() ? "" : StockKey(options.fileCode);
  std::string checkedCode;  // the last code found to agree with expectedKey
  std::map<std::string, int> stockOfKey;  // long tables
  int stockIndex = -1;
  scratch.stockOfRow.clear();
  // The value cells of a row in the order of the fields: which cell, its
  // units and its column.
  struct ValueCell {
    std::size_t cell;
    int field;
    int shift;
    std::vector<float>* column;
  };
  ValueCell valueCells[kFieldCount];
  for (int k = 0; k < presentCount; ++k) {
    const int f = presentFields[k];
    valueCells[k] = {static_cast<std::size_t>(cellOfField[f]), f, shiftOfField[f],
                     &scratch.columns[static_cast<std::size_t>(f)]};
  }
  // Rows that the quick reading takes (ReadQuickRow) skip the general
  // loop below, which gives them the same. It needs the cells of a short
  // row (not a long table's, whose stocks the loop tells apart).
  const bool quick = !longTable && cells <= kQuickCells;
  QuickPlan plan;
  if (quick) {
    plan.cells = cells;
    plan.dateCell = dateCell;
    plan.statusCell = statusCell;
    plan.codeCell = expectedKey.empty() ? -1 : codeCell;
    plan.valueCount = presentCount;
    for (int k = 0; k < presentCount; ++k) {
      plan.valueCell[k] = static_cast<int>(valueCells[k].cell);
      plan.valueShift[k] = valueCells[k].shift;
    }
  }
  // The rows stored so far. The scratch's arrays run ahead of them by up to
  // a block of rows, so that a row is stored without a check per value,
  // and are cut to them at the end.
  constexpr std::size_t kRowBlock = 256;
  std::size_t stored = 0;
  const auto makeRoom = [&] {
    if (stored < dates.size()) return;
    dates.resize(stored + kRowBlock);
    lines.resize(stored + kRowBlock);
    for (int k = 0; k < presentCount; ++k) valueCells[k].column->resize(stored + kRowBlock);
  };
  QuickRow row;
  for (;;) {
    while (quick && reader.offset() >= 16 &&
           ReadQuickRow(text.data() + reader.offset(), text.data() + text.size(), plan, checkedCode, row)) {
      reader.TakeLine(row.length);
      if (row.notTraded) {
        ++info.notTraded;
        continue;
      }
      makeRoom();
      dates[stored] = static_cast<std::int32_t>(row.date);
      lines[stored] = reader.line();
      for (int k = 0; k < presentCount; ++k) (*valueCells[k].column)[stored] = row.values[k];
      ++stored;
    }
    if (!reader.Next()) break;
    const auto& fields = reader.fields();
    if (fields.size() < cells) {
      error = At(reader.line(), static_cast<int>(fields.size()) + 1,
                 "the row has " + std::to_string(fields.size()) + " cells, the header " +
                     std::to_string(cells));
      return false;
    }
    if (statusCell >= 0) {
      // A day the source marks as not traded (suspended) is no bar.
      float status = 1;
      if (ParseDecimal(fields[static_cast<std::size_t>(statusCell)], status) && status == 0) {
        ++info.notTraded;
        continue;
      }
    }
    // A row whose every value is empty is a day without a bar, as a left
    // merge of the stock onto a calendar writes it; a close left empty
    // among other values is a mistake the host does not guess around.
    bool anyValue = false;
    for (int k = 0; k < presentCount && !anyValue; ++k)
      anyValue = !Trim(fields[static_cast<std::size_t>(cellOfField[presentFields[k]])]).empty();
    if (!anyValue) {
      ++info.emptyRows;
      continue;
    }
    const int closeCell = cellOfField[kClose];
    if (closeCell >= 0 && !supplement && Trim(fields[static_cast<std::size_t>(closeCell)]).empty()) {
      error = At(reader.line(), closeCell + 1,
                 "column '" + names[static_cast<std::size_t>(closeCell)] +
                     "' is empty on a row with other values: every price of the day would "
                     "read 0; fill the close or leave the whole row empty (no bar)");
      return false;
    }
    if (longTable) {
      // A stock's rows usually follow each other: its key is looked up
      // when the code changes, so the map grows per stock, not per row.
      const std::string_view code = Trim(fields[static_cast<std::size_t>(codeCell)]);
      if (code.empty()) {
        error = At(reader.line(), codeCell + 1,
                   "column '" + names[static_cast<std::size_t>(codeCell)] +
                       "' is empty: a long table's row must name its stock");
        return false;
      }
      if (code != checkedCode || stockIndex < 0) {
        const std::string key = StockKey(code);
        const auto found = stockOfKey.emplace(key, static_cast<int>(pieces.size()));
        if (found.second) {
          pieces.emplace_back();
          pieces.back().key = key;
          pieces.back().written = CellText(Excerpt(code));
        }
        stockIndex = found.first->second;
        checkedCode.assign(code.data(), code.size());
      }
      scratch.stockOfRow.push_back(stockIndex);
    } else if (codeCell >= 0 && !expectedKey.empty()) {
      // The code is compared with the previous row's as text first, so a
      // file of one stock works out its key once.
      const std::string_view code = Trim(fields[static_cast<std::size_t>(codeCell)]);
      if (!code.empty() && code != checkedCode) {
        if (StockKey(code) != expectedKey) {
          error = At(reader.line(), codeCell + 1,
                     "column '" + names[static_cast<std::size_t>(codeCell)] + "' names " +
                         CellText(Excerpt(code)) + ", another stock than the file's name " +
                         GbkExcerpt(options.fileCode) + " (" + expectedKey +
                         "): name the file after the stock it holds");
          return false;
        }
        checkedCode.assign(code.data(), code.size());
      }
    }
    std::uint32_t date = 0;
    if (!ParseDate(fields[static_cast<std::size_t>(dateCell)], date)) {
      error = At(reader.line(), dateCell + 1,
                 "column '" + names[static_cast<std::size_t>(dateCell)] + "': '" +
                     CellText(Excerpt(fields[static_cast<std::size_t>(dateCell)])) +
                     "' is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)");
      return false;
    }
    makeRoom();
    dates[stored] = static_cast<std::int32_t>(date);
    lines[stored] = reader.line();
    // The cells of a record read without quotes lie in the file's text and
    // are read where they lie when sixteen bytes of it end with each
    // (true for every row after the first sixteen bytes); others are
    // copied first.
    const bool inPlace = reader.fieldsInText() && fields[0].data() - text.data() >= 16;
    for (int k = 0; k < presentCount; ++k) {
      const ValueCell& at = valueCells[k];
      const std::string_view value = fields[at.cell];
      float number = 0.0f;
      // Most cells are plain decimals; the rest, empty ones included, take
      // the general reading.
      const bool plain = inPlace ? ReadPlainDecimal(value.data() + value.size(), value.size(), at.shift, number)
                                 : ReadPlainDecimalOf(value, at.shift, number);
      if (!plain) {
        if (Trim(value).empty()) {
          // A supplement's empty cell stays told apart from a 0 until it is
          // joined onto the stock's bars, where it reads 0 and is counted.
          if (supplement) number = std::numeric_limits<float>::quiet_NaN();
          ++(longTable ? pieces[static_cast<std::size_t>(stockIndex)].bars.emptyCells
                       : emptyCells)[static_cast<std::size_t>(at.field)];
        } else if (!ReadAnyDecimal(value, at.shift, number)) {
          const int cell = static_cast<int>(at.cell);
          error = At(reader.line(), cell + 1,
                     "column '" + names[at.cell] + "': '" + CellText(Excerpt(value)) + "' is not a number");
          return false;
        }
      }
      (*at.column)[stored] = number;
    }
    ++stored;
  }
  dates.resize(stored);
  lines.resize(stored);
  for (int k = 0; k < presentCount; ++k) valueCells[k].column->resize(stored);
  if (!reader.error().empty()) {
    error = At(reader.errorLine(), 0, reader.error());
    return false;
  }
  return true;
}

// The file's one stock, from the rows in `scratch`: the piece of the stock
// options.fileCode names, its bars in date order. False with `error` for a
// date twice.
bool OneStockPiece(const QuoteHeader& h, const QuoteReadOptions& options, QuoteScratch& scratch,
                   const std::array<std::uint32_t, kFieldCount>& emptyCells, std::vector<QuotePiece>& pieces,
                   InputError& error) {
  const std::string expectedKey = options.fileCode.empty() ? "" : StockKey(options.fileCode);
  const int* const presentFields = h.presentFields;
  const int presentCount = h.presentCount;
  const int dateCell = h.dateCell;
  const std::vector<std::int32_t>& dates = scratch.dates;
  const std::vector<int>& lines = scratch.lines;

  // Date order: ascending as given, newest first (reversed), or any other
  // order (sorted); a date twice is an error in each case. `order` lists
  // the rows in ascending date order.
  const std::size_t n = dates.size();
  bool ascending = true, descending = true;
  for (std::size_t i = 1; i < n; ++i) {
    ascending = ascending && dates[i - 1] < dates[i];
    descending = descending && dates[i - 1] > dates[i];
  }
  std::vector<std::size_t> order;
  if (!ascending && !descending) {
    order.resize(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&dates](std::size_t a, std::size_t b) { return dates[a] < dates[b]; });
    for (std::size_t i = 1; i < n; ++i) {
      if (dates[order[i - 1]] == dates[order[i]]) {
        const std::size_t later = std::max(order[i - 1], order[i]);
        const std::size_t earlier = std::min(order[i - 1], order[i]);
        error = At(lines[later], dateCell + 1, Repeated(dates[later], lines[earlier]));
        return false;
      }
    }
  }
  // The bars: each array allocated once at its exact size, in date order.
  const auto take = [&](const auto& values, auto& out) {
    if (ascending) {
      out.assign(values.begin(), values.end());
    } else if (descending) {
      out.assign(values.rbegin(), values.rend());
    } else {
      out.resize(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = values[order[i]];
    }
  };
  // The file's one stock: the piece its name names.
  pieces.emplace_back();
  QuotePiece& piece = pieces.back();
  piece.key = expectedKey;
  piece.written = GbkExcerpt(options.fileCode);
  DayBars& bars = piece.bars;
  take(dates, bars.dates);
  // Rows on consecutive lines in date order, or newest first, need no list.
  bool consecutive = n > 0;
  for (std::size_t i = 1; consecutive && i < n; ++i) consecutive = lines[i] == lines[0] + static_cast<int>(i);
  if (consecutive && (ascending || descending)) {
    piece.firstLine = ascending ? lines[0] : lines[n - 1];
    piece.lineStep = ascending ? 1 : -1;
  } else {
    take(lines, piece.lines);
  }
  bars.emptyCells = emptyCells;
  for (int k = 0; k < presentCount && n > 0; ++k) {
    const auto f = static_cast<std::size_t>(presentFields[k]);
    take(scratch.columns[f], bars.columns[f]);
  }
  return true;
}

}  // namespace

bool ReadQuotePieces(std::string_view text, const QuoteReadOptions& options, QuoteFileInfo& info,
                     std::vector<QuotePiece>& pieces, InputError& error, QuoteScratch& scratch) {
  pieces.clear();
  info = QuoteFileInfo();
  info.unitsChecked = !options.rawUnits && !options.unitsStated;
  int badLine = 0, badByte = 0;
  if (FindInvalidUtf8(text, badLine, badByte)) {
    error = At(badLine, 0, NotUtf8Message(text, badLine, badByte));
    return false;
  }
  CsvReader reader(text, ',');
  if (!reader.Next()) {
    error = reader.error().empty() ? At(0, 0, "the file is empty: expected a header row")
                                   : At(reader.errorLine(), 0, reader.error());
    return false;
  }
  QuoteHeader h;
  if (!ReadHeader(reader, options, info, h, error)) return false;
  std::array<std::uint32_t, kFieldCount> emptyCells{};  // the file's one stock
  if (!ReadRows(text, reader, h, options, info, scratch, pieces, emptyCells, error)) return false;
  for (int f = 0; f < kFieldCount; ++f) {
    const auto at = static_cast<std::size_t>(f);
    info.emptyCells[at] = emptyCells[at];
    if (h.longTable)
      for (const QuotePiece& stock : pieces) info.emptyCells[at] += stock.bars.emptyCells[at];
  }
  if (h.longTable) return SplitLongTable(scratch, h.presentFields, h.presentCount, h.dateCell, pieces, error);
  return OneStockPiece(h, options, scratch, emptyCells, pieces, error);
}

}  // namespace qm::refhost
