/*
 * Feeds small CSV texts to the quote reader and compares what comes back: the bars, the facts
 * about the file, or the line, column and message of a refusal. Whole files go through
 * ParseQuoteCsv or ReadQuotePieces into DayBars, which BarsText writes out so that a case can
 * state its expected bars as a literal. The number and UTF-8 routines are also called directly,
 * with std::from_chars as the yardstick for random decimals. Random input comes from fixed seeds
 * held inside each test, so a failure repeats from run to run and no test depends on another's
 * order.
 */
#include "refhost/data/quote_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/gbk.h"

namespace qm::refhost {
namespace {

// Without a precision, to_chars writes the shortest digits that read back as the same float, so
// two equal texts mean two equal floats. Fixed notation keeps large volumes free of exponents: the
// float nearest 136987654 comes out as 136987648. The longest fixed text of a float is under 50
// characters, so 64 are enough.
std::string FloatText(float v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
  return std::string(text, r.ptr);
}

// A small seeded generator of the tests' random decimals: next() gives
// 31 random bits.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t operator()() {
    // The multiplication wraps modulo 2^64, which unsigned arithmetic defines. The low bits of
    // such a generator repeat after short periods, so the shift drops 33 of them; callers take
    // small remainders such as next() % 4, which would otherwise follow a visible pattern.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_ >> 33;
  }

 private:
  std::uint64_t state_;
};

// Each bar as "date:f0,f1,...,f9" over the field numbers 0 to 9 (8 is no
// field and must read 0).
std::string BarsText(const DayBars& bars) {
  // No bars give the empty string, which is what the cases with a header only or with nothing but
  // empty rows expect. Fields above 9 are not written, so the four money flow fields need checks
  // of their own.
  std::string out;
  for (int bar = 0; bar < bars.barCount(); ++bar) {
    out += std::to_string(bars.dates[static_cast<std::size_t>(bar)]) + ":";
    for (int field = 0; field <= 9; ++field)
      out += (field ? "," : "") + FloatText(bars.Value(bar, field));
    out += "\n";
  }
  return out;
}

TEST(QuoteCsv, ReadsTheDialectsIntoTheFieldNumbers) {
  struct Case {
    const char* name;
    std::string text;  // UTF-8
    std::string bars;
  };
  // Expected bars are in ascending date order whatever the order of the rows. In the export in
  // lots, vol 10 becomes 1000 (x100), amount 10.5 becomes 10500 (x1000) and float_share 10 becomes
  // 100000 (x10000), while the Chinese header scales only the volume. 16777217 is 2^24 + 1,
  // halfway between the floats 16777216 and 16777218, and goes to the even one. The BOM stands in
  // a literal of its own so that its last hex escape cannot run on into the text.
  const Case cases[] = {
      {"canonical",
       "date,open,high,low,close,pct_chg,volume,amount,float_shares,turnover\n"
       "20100104,10,11,9,10.5,5,1000,10500,100000,1\n"
       "20100105,10.5,10.6,10.1,10.2,-2.86,800,8200,100000,0.8\n",
       "20100104:10,11,9,10.5,5,1000,10500,100000,0,1\n"
       "20100105:10.5,10.6,10.1,10.2,-2.86,800,8200,100000,0,0.8\n"},
      {"columns in another order, names in other case, a BOM and CRLF",
       "\xEF\xBB\xBF"
       "Turnover,CLOSE,Date,Open,high,low,volume,amount,float_shares,pct_chg\r\n"
       "1,10.5,2010-01-04,10,11,9,1000,10500,100000,5\r\n",
       "20100104:10,11,9,10.5,5,1000,10500,100000,0,1\n"},
      {"Chinese headers (成交量 in lots), newest first",
       u8"日期,开盘,最高,最低,收盘,涨跌幅,成交量,成交额,换手率\n"
       u8"2010-01-05,10.5,10.6,10.1,10.2,-2.86,8,8200,0.8\n"
       u8"2010-01-04,10,11,9,10.5,5,10,10500,1\n",
       "20100104:10,11,9,10.5,5,1000,10500,0,0,1\n"
       "20100105:10.5,10.6,10.1,10.2,-2.86,800,8200,0,0,0.8\n"},
      {"market-data export in lots, thousands and 10,000 shares: index column, ts_code, "
       "other names, newest first",
       ",ts_code,trade_date,open,high,low,close,pre_close,pctChg,vol,amount,float_share,"
       "turnover_rate\n"
       "0,600000.SH,20100105,10.5,10.6,10.1,10.2,10.5,-2.86,8,8.2,10,0.8\n"
       "1,600000.SH,20100104,10,11,9,10.5,10,5,10,10.5,10,1\n",
       "20100104:10,11,9,10.5,5,1000,10500,100000,0,1\n"
       "20100105:10.5,10.6,10.1,10.2,-2.86,800,8200,100000,0,0.8\n"},
      {"turn for turnover; missing columns and empty cells read 0",
       "trade_date,close,turn,vol\n20100105,10.2,,8\n20100104,\"10.5\",1,\n",
       "20100104:0,0,0,10.5,0,0,0,0,0,1\n"
       "20100105:0,0,0,10.2,0,800,0,0,0,0\n"},
      {"dates in no order are sorted", "date,close\n20100106,3\n20100104,1\n20100105,2\n",
       "20100104:0,0,0,1,0,0,0,0,0,0\n"
       "20100105:0,0,0,2,0,0,0,0,0,0\n"
       "20100106:0,0,0,3,0,0,0,0,0,0\n"},
      {"decimals round to the nearest float", "date,close,volume\n20100104,0.1,16777217\n",
       "20100104:0,0,0,0.1,0,16777216,0,0,0,0\n"},
      {"header only", "date,close\n", ""},
  };
  for (const Case& c : cases) {
    DayBars bars;
    InputError error;
    // An ASSERT here leaves the whole test at the first refusal, since there would be no bars to
    // compare; the EXPECT below lets the remaining cases run.
    ASSERT_TRUE(ParseQuoteCsv(c.text, bars, error)) << c.name << ": " << error.message;
    EXPECT_EQ(BarsText(bars), c.bars) << c.name;
  }
}

TEST(QuoteCsv, ErrorsNameTheLineAndColumn) {
  struct Case {
    std::string text;
    int line, column;
    std::string message;  // GBK
  };
  const Case cases[] = {
      {"", 0, 0, "the file is empty: expected a header row"},
      {"open,close\n10,11\n", 1, 0,
       "no date column (date, trade_date or 日期); the file's columns: open, close"},
      {"date,vol,close,volume\n", 1, 4, "column 'volume' gives the volume again (column 2 'vol')"},
      {u8"date,日期,close\n", 1, 2, "column '日期' gives the date again (column 1 'date')"},
      {"date,open,close\n20100104,1,2\n20100105,1\n", 3, 3, "the row has 2 cells, the header 3"},
      {"date,open,close\n20100104,1.2.3,1\n", 2, 2, "column 'open': '1.2.3' is not a number"},
      {"date,open,close\n20100104,abc,1\n", 2, 2, "column 'open': 'abc' is not a number"},
      {"date,open,close\n20100104,nan,1\n", 2, 2, "column 'open': 'nan' is not a number"},
      {"date,open,close\n20100104,1e99,1\n", 2, 2, "column 'open': '1e99' is not a number"},
      {u8"date,开盘,收盘\n20100104,\"1,5\",1\n", 2, 2, "column '开盘': '1,5' is not a number"},
      {"x,date,close\n1,2010-13-01,1\n", 2, 2,
       "column 'date': '2010-13-01' "
           "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)"},
      {"date,close\n20100104,1\n20100105,1\n20100105,1\n", 4, 1,
       "date 20100105 repeated (first on line 3)"},
      {"date,close\n20100106,1\n20100104,1\n\n20100106,1\n", 5, 1,
       "date 20100106 repeated (first on line 2)"},
      {"date,close\n20100104,\"1\n", 2, 0, "a quoted field is not closed"},
      {"date,close,volume\n20100104,1,5\n20100105,,5\n", 3, 2,
       "column 'close' is empty on a row with other values: every price of the day would read 0; "
       "fill the close or leave the whole row empty (no bar)"},
      {"date,volume,close\n20100104,5, \n", 2, 3,
       "column 'close' is empty on a row with other values: every price of the day would read 0; "
       "fill the close or leave the whole row empty (no bar)"},
  };
  for (const Case& c : cases) {
    DayBars bars;
    InputError error;
    EXPECT_FALSE(ParseQuoteCsv(c.text, bars, error)) << c.text;
    // The position and the message are checked separately, without stopping, so one run shows each
    // part of a refusal that has changed.
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

TEST(QuoteCsv, ParseDecimal) {
  // Spaces around the number, a leading plus and a point without digits on one side are accepted
  // here, although std::from_chars itself takes neither spaces nor a plus. The expected floats are
  // rounded by the compiler, so "-7.309999999999999609e+00" has to land on the same float as
  // -7.31f.
  const std::pair<const char*, float> good[] = {
      {"0", 0.0f},      {"-1.5", -1.5f}, {"+2", 2.0f}, {" 3.25 ", 3.25f},
      {"1e3", 1000.0f}, {".5", 0.5f},    {"5.", 5.0f}, {"-0.01", -0.01f},
      // Exponents with signs, as %g, numpy and scripts write them.
      {"2.30017e+07", 23001700.0f}, {"1E+16", 1e16f}, {"-1E+16", -1e16f},
      {"1.5e-05", 1.5e-05f}, {"1.050000000000000000e+01", 10.5f}, {"+1.2E4", 12000.0f},
      {"-7.309999999999999609e+00", -7.31f}, {"0e5", 0.0f}, {"1e-0", 1.0f},
  };
  for (const auto& [text, value] : good) {
    // 99 is not among the expected values, so a call that returned true without writing its result
    // would show up in the comparison.
    float v = 99;
    EXPECT_TRUE(ParseDecimal(text, v)) << text;
    EXPECT_EQ(v, value) << text;
  }
  // Refused are texts with anything left over after the number (12%, 1e5.5), exponents without
  // digits (1e, 1e+), the words inf and nan, hexadecimal, and 1e40, which is above the largest
  // float of about 3.4e38.
  for (const char* bad :
       {"", " ", "+", "++1", "1.2.3", "inf", "nan", "0x10", "1e40", "1,5", "12%", "--1", "e5",
        "1e", "1e+", "1e-", "1e+-5", "1e5.5", "1.5e-0x", "-inf", "+nan", "1E+16%", ".e5", "1 e5"}) {
    float v = 99;
    EXPECT_FALSE(ParseDecimal(bad, v)) << bad;
    // A refusal must leave the caller's variable untouched, so the starting value has to survive.
    EXPECT_EQ(v, 99) << bad;
  }
}

// The fast reading of plain decimals against from_chars, the careful one,
// over many random decimals: the same float, bit for bit.
TEST(QuoteCsv, ParseDecimalMatchesTheCarefulReading) {
  Random next(12345);
  for (int n = 0; n < 200000; ++n) {
    // Only a minus is put in front, since from_chars, which supplies the expected value, does not
    // accept a plus.
    std::string text = next() % 4 == 0 ? "-" : "";
    // Up to 11 digits before the point and 9 after it make as many as 20 digits, more than a
    // double can hold exactly and more than fit into every 64-bit integer, so short and overlong
    // mantissas both occur.
    const int whole = static_cast<int>(next() % 12), fraction = static_cast<int>(next() % 10);
    for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + next() % 10);
    if (fraction > 0 || whole == 0) text += '.';
    // The second condition writes one digit when both counts came out as 0, so the text is not
    // left as "." or "-.", which are no numbers. With whole 0 and fraction 0 the result looks like
    // ".7".
    for (int i = 0; i < fraction || (whole == 0 && i == 0); ++i)
      text += static_cast<char>('0' + next() % 10);
    float expected = 0;
    const char* begin = text.data();
    const auto r = std::from_chars(begin, text.data() + text.size(), expected);
    ASSERT_TRUE(r.ec == std::errc()) << text;
    float fast = 99;
    ASSERT_TRUE(ParseDecimal(text, fast)) << text;
    // Comparing bytes also tells -0 from 0, which == treats as equal: "-0" has to keep its sign.
    ASSERT_EQ(std::memcmp(&fast, &expected, sizeof fast), 0)
        << text << " " << fast << " " << expected;
  }
  // Decimals whose double lies halfway between two floats: 1 + 2^-24 and
  // its neighbours.
  for (const char* text : {"1.000000059604644775390625", "1.0000000596046448", "1.0000000596046447",
                           "16777217", "16777219", "0.1", "3.4e38", "1e-30"}) {
    // Reading through a double would round twice. The double nearest "1.0000000596046448" is
    // exactly 1 + 2^-24, a tie that goes to the even float 1, although the decimal lies a little
    // above the tie and its nearest float is 1 + 2^-23. "1.0000000596046447" lies below the tie
    // and must give 1.
    float expected = 0, fast = 0;
    std::from_chars(text, text + std::strlen(text), expected);
    ASSERT_TRUE(ParseDecimal(text, fast)) << text;
    EXPECT_EQ(std::memcmp(&fast, &expected, sizeof fast), 0) << text;
  }
}

// Decimals that lie exactly halfway between two floats, or one unit of
// their last digit to either side, written with a fraction: the reading
// must round them as from_chars does (ties to even), bit for bit.
TEST(QuoteCsv, ParseDecimalRoundsHalfwayFractionsAsTheCarefulReading) {
  Random next(4242);
  for (int n = 0; n < 20000; ++n) {
    // Floats of [2^(23-b), 2^(24-b)) lie 2^-b apart; halfway points end in
    // an odd multiple of 2^-(b+1), exactly b+1 binary and decimal places.
    const int b = static_cast<int>(next() % 6);
    // The lower bound plus a remainder below the same power of two keeps whole inside [2^(23-b),
    // 2^(24-b)), where the float spacing is the 2^-b that the halfway fraction is built for.
    const std::uint64_t whole = (std::uint64_t{1} << (23 - b)) + next() % (std::uint64_t{1} << (23 - b));
    const std::uint64_t odd = 2 * (next() % (std::uint64_t{1} << b)) + 1;
    // With b = 1 floats lie 0.5 apart and odd is 1 or 3: 1 x 25 gives .25 and 3 x 25 gives .75,
    // the two halfway points of each whole number.
    std::uint64_t fraction = odd;  // odd / 2^(b+1) = odd x 5^(b+1) / 10^(b+1)
    for (int i = 0; i <= b; ++i) fraction *= 5;
    std::string digits = std::to_string(fraction);
    // The product can have fewer digits than the places it stands for: with b = 3 and odd = 1 it
    // is 625 and must be written .0625. As odd is below 2^(b+1), the product is below 10^(b+1), so
    // the unsigned subtraction cannot wrap.
    digits.insert(0, static_cast<std::size_t>(b + 1) - digits.size(), '0');
    const std::string halfway = std::to_string(whole) + "." + digits;
    const std::string padded = halfway + std::string(next() % 4, '0');
    // The four texts are the tie, the tie with up to three more zeros, one just above it and one
    // just below. An odd multiple of a power of 5 ends in 5, so lowering the last digit needs no
    // borrow: .25 becomes .249.
    for (const std::string& text : {halfway, padded, padded + "1", halfway.substr(0, halfway.size() - 1) +
                                                           static_cast<char>(halfway.back() - 1) + "9"}) {
      float expected = 0, got = 99;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      ASSERT_TRUE(ParseDecimal(text, got)) << text;
      ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " " << got << " " << expected;
    }
  }
  // Integers halfway between two floats (above 2^24), as volumes and
  // amounts are written: plain, with zero decimals, a unit off in the last
  // decimal, and in thousands with the point moved back by the shift.
  for (int n = 0; n < 20000; ++n) {
    // Starting at 25 makes the spacing at least 2, so half of it is a whole number and the tie is
    // an integer. With e = 25 the ties are 16777217, 16777219 and so on; at the upper end, e = 53,
    // they stay below 2^53 and a double still holds them exactly.
    const int e = 25 + static_cast<int>(next() % 29);  // floats of [2^(e-1), 2^e) lie 2^(e-24) apart
    const std::uint64_t spacing = std::uint64_t{1} << (e - 24);
    const std::uint64_t tie = (std::uint64_t{1} << (e - 1)) + (next() % (1u << 23)) * spacing + spacing / 2;
    const std::string whole = std::to_string(tie);
    const std::string zeros = "." + std::string(1 + next() % 3, '0');
    // The smallest tie has eight digits, so there are digits left in front of the point: 16777217
    // becomes "16777.217", which a shift of 3 brings back to the tie.
    const std::string thousands = whole.substr(0, whole.size() - 3) + "." + whole.substr(whole.size() - 3);
    // The texts that end in an extra 1 lie just above the tie and must round up, however small the
    // excess; the others must go to the even neighbour.
    const std::pair<std::string, int> texts[] = {
        {whole, 0}, {whole + zeros, 0}, {whole + zeros + "1", 0}, {thousands, 3}, {thousands + "01", 3}};
    for (const auto& [text, shift] : texts) {
      // Adding the shift as an exponent lets from_chars see the moved decimal in full and round it
      // once, which is the result asked of ParseScaledDecimal.
      const std::string shifted = text + "e" + std::to_string(shift);
      float expected = 0, got = 99;
      std::from_chars(shifted.data(), shifted.data() + shifted.size(), expected);
      ASSERT_TRUE(ParseScaledDecimal(text, shift, got)) << text;
      ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " x10^" << shift;
    }
  }
}

// A value scaled by a power of ten is the decimal with its point moved,
// rounded once: the float nearest the shifted text, as from_chars reads it.
TEST(QuoteCsv, ParseScaledDecimalMovesThePointBeforeRounding) {
  // Rounding before the scaling would give other floats. "136987.654" first becomes the float
  // 136987.65625; times 1000 that is 136987656.25, whose nearest float is 136987664. Moving the
  // point first gives 136987654, whose nearest float is 136987648.
  const std::tuple<const char*, int, float> cases[] = {
      {"12.345", 3, 12345.0f},      {"0.1", 2, 10.0f},      {"187654", 2, 18765400.0f},
      {"2935216.7", 4, 29352167000.0f}, {"-1.5e-05", 2, -0.0015f}, {"1E+4", 3, 1e7f},
      {"136987.654", 3, 136987654.0f}, {"0", 4, 0.0f},
  };
  for (const auto& [text, shift, value] : cases) {
    float v = 99;
    ASSERT_TRUE(ParseScaledDecimal(text, shift, v)) << text;
    EXPECT_EQ(v, value) << text << " x10^" << shift;
  }
  float v = 99;
  EXPECT_FALSE(ParseScaledDecimal("3.4e38", 2, v));  // beyond the float range once moved
  EXPECT_FALSE(ParseScaledDecimal("12%", 3, v));
  // One check serves both refusals above, as neither may write to v.
  EXPECT_EQ(v, 99);

  // Random decimals against from_chars of the text with the exponent added.
  Random next(987654321);
  for (int n = 0; n < 100000; ++n) {
    std::string text;
    const int whole = static_cast<int>(next() % 10), fraction = static_cast<int>(next() % 8);
    for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + next() % 10);
    // Without digits before the point a 0 stands there, so each text is a number even when the
    // fraction is empty too.
    if (whole == 0) text += '0';
    if (fraction > 0) text += '.';
    for (int i = 0; i < fraction; ++i) text += static_cast<char>('0' + next() % 10);
    // The shifts 2, 3 and 4 are the powers of ten of the unit conversions x100, x1000 and x10000
    // that the file tests expect.
    const int shift = 2 + static_cast<int>(next() % 3);
    const std::string shifted = text + "e" + std::to_string(shift);
    float expected = 0;
    std::from_chars(shifted.data(), shifted.data() + shifted.size(), expected);
    float got = 99;
    ASSERT_TRUE(ParseScaledDecimal(text, shift, got)) << text;
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " x10^" << shift;
  }
}

// What the header tells, and what the rows give under it.
TEST(QuoteCsv, DialectsConvertTheirUnitsAndDropDaysNotTraded) {
  struct Case {
    const char* name;
    std::string text;  // UTF-8
    bool raw;
    QuoteDialect dialect;
    // Names the columns that were scaled, as the header spells them, with their factors. It is
    // empty when the values were taken as written, be it by the dialect or because raw is set.
    std::string conversion;  // GBK
    std::size_t notTraded;
    std::string bars;
  };
  // One telling column is not enough for a conversion: trade_date or ts_code beside vol makes the
  // file tushare-style, but beside volume or 成交量 it stays canonical and the volume is not
  // multiplied. With raw set the dialect is still recognised, only the scaling is left out. In the
  // baostock-style file the row with tradestatus 0 yields no bar and is counted in notTraded,
  // although its close is filled.
  const Case cases[] = {
      {"tushare-style by trade_date",
       "trade_date,close,vol,amount,float_share\n20230926,7.31,187654,136987.654,2935216.7\n", false,
       QuoteDialect::kTushare, "vol x100, amount x1000, float_share x10000", 0,
       "20230926:0,0,0,7.31,0,18765400,136987648,29352167424,0,0\n"},
      {"tushare-style with --raw-units",
       "ts_code,date,close,vol\n600000.SH,20230926,7.31,187654\n", true, QuoteDialect::kTushare,
       "", 0, "20230926:0,0,0,7.31,0,187654,0,0,0,0\n"},
      {"ts_code with the canonical volume column: no tushare export, canonical",
       "ts_code,date,close,volume\n600000.SH,20230926,7.31,187654\n", false,
       QuoteDialect::kCanonical, "", 0, "20230926:0,0,0,7.31,0,187654,0,0,0,0\n"},
      {"trade_date with volume and amount (a cleaned file): canonical, amount as written",
       "trade_date,close,volume,amount\n20230926,7.31,187654,1371750\n", false,
       QuoteDialect::kCanonical, "", 0, "20230926:0,0,0,7.31,0,187654,1371750,0,0,0\n"},
      {"akshare-style with a float_shares column of its own",
       u8"日期,收盘,成交量,成交额,float_shares\n2023-09-26,7.31,5,3655,1000000\n", false,
       QuoteDialect::kAkshare, "成交量 x100", 0, "20230926:0,0,0,7.31,0,500,3655,1000000,0,0\n"},
      {"akshare-style: 成交量 in lots, 成交额 in CNY",
       u8"日期,收盘,成交量,成交额\n2023-09-26,7.31,187654,136987654.0\n", false,
       QuoteDialect::kAkshare, "成交量 x100", 0,
       "20230926:0,0,0,7.31,0,18765400,136987648,0,0,0\n"},
      {"baostock-style: tradestatus 0 is no bar, shares as written",
       "date,code,close,volume,amount,turn,tradestatus,pctChg\n"
       "2023-09-26,sh.600000,7.31,18765400,136987654.00,0.0639,1,0.1370\n"
       "2023-09-27,sh.600000,7.31,0,0.00,,0,0.0000\n"
       "2023-09-28,sh.600000,7.35,21034500,154321500.00,0.0717,1,0.5472\n",
       false, QuoteDialect::kBaostock, "", 1,
       "20230926:0,0,0,7.31,0.137,18765400,136987648,0,0,0.0639\n"
       "20230928:0,0,0,7.35,0.5472,21034500,154321504,0,0,0.0717\n"},
      {"baostock-style by preclose alone", "date,close,preclose,volume\n20230926,7.31,7.3,100\n",
       false, QuoteDialect::kBaostock, "", 0, "20230926:0,0,0,7.31,0,100,0,0,0,0\n"},
      {"trade_date with 成交量: neither source's whole header, canonical",
       u8"trade_date,收盘,成交量\n20230926,7.31,5\n", false, QuoteDialect::kCanonical, "", 0,
       "20230926:0,0,0,7.31,0,5,0,0,0,0\n"},
      {"canonical", "date,close,volume,amount\n20230926,7.31,100,731\n", false,
       QuoteDialect::kCanonical, "", 0, "20230926:0,0,0,7.31,0,100,731,0,0,0\n"},
  };
  for (const Case& c : cases) {
    DayBars bars;
    QuoteFileInfo info;
    InputError error;
    QuoteReadOptions options;
    options.rawUnits = c.raw;
    // On success info carries the dialect, the conversion and the count of dropped days beside the
    // bars, so a wrong bar can be traced to a misjudged header or to a wrong factor.
    ASSERT_TRUE(ParseQuoteCsv(c.text, options, bars, info, error)) << c.name << ": " << error.message;
    EXPECT_EQ(info.dialect, c.dialect) << c.name;
    EXPECT_EQ(info.conversion, c.conversion) << c.name;
    EXPECT_EQ(info.notTraded, c.notTraded) << c.name;
    EXPECT_EQ(BarsText(bars), c.bars) << c.name;
  }
}

TEST(QuoteCsv, RowsWithoutValuesAreNoBarsAndCodesAgreeWithTheFileName) {
  struct Case {
    const char* name;
    std::string text;      // UTF-8
    std::string fileCode;  // as the file's name gives it
    // Compared only when the file is accepted; the refused cases carry a 0 that is not looked at.
    std::size_t emptyRows;
    std::string bars;      // or the error as "line:column: message" (GBK)
  };
  const Case cases[] = {
      {"a calendar merged on the left: NaN rows are no bars",
       "date,close,volume,amount,turnover\n20230926,7.31,100.0,731.0,0.06\n20230927,,,,\n"
       "20230928,7.35,200.0,1470.0,0.07\n",
       "", 1, "20230926:0,0,0,7.31,0,100,731,0,0,0.06\n20230928:0,0,0,7.35,0,200,1470,0,0,0.07\n"},
      {"an empty row keeps its code and index; cells of spaces are empty",
       ",ts_code,trade_date,close,vol\n0,600000.SH,20230926,7.31,1\n1,, 20230927 , , \n", "600000.SH",
       1, "20230926:0,0,0,7.31,0,100,0,0,0,0\n"},
      {"every row empty: no bars", "date,close\n20230926,\n20230927,\n", "", 2, ""},
      {"the code in another spelling of the same stock",
       "date,code,close\n2023-09-26,sh.600000,7.31\n2023-09-27,SH600000,7.32\n", "600000.SH", 0,
       "20230926:0,0,0,7.31,0,0,0,0,0,0\n20230927:0,0,0,7.32,0,0,0,0,0,0\n"},
      {"the code of another stock on the first row",
       "ts_code,trade_date,close\n600000.SH,20230926,7.31\n", "600037.SH", 0,
       "2:1: column 'ts_code' names 600000.SH, another stock than the file's name 600037.SH "
       "(600037): name the file after the stock it holds"},
      {"the code of another stock further down, in a column of Chinese name",
       u8"日期,股票代码,收盘\n2023-09-26,600000,7.31\n2023-09-27,600000,7.3\n2023-09-28,600036,7.3\n",
       "sh600000", 0,
       "4:2: column '股票代码' names 600036, another stock than the file's name sh600000 "
       "(600000): name the file after the stock it holds"},
      {"no file code: the code column is not checked",
       "ts_code,trade_date,close\n600000.SH,20230926,7.31\n", "", 0,
       "20230926:0,0,0,7.31,0,0,0,0,0,0\n"},
  };
  for (const Case& c : cases) {
    DayBars bars;
    QuoteFileInfo info;
    InputError error;
    QuoteReadOptions options;
    options.fileCode = c.fileCode;
    const bool ok = ParseQuoteCsv(c.text, options, bars, info, error);
    // Folding the bars or the error into one string lets a single column of the table hold either
    // outcome, and a case that is refused unexpectedly prints its reason in place of the bars.
    const std::string got =
        ok ? BarsText(bars)
           : std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
    EXPECT_EQ(got, c.bars) << c.name;
    if (ok) {
      EXPECT_EQ(info.emptyRows, c.emptyRows) << c.name;
    }
  }
}

// `n` canonical rows with volume 100, close `close1`, and amount / (volume
// x close) `ratio1` on the first half of the rows, `close2` and `ratio2` on the rest.
std::string Days(int n, double close1, double ratio1, double close2, double ratio2) {
  std::string text = "date,close,volume,amount\n";
  for (int i = 0; i < n; ++i) {
    // Integer division puts the odd row into the second half when n is odd.
    const bool early = i < n / 2;
    const double close = early ? close1 : close2;
    // Taking 28 days for each month gives dates that exist and ascend: i = 27 is 20230128 and i =
    // 28 is 20230201. This holds up to n = 336; one row more would ask for month 13.
    const int date = 20230101 + i / 28 * 100 + i % 28;
    text += std::to_string(date) + "," + std::to_string(close) + ",100," +
            std::to_string(100 * close * (early ? ratio1 : ratio2)) + "\n";
  }
  return text;
}

TEST(QuoteCsv, UnitsProvenByTheNumbers) {
  struct Case {
    const char* name;
    std::string text;  // UTF-8
    std::string problem;  // GBK; empty: none
    bool adjusted;
  };
  // The check is on amount / (volume x close) after conversion. In the CNY case 1000 x 1000 / (100
  // x 10) is 1000 on two rows and about 0.33 on the third, so the median ignores the odd row. The
  // message offers either factor that would bring it to 1: amount x1 instead of x1000, or vol
  // x100000 instead of x100. Turnover is in percent, hence the extra 100 under it: 1 x 100 / (100
  // x 100) is 0.01.
  const Case cases[] = {
      {"consistent canonical units", "date,close,volume,amount\n20230926,10,100,1000\n", "", false},
      {"tushare units converted", "trade_date,close,vol,amount\n20230926,10,1,1\n", "", false},
      {"amount in CNY under tushare's names",
       "trade_date,close,vol,amount\n20230926,10,1,1000\n20230927,10,2,2000\n20230928,10,3,1\n",
       "amount / (vol x close) is 1000 (the median of 3 traded rows checked), not about 1 (read as "
       "tushare-style: vol x100, amount x1000): amount x1 or vol x100000 would fit",
       false},
      {"volume in lots in a canonical file", "date,close,volume,amount\n20230926,10,1,1000\n",
       "amount / (volume x close) is 100 (the median of 1 traded rows checked), not about 1 (read as "
       "canonical): amount x0.01 or volume x100 would fit",
       false},
      {"amount in thousands in a canonical file",
       "date,close,volume,amount\n20230926,10,1000,10\n",
       "amount / (volume x close) is 0.001 (the median of 1 traded rows checked), not about 1 (read as "
       "canonical): amount x1000 or volume x0.001 would fit",
       false},
      {"float shares in 10,000 shares read as shares",
       "date,close,volume,amount,float_shares,turnover\n20230926,10,100,1000,100,1\n",
       "turnover x float_shares / (volume x 100) is 0.01 (the median of 1 traded rows checked), not about "
       "1 (read as canonical): float_shares x100 would fit",
       false},
      {"rows without volume are not traded rows",
       "date,close,volume,amount\n20230926,10,0,0\n20230927,10,100,1000\n", "", false},
      {"a ratio that drifts, as adjusted prices make it", Days(20, 10, 0.6, 10, 1.4), "", true},
      {"a ratio that drifts over too few rows to tell", Days(4, 10, 0.6, 10, 1.4), "", false},
      {"a ratio that stays", Days(40, 10, 1.0, 10, 1.1), "", false},
  };
  for (const Case& c : cases) {
    DayBars bars;
    QuoteFileInfo info;
    InputError error;
    ASSERT_TRUE(ParseQuoteCsv(c.text, QuoteReadOptions(), bars, info, error)) << c.name;
    EXPECT_EQ(info.unitProblem, c.problem) << c.name;
    // Drift is told apart from a wrong unit: ten rows at 0.6 and ten at 1.4 leave the median near
    // enough to 1 for no unit problem, yet set the note. Four such rows are too few, and a move
    // from 1.0 to 1.1 is too small.
    EXPECT_EQ(!info.adjustedNote.empty(), c.adjusted) << c.name << ": " << info.adjustedNote;
    QuoteReadOptions raw;
    raw.rawUnits = true;
    // The same bars and info are used for the second read, so any problem found by the first has
    // to be cleared and not merely left unset.
    ASSERT_TRUE(ParseQuoteCsv(c.text, raw, bars, info, error)) << c.name;
    EXPECT_EQ(info.unitProblem, "") << c.name << ": --raw-units reads as written, unchecked";
  }
}

TEST(QuoteCsv, LongTablesSplitByCode) {
  // The rows of two stocks are interleaved and newest first, and the last row spells its code
  // differently from the earlier rows of the same stock. The trade_date and vol columns make the
  // file tushare-style, so vol 4 reads as 400.
  const std::string text =
      ",ts_code,trade_date,close,vol\n"
      "0,600000.SH,20230927,7.31,2\n1,000001.SZ,20230927,11.19,3\n"
      "2,600000.SH,20230926,7.3,1\n3,000001.SZ,20230926,11.16,4\n4,sh600000,20230928,7.35,5\n";
  QuoteFileInfo info;
  InputError error;
  QuoteScratch scratch;
  std::vector<QuotePiece> stocks;
  QuoteReadOptions options;
  options.longTable = true;
  ASSERT_TRUE(ReadQuotePieces(text, options, info, stocks, error, scratch)) << error.message;
  EXPECT_TRUE(info.longTable);
  ASSERT_EQ(stocks.size(), 2u);
  // Pieces come back ordered by key and not by first appearance: 000001 is first here although
  // 600000 opens the file.
  EXPECT_EQ(stocks[0].key, "000001");
  EXPECT_EQ(BarsText(stocks[0].bars),
            "20230926:0,0,0,11.16,0,400,0,0,0,0\n20230927:0,0,0,11.19,0,300,0,0,0,0\n");
  EXPECT_EQ(stocks[0].lines, (std::vector<int>{5, 3}));
  EXPECT_EQ(stocks[1].key, "600000");
  // The key is the bare six digits, while written keeps the spelling met first, even though the
  // row of 20230928 says sh600000. The refusal further down quotes this spelling too.
  EXPECT_EQ(stocks[1].written, "600000.SH");
  EXPECT_EQ(BarsText(stocks[1].bars),
            "20230926:0,0,0,7.3,0,100,0,0,0,0\n20230927:0,0,0,7.31,0,200,0,0,0,0\n"
            "20230928:0,0,0,7.35,0,500,0,0,0,0\n");

  // The same stock in another spelling on one date: refused naming both lines.
  const std::string twice = text + "5,600000,20230926,7.3,1\n";
  // The output arguments and the scratch storage are those of the successful read before, and the
  // next read uses them again after this refusal, so each call has to start from a clean state.
  EXPECT_FALSE(ReadQuotePieces(twice, options, info, stocks, error, scratch));
  EXPECT_EQ(std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message,
            "7:3: 600000.SH on 20230926 repeated (first on line 4)");
  // Without a code column the file is one stock, as its name says.
  options.fileCode = "600519.SH";
  ASSERT_TRUE(ReadQuotePieces("date,close\n20230926,1\n", options, info, stocks, error, scratch));
  // longTable is still set in the options; what info reports depends on the file having a code
  // column.
  EXPECT_FALSE(info.longTable);
  ASSERT_EQ(stocks.size(), 1u);
  EXPECT_EQ(stocks[0].key, "600519");
  EXPECT_EQ(stocks[0].bars.barCount(), 1);
  EXPECT_EQ(stocks[0].LineOf(0), 2);
}

// `text` written `times` times.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(QuoteCsv, RefusesFilesWithoutDateOrCloseAndFilesNotUtf8) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  };
  // The column list stops after 16 names and gives the total: date and 15 copies of close_x out of
  // 21. The hint about suffixes is cut at the same length, with 16 of its 20 copies, so a very
  // wide file cannot make the message grow without bound.
  const Case cases[] = {
      {"trade_date,close_x,vol,close_y\n20230926,7.31,1,7.31\n", 1,
       u8"no close column (close or 收盘): every price would read 0; the file's columns: "
       u8"trade_date, close_x, vol, close_y (close_x, close_y: suffixes a table merge leaves; keep "
       u8"one copy under its own name)"},
      {"date,open\n20230926,1\n", 1,
       u8"no close column (close or 收盘): every price would read 0; the file's columns: date, open"},
      // However many suffixed copies, the hint names as many columns as the list.
      {"date" + Repeated(",close_x", 20) + "\n20230926" + Repeated(",1", 20) + "\n", 1,
       u8"no close column (close or 收盘): every price would read 0; the file's columns: date" +
           Repeated(", close_x", 15) + ", ... (21 in all) (close_x" + Repeated(", close_x", 15) +
           ", ... (20 in all): suffixes a table merge leaves; keep one copy under its own name)"},
      {"\xC8\xD5\xC6\xDA,close\n20230926,1\n", 1,
       "the file is not UTF-8: byte 1 of line 1 (0xC8) is not valid UTF-8; save it as UTF-8 (a GBK "
       "export, for one, must be converted)"},
      // Lines that end in a lone CR are counted as every reader counts them.
      {"date,close\r20230926,1\r2023092\xC8,1\r", 3,
       "the file is not UTF-8: byte 8 of line 3 (0xC8) is not valid UTF-8; save it as UTF-8 (a GBK "
       "export, for one, must be converted)"},
  };
  for (const Case& c : cases) {
    DayBars bars;
    InputError error;
    EXPECT_FALSE(ParseQuoteCsv(c.text, bars, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    // The message is held in GBK and turned into UTF-8 here, so it is compared with the u8
    // literals independently of the compiler's execution character set.
    EXPECT_EQ(gbk::ToUtf8(error.message), c.message);
  }
}

TEST(QuoteCsv, FindInvalidUtf8) {
  struct Case {
    std::string text;
    bool bad;
    int line, byte;
  };
  // The position is that of the first byte of the faulty sequence, counted from 1 within its line,
  // not the place where the fault shows: a character cut short after "abc" is reported at byte 4.
  // The BOM is valid and kept in a separate literal, since a hex escape would otherwise swallow
  // the d and a of "date".
  const Case cases[] = {
      {u8"日期,收盘\n2023-09-26,7.31\n", false, 0, 0},
      {"\xEF\xBB\xBF" "date\n", false, 0, 0},
      {"\xF0\x9F\x98\x80", false, 0, 0},            // a four-byte character
      {"date\n\xD2\xF8\xD0\xD0\n", true, 2, 1},     // GBK
      {"ab\xC0\x80", true, 1, 3},                      // an overlong form
      {"x\ny\nab\xED\xA0\x80", true, 3, 3},            // a surrogate
      {"abc\xE6\x97", true, 1, 4},                     // cut short at the end
      {"\xE6\x97\x41", true, 1, 1},                   // a lead byte without its tail
      {"\xF4\x90\x80\x80", true, 1, 1},               // beyond U+10FFFF
      {"date\ry\rab\xD2\xF8", true, 3, 3},              // lines ending in a lone CR
      {"date\r\ny\r\n\xD2\xF8", true, 3, 1},            // CRLF, one line end each
  };
  for (const Case& c : cases) {
    // Valid text is expected to leave both at 0, a position that no byte has.
    int line = 0, byte = 0;
    EXPECT_EQ(FindInvalidUtf8(c.text, line, byte), c.bad) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(byte, c.byte) << c.text;
  }
}

TEST(DayBars, ReadsOutsideTheSeriesAsZero) {
  DayBars bars;
  InputError error;
  ASSERT_TRUE(ParseQuoteCsv("date,close\n20100104,1\n20100105,2\n", bars, error));
  // The pairs cover a bar before the first and one past the last, field numbers out of range, 8,
  // which is no field, and 9, for which this file has no column. A result of 0 therefore does not
  // tell a caller whether the value was there.
  for (const auto& [bar, field] : {std::pair{-1, 3}, {2, 3}, {0, -1}, {0, 14}, {0, 8}, {0, 9}})
    EXPECT_EQ(bars.Value(bar, field), 0.0f) << bar << "/" << field;
  EXPECT_EQ(bars.FindDate(20100105), 1);
  EXPECT_EQ(bars.FindDate(20100104), 0);
  // A date that is not in the series gives -1 and not the nearest bar, just before the first date
  // and just after the last one alike.
  for (const std::int32_t date : {20100103, 20100106, 0, -1}) EXPECT_EQ(bars.FindDate(date), -1);
}

TEST(DayBars, MoneyFlowsFromTheFileOrDerived) {
  struct Case {
    const char* name;
    std::string text;
    float bullVolume, bearVolume, bullAmount, bearAmount;
  };
  const std::string header = "date,high,low,close,volume,amount";
  // For the first case (11.5 - 10) / (12 - 10) is 0.75, so 750 of 1000 and 15000 of 20000 are bull
  // and the rest is bear. With high equal to low the formula would divide by zero, hence the even
  // split. Where one side is given the other is a subtraction: 1000 - 100 = 900 and 20000 - 4000 =
  // 16000, for volume and amount independently.
  const Case cases[] = {
      // bull = volume x (close - low) / (high - low)
      {"derived", header + "\n20100104,12,10,11.5,1000,20000\n", 750, 250, 15000, 5000},
      {"derived at the low", header + "\n20100104,12,10,10,1000,20000\n", 0, 1000, 0, 20000},
      {"no range: half each", header + "\n20100104,10,10,10,1000,20000\n", 500, 500, 10000, 10000},
      {"the file's own",
       header + ",bull_volume,bear_volume,bull_amount,bear_amount\n"
                "20100104,12,10,11.5,1000,20000,1,2,3,4\n",
       1, 2, 3, 4},
      {"one side given: the other is the rest",
       header + ",bear_volume,bull_amount\n20100104,12,10,11.5,1000,20000,100,4000\n", 900, 100,
       4000, 16000},
  };
  for (const Case& c : cases) {
    DayBars bars;
    InputError error;
    ASSERT_TRUE(ParseQuoteCsv(c.text, bars, error)) << c.name << ": " << error.message;
    // Exact comparison works because the shares used, 0, 0.5, 0.75 and 1, and the products are all
    // exact in a float.
    EXPECT_EQ(bars.Value(0, kBullVolume), c.bullVolume) << c.name;
    EXPECT_EQ(bars.Value(0, kBearVolume), c.bearVolume) << c.name;
    EXPECT_EQ(bars.Value(0, kBullAmount), c.bullAmount) << c.name;
    EXPECT_EQ(bars.Value(0, kBearAmount), c.bearAmount) << c.name;
  }
}

TEST(DayBars, HoldsFourBytesPerValue) {
  std::string text = "date,open,close\n";
  // Adding 10000 moves the date on by a year, so the rows are the first of January of the years
  // 1000 to 1999, ascending and without repeats.
  for (int i = 0; i < 1000; ++i) text += std::to_string(10000101 + 10000 * i) + ",1,2\n";
  DayBars bars;
  InputError error;
  ASSERT_TRUE(ParseQuoteCsv(text, bars, error)) << error.message;
  // The dates count as a column of four-byte values: 1000 dates, 1000 opens and 1000 closes.
  // Fields that the file lacks must take no room.
  EXPECT_EQ(bars.StoredValues(), 3000u);
  EXPECT_LE(bars.StorageBytes(), 3000u * 4 + 3 * 8);  // a few spare slots at most
}

// Runs of ASCII are passed in blocks: a bad byte, or a good character of
// two to four bytes, at every offset of a text longer than a few blocks,
// found (or not) at its line and byte.
TEST(QuoteCsv, FindInvalidUtf8AtEveryOffset) {
  const std::string ascii = "date,close\n20100104,1.5\n20100105,2.25\n";
  std::string base;
  while (base.size() < 300) base += ascii;
  // The base has at least 300 bytes, so at each offset below 260 plain text still follows the
  // inserted bytes and a run of ASCII has to be taken up again after them.
  for (std::size_t at = 0; at < 260; ++at) {
    // The line and byte of `at` in `base`.
    int line = 1, byte = 1;
    // A newline starts the next line at byte 1; any other byte moves one place on. The result is
    // the position of the byte at index at, where the inserted sequence will begin.
    for (std::size_t i = 0; i < at; ++i) byte = base[i] == '\n' ? (++line, 1) : byte + 1;
    // The sequences are a lead byte with a wrong tail, a stray tail byte, an overlong form and a
    // character cut short by the ASCII that follows. Each must be reported at its first byte,
    // wherever a block boundary falls inside it.
    for (const char* bad : {"\xD2\xF8", "\x80", "\xC0\x80", "\xE6\x97"}) {
      const std::string text = base.substr(0, at) + bad + base.substr(at);
      int foundLine = 0, foundByte = 0;
      ASSERT_TRUE(FindInvalidUtf8(text, foundLine, foundByte)) << at;
      EXPECT_EQ(foundLine, line) << at;
      EXPECT_EQ(foundByte, byte) << at;
    }
    // A valid character that straddles two blocks must not be taken for a broken one, so lengths
    // of two, three and four bytes go through the same offsets.
    for (const char* good : {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}) {
      int foundLine = 0, foundByte = 0;
      EXPECT_FALSE(FindInvalidUtf8(base.substr(0, at) + good + base.substr(at), foundLine, foundByte)) << at;
    }
  }
}

TEST(QuoteCsv, HoldsNothingAheadOfTheRowsItKeeps) {
  // Ten million blank lines after the header: no bars, and no storage
  // taken for the rows they might have been.
  const std::string text = "date,open,high,low,close,volume\n" + std::string(10'000'000, '\n');
  DayBars bars;
  InputError error;
  ASSERT_TRUE(ParseQuoteCsv(text, bars, error)) << error.message;
  EXPECT_EQ(bars.barCount(), 0);
  // Room set aside by counting lines would show here: six columns of ten million four-byte values
  // are 240 MB for a file that holds no bar.
  EXPECT_EQ(bars.StorageBytes(), 0u);
}

TEST(QuoteCsv, ScratchReusedAcrossFilesLeavesNothingOfTheLastFile) {
  // One thread's scratch storage through files of every shape in turn:
  // long and short, other columns, newest first, unordered, a refused file
  // in between. Each file must read exactly as with fresh storage, at the
  // exact size of its bars.
  std::string longFile = "date,open,close,volume,bull_volume\n";
  for (int day = 1; day <= 28; ++day)
    longFile += "201001" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ",1." +
                std::to_string(day) + ",2,3" + std::to_string(day) + ",4\n";
  // The order matters. The long file leaves more rows and columns behind than the next ones need,
  // the refused file stops after its date and close were read, and the header-only file at the end
  // must come out empty straight after the long one.
  const std::string files[] = {
      longFile,
      "date,close\n20100105,2\n20100104,1.5\n",
      "date,close,amount\n20100104,1,x\n",  // refused half way through
      "date,high,low\n20100106,3,1\n20100104,5,4\n20100105,2,1\n",
      longFile,
      "date,close\n",
  };
  QuoteScratch scratch;
  for (const std::string& text : files) {
    DayBars fresh, reused;
    QuoteFileInfo freshInfo, reusedInfo;
    InputError freshError, reusedError;
    const bool ok = ParseQuoteCsv(text, QuoteReadOptions(), fresh, freshInfo, freshError);
    // The overload without a scratch argument gives the reference reading; only this call goes
    // through the shared storage.
    EXPECT_EQ(ParseQuoteCsv(text, QuoteReadOptions(), reused, reusedInfo, reusedError, scratch),
              ok)
        << text;
    EXPECT_EQ(reusedError.message, freshError.message);
    // A refused file has no bars to compare, but its leftovers stay in the scratch storage for the
    // next file to meet.
    if (!ok) continue;
    EXPECT_EQ(BarsText(reused), BarsText(fresh)) << text;
    EXPECT_EQ(reused.StoredValues(), fresh.StoredValues()) << text;
    // Bars built through the scratch storage must have no spare slots at all, a stricter demand
    // than the few extra slots allowed when the bars are read without it.
    EXPECT_EQ(reused.StorageBytes(), reused.StoredValues() * 4) << text;
    EXPECT_EQ(reusedInfo.fieldsPresent, freshInfo.fieldsPresent) << text;
  }
}

// A quote file's clean rows are read the quick way and every other row by
// the general loop. The same file with every cell quoted, which the quick
// way never takes, must read the same: every value bit for bit, each
// bar's line, the counts of the file; and a refusal must be the same
// refusal. Each value must also be the float nearest the decimal its cell
// writes, with the point moved by its column's units, as from_chars reads
// it. Random files of each dialect, their cells in every form a file may
// hold them (plain decimals of every width, signs, exponents, spaces,
// long mantissas, empty and quoted cells), rows in either date order, any
// line end, blank lines between.
TEST(QuoteCsv, EveryRowReadsAsTheGeneralLoopReadsIt) {
  struct Dialect {
    const char* header;  // UTF-8
    const char* fileCode;
    // Each cell of a row: 'd' date, 'c' code, 's' status, 'i' ignored, or
    // the power of ten of a value's units ('0', '2', '3', '4').
    const char* cells;
  };
  // Each letter in cells stands for one header column, so both must change together; the size
  // check on fieldOfCell catches a missing one. Only the second dialect, with vol, amount and
  // float_share, uses x100, x1000 and x10000 side by side.
  const Dialect dialects[] = {
      {"date,open,high,low,close,pct_chg,volume,amount,float_shares,turnover,bull_volume,bear_volume,"
       "bull_amount,bear_amount",
       "600000.SH", "d0000000000000"},
      {",ts_code,trade_date,open,high,low,close,pre_close,pct_chg,vol,amount,float_share,turnover_rate",
       "600000.SH", "icd0000i02340"},
      {"date,code,open,high,low,close,preclose,volume,amount,turn,tradestatus,pctChg,float_shares",
       "sh.600000", "dc0000i000s00"},
      {u8"日期,开盘,最高,最低,收盘,涨跌幅,成交量,成交额,换手率", "000001", "d00000200"},
  };
  Random next(20240611);
  const auto digits = [&next](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + next() % 10);
    return text;
  };
  // A value's cell and the same number for from_chars with the point
  // moved by `shift` ("-012.5e3").
  const auto value = [&](int shift, std::string& cell, std::string& reference) {
    const bool negative = next() % 4 == 0;
    const int whole = static_cast<int>(next() % 11), fraction = static_cast<int>(next() % 7);
    std::string w = digits(whole), f = digits(fraction);
    if (w.empty() && f.empty()) w = "0";
    int exponent = 0;
    // One draw picks at most one special form per cell: 4 in 100 get a long mantissa, 4 an
    // exponent, 2 a tie, 3 a plus sign unless the number is negative, and 3 surrounding blanks.
    // The magnitudes stay far below the float limit, so a generated value is not refused for its
    // size.
    const unsigned form = next() % 100;
    if (form < 4) w += digits(static_cast<int>(6 + next() % 6));  // a long mantissa
    if (form >= 4 && form < 8) exponent = static_cast<int>(next() % 9) - 4;
    // Floats from 2^25 to 2^26 lie 4 apart, so 2^25 + 2 = 33554434 is halfway between two of them.
    // It remains an exact tie only when the fraction is empty or zero and the units do not shift
    // it.
    if (form >= 8 && form < 10) w = std::to_string((std::uint64_t{1} << 25) + 4 * (next() % 1000) + 2);  // a tie
    cell = (negative ? "-" : form >= 10 && form < 13 ? "+" : "") + w + (f.empty() && next() % 2 ? "" : "." + f);
    if (form >= 4 && form < 8) cell += (next() % 2 ? "e" : "E") + std::to_string(exponent);
    if (form >= 13 && form < 16) cell = " " + cell + "\t";
    // The reference avoids what from_chars refuses, a plus and blanks, and folds the cell's own
    // exponent and the unit shift into one: "12.5E-3" with shift 2 becomes "012.5e-1". The added
    // leading 0 changes no value and keeps a digit in front of the point.
    reference = (negative ? "-0" : "0") + w + "." + f + "e" + std::to_string(exponent + shift);
  };
  for (int file = 0; file < 300; ++file) {
    const Dialect& dialect = dialects[next() % 4];
    const std::string kinds = dialect.cells;
    // The field of each cell, by its name in the header.
    std::vector<int> fieldOfCell;
    for (std::size_t from = 0;;) {
      const std::size_t comma = std::string_view(dialect.header).find(',', from);
      // On the last name comma is npos, and substr cuts the oversized length down to what is left.
      // Columns that hold no field give a negative number, which the comparison at the end skips.
      fieldOfCell.push_back(QuoteColumnField(std::string_view(dialect.header).substr(from, comma - from)));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    ASSERT_EQ(fieldOfCell.size(), kinds.size()) << dialect.header;
    const bool refuse = next() % 5 == 0;
    const int rows = 1 + static_cast<int>(next() % 60);
    const int badRow = static_cast<int>(next() % static_cast<unsigned>(rows));
    std::vector<std::vector<std::string>> rowCells;
    std::vector<std::string> ends;
    // The number each field must read on each date.
    std::map<std::int32_t, std::array<float, kFieldCount>> expected;
    int year = 2010, month = 1, day = 1;
    std::string badCell;
    for (int r = 0; r < rows; ++r) {
      // The day moves on by at least one and wraps after 28, so the dates are valid and strictly
      // ascending and no file is refused for a repeated date.
      day += 1 + static_cast<int>(next() % 3);
      if (day > 28) day = 1, ++month;
      if (month > 12) month = 1, ++year;
      char date[16];
      const unsigned dateForm = next() % 10;
      std::snprintf(date, sizeof date,
                    dateForm == 0 ? "%04d-%02d-%02d" : dateForm == 1 ? "%04d%02d%02d.0" : "%04d%02d%02d", year,
                    month, day);
      const bool bad = refuse && r == badRow;
      // The row with the bad cell is kept from being empty or not traded, because such a row
      // yields no bar and the planted text might then not cause the refusal that the test counts
      // on.
      const bool emptyRow = !bad && next() % 20 == 0;
      const bool notTraded = !bad && kinds.find('s') != std::string::npos && next() % 15 == 0;
      std::vector<std::string> cells;
      std::array<float, kFieldCount> numbers{};
      for (std::size_t c = 0; c < kinds.size(); ++c) {
        const char kind = kinds[c];
        std::string cell, reference;
        if (kind == 'd') {
          cell = date;
        } else if (kind == 'c') {
          cell = next() % 10 == 0 ? "" : dialect.fileCode;
        } else if (kind == 's') {
          cell = notTraded ? "0" : next() % 5 == 0 ? "1.0" : "1";
        } else if (kind == 'i') {
          cell = std::to_string(r);
        } else if (!emptyRow && (fieldOfCell[c] == kClose || next() % 25 != 0)) {
          // The close is filled in each row that has values, since an empty one beside other
          // values is refused. Other cells stay empty about once in 25, and their expected number
          // is then the 0 that numbers starts with.
          value(kind - '0', cell, reference);
          std::from_chars(reference.data(), reference.data() + reference.size(),
                          numbers[static_cast<std::size_t>(fieldOfCell[c])]);
        }
        if (next() % 30 == 0) cell = "\"" + cell + "\"";  // a quoted cell: the row goes by the general loop
        cells.push_back(cell);
      }
      if (bad) {
        // A value cell that is no number, in a row of values.
        const char* noNumbers[] = {"1.2.3", "abc", "1e99", "--1", "1 2", "0x10"};
        badCell = noNumbers[next() % 6];
        // In each dialect the first value cell begins a run of at least four, so an offset of 0 to
        // 2 still lands on a value column: for "icd0000..." that is cell 3, 4 or 5.
        cells[kinds.find_first_of("0234") + next() % 3] = badCell;
      }
      if (!emptyRow && !notTraded) expected[year * 10000 + month * 100 + day] = numbers;
      rowCells.push_back(cells);
      const unsigned end = next() % 10;
      ends.push_back(end == 0 ? "\r\n" : end == 1 ? "\r" : end == 2 ? "\n\n" : "\n");
    }
    // Only the rows are turned round; expected is keyed by date, so it holds for both orders.
    if (next() % 2 == 0) std::reverse(rowCells.begin(), rowCells.end());  // newest first
    std::string text = std::string(dialect.header) + "\n", quoted = text;
    for (std::size_t r = 0; r < rowCells.size(); ++r) {
      for (std::size_t c = 0; c < rowCells[r].size(); ++c) {
        const std::string& cell = rowCells[r][c];
        // A cell that already has its quotes is copied as it is, since wrapping it again would
        // change its content. An empty cell becomes a quoted empty one and must still count as
        // empty.
        const bool isQuoted = cell.size() >= 2 && cell.front() == '"';
        text += (c ? "," : "") + cell;
        quoted += (c ? "," : "") + (isQuoted ? cell : "\"" + cell + "\"");
      }
      text += ends[r];
      quoted += ends[r];
    }
    QuoteReadOptions options;
    options.fileCode = dialect.fileCode;
    QuoteFileInfo info, quotedInfo;
    std::vector<QuotePiece> pieces, quotedPieces;
    InputError error, quotedError;
    QuoteScratch scratch;
    const bool ok = ReadQuotePieces(text, options, info, pieces, error, scratch);
    ASSERT_EQ(ReadQuotePieces(quoted, options, quotedInfo, quotedPieces, quotedError, scratch), ok) << text;
    // The planted cell is the only intended reason for a refusal, so a file without one has to be
    // accepted.
    ASSERT_EQ(ok, !refuse) << text << error.message;
    if (!ok) {
      EXPECT_EQ(error.line, quotedError.line) << text;
      EXPECT_EQ(error.column, quotedError.column) << text;
      EXPECT_EQ(error.message, quotedError.message) << text;
      // Two readings could agree on a wrong refusal; looking for the planted text shows that this
      // cell was the cause.
      EXPECT_NE(error.message.find("'" + badCell + "' is not a number"), std::string::npos) << error.message;
      continue;
    }
    EXPECT_EQ(info.notTraded, quotedInfo.notTraded) << text;
    EXPECT_EQ(info.emptyRows, quotedInfo.emptyRows) << text;
    EXPECT_EQ(info.emptyCells, quotedInfo.emptyCells) << text;
    EXPECT_EQ(info.conversion, quotedInfo.conversion) << text;
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(quotedPieces.size(), 1u);
    const QuotePiece& piece = pieces[0];
    const QuotePiece& quotedPiece = quotedPieces[0];
    ASSERT_EQ(piece.bars.dates, quotedPiece.bars.dates) << text;
    // Together with the lookup of each date in expected this shows that no row was lost, doubled
    // or kept although it was empty or not traded.
    ASSERT_EQ(piece.bars.dates.size(), expected.size()) << text;
    for (std::size_t bar = 0; bar < piece.bars.dates.size(); ++bar) {
      EXPECT_EQ(piece.LineOf(bar), quotedPiece.LineOf(bar)) << text;
      const std::array<float, kFieldCount>& numbers = expected.at(piece.bars.dates[bar]);
      for (const int f : fieldOfCell) {
        if (f < 0) continue;
        const float got = piece.bars.columns[static_cast<std::size_t>(f)][bar];
        const float quotedGot = quotedPiece.bars.columns[static_cast<std::size_t>(f)][bar];
        const float want = numbers[static_cast<std::size_t>(f)];
        // Both readings are compared with the reference and not just with each other, so a mistake
        // they share is found as well. The comparison by bytes also catches a lost minus sign on a
        // zero.
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << text << "\n" << piece.bars.dates[bar] << " field " << f << ": " << got << " " << want;
        ASSERT_EQ(std::memcmp(&quotedGot, &want, sizeof got), 0) << text;
      }
    }
  }
}

TEST(QuoteCsv, EveryLineEndReadsTheSameBars) {
  const std::string lf = "date,close\n20100104,1.5\n20100105,2\n";
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string text;
    // The text is rebuilt with each line end in turn, the last line included, so a lone CR must
    // both separate rows and end the file.
    for (const char c : lf) text += c == '\n' ? std::string(end) : std::string(1, c);
    DayBars bars;
    InputError error;
    ASSERT_TRUE(ParseQuoteCsv(text, bars, error)) << error.message;
    EXPECT_EQ(bars.dates, (std::vector<std::int32_t>{20100104, 20100105})) << bars.barCount();
    EXPECT_EQ(bars.columns[kClose], (std::vector<float>{1.5f, 2.0f}));
  }
}

}  // namespace
}  // namespace qm::refhost
