#include "refhost/data/quote_csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>

namespace qm::refhost {
namespace {

std::string FloatText(float v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
  return std::string(text, r.ptr);
}

// Each bar as "date:f0,f1,...,f9" over the field numbers 0 to 9 (8 is no
// field and must read 0).
std::string BarsText(const DayBars& bars) {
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
      {"Chinese headers, newest first",
       u8"日期,开盘,最高,最低,收盘,涨跌幅,成交量,成交额,换手率\n"
       u8"2010-01-05,10.5,10.6,10.1,10.2,-2.86,800,8200,0.8\n"
       u8"2010-01-04,10,11,9,10.5,5,1000,10500,1\n",
       "20100104:10,11,9,10.5,5,1000,10500,0,0,1\n"
       "20100105:10.5,10.6,10.1,10.2,-2.86,800,8200,0,0,0.8\n"},
      {"market-data export: index column, ts_code, other names, newest first",
       ",ts_code,trade_date,open,high,low,close,pre_close,pctChg,vol,amount,float_share,"
       "turnover_rate\n"
       "0,600000.SH,20100105,10.5,10.6,10.1,10.2,10.5,-2.86,800,8200,100000,0.8\n"
       "1,600000.SH,20100104,10,11,9,10.5,10,5,1000,10500,100000,1\n",
       "20100104:10,11,9,10.5,5,1000,10500,100000,0,1\n"
       "20100105:10.5,10.6,10.1,10.2,-2.86,800,8200,100000,0,0.8\n"},
      {"turn for turnover; missing columns and empty cells read 0",
       "trade_date,close,turn,vol\n20100105,10.2,,800\n20100104,\"10.5\",1,\n",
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
      {"open,close\n10,11\n", 1, 0, "no date column (date, trade_date or 日期)"},
      {"date,vol,close,volume\n", 1, 4, "column 'volume' gives the volume again (column 2 'vol')"},
      {u8"date,日期\n", 1, 2, "column '日期' gives the date again (column 1 'date')"},
      {"date,open,close\n20100104,1,2\n20100105,1\n", 3, 3, "the row has 2 cells, the header 3"},
      {"date,open\n20100104,1.2.3\n", 2, 2, "column 'open': '1.2.3' is not a number"},
      {"date,open\n20100104,abc\n", 2, 2, "column 'open': 'abc' is not a number"},
      {"date,open\n20100104,nan\n", 2, 2, "column 'open': 'nan' is not a number"},
      {"date,open\n20100104,1e99\n", 2, 2, "column 'open': '1e99' is not a number"},
      {u8"date,开盘\n20100104,\"1,5\"\n", 2, 2, "column '开盘': '1,5' is not a number"},
      {"x,date\n1,2010-13-01\n", 2, 2,
       "column 'date': '2010-13-01' is not a date (yyyymmdd or yyyy-mm-dd)"},
      {"date,open\n20100104,1\n20100105,1\n20100105,1\n", 4, 1,
       "date 20100105 repeated (first on line 3)"},
      {"date,open\n20100106,1\n20100104,1\n\n20100106,1\n", 5, 1,
       "date 20100106 repeated (first on line 2)"},
      {"date,open\n20100104,\"1\n", 2, 0, "a quoted field is not closed"},
  };
  for (const Case& c : cases) {
    DayBars bars;
    InputError error;
    EXPECT_FALSE(ParseQuoteCsv(c.text, bars, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

TEST(QuoteCsv, ParseDecimal) {
  const std::pair<const char*, float> good[] = {
      {"0", 0.0f},      {"-1.5", -1.5f}, {"+2", 2.0f}, {" 3.25 ", 3.25f},
      {"1e3", 1000.0f}, {".5", 0.5f},    {"5.", 5.0f}, {"-0.01", -0.01f},
  };
  for (const auto& [text, value] : good) {
    float v = 99;
    EXPECT_TRUE(ParseDecimal(text, v)) << text;
    EXPECT_EQ(v, value) << text;
  }
  for (const char* bad :
       {"", " ", "+", "++1", "1.2.3", "inf", "nan", "0x10", "1e40", "1,5", "12%", "--1", "e5"}) {
    float v = 99;
    EXPECT_FALSE(ParseDecimal(bad, v)) << bad;
    EXPECT_EQ(v, 99) << bad;
  }
}

// The fast reading of plain decimals against from_chars, the careful one,
// over many random decimals: the same float, bit for bit.
TEST(QuoteCsv, ParseDecimalMatchesTheCarefulReading) {
  std::uint64_t state = 12345;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  for (int n = 0; n < 200000; ++n) {
    std::string text = next() % 4 == 0 ? "-" : "";
    const int whole = static_cast<int>(next() % 12), fraction = static_cast<int>(next() % 10);
    for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + next() % 10);
    if (fraction > 0 || whole == 0) text += '.';
    for (int i = 0; i < fraction || (whole == 0 && i == 0); ++i)
      text += static_cast<char>('0' + next() % 10);
    float expected = 0;
    const char* begin = text.data();
    const auto r = std::from_chars(begin, text.data() + text.size(), expected);
    ASSERT_TRUE(r.ec == std::errc()) << text;
    float fast = 99;
    ASSERT_TRUE(ParseDecimal(text, fast)) << text;
    ASSERT_EQ(std::memcmp(&fast, &expected, sizeof fast), 0)
        << text << " " << fast << " " << expected;
  }
  // Decimals whose double lies halfway between two floats: 1 + 2^-24 and
  // its neighbours.
  for (const char* text : {"1.000000059604644775390625", "1.0000000596046448", "1.0000000596046447",
                           "16777217", "16777219", "0.1", "3.4e38", "1e-30"}) {
    float expected = 0, fast = 0;
    std::from_chars(text, text + std::strlen(text), expected);
    ASSERT_TRUE(ParseDecimal(text, fast)) << text;
    EXPECT_EQ(std::memcmp(&fast, &expected, sizeof fast), 0) << text;
  }
}

TEST(DayBars, ReadsOutsideTheSeriesAsZero) {
  DayBars bars;
  InputError error;
  ASSERT_TRUE(ParseQuoteCsv("date,close\n20100104,1\n20100105,2\n", bars, error));
  for (const auto& [bar, field] : {std::pair{-1, 3}, {2, 3}, {0, -1}, {0, 14}, {0, 8}, {0, 9}})
    EXPECT_EQ(bars.Value(bar, field), 0.0f) << bar << "/" << field;
  EXPECT_EQ(bars.FindDate(20100105), 1);
  EXPECT_EQ(bars.FindDate(20100104), 0);
  for (const std::int32_t date : {20100103, 20100106, 0, -1}) EXPECT_EQ(bars.FindDate(date), -1);
}

TEST(DayBars, MoneyFlowsFromTheFileOrDerived) {
  struct Case {
    const char* name;
    std::string text;
    float bullVolume, bearVolume, bullAmount, bearAmount;
  };
  const std::string header = "date,high,low,close,volume,amount";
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
    EXPECT_EQ(bars.Value(0, kBullVolume), c.bullVolume) << c.name;
    EXPECT_EQ(bars.Value(0, kBearVolume), c.bearVolume) << c.name;
    EXPECT_EQ(bars.Value(0, kBullAmount), c.bullAmount) << c.name;
    EXPECT_EQ(bars.Value(0, kBearAmount), c.bearAmount) << c.name;
  }
}

TEST(DayBars, HoldsFourBytesPerValue) {
  std::string text = "date,open,close\n";
  for (int i = 0; i < 1000; ++i) text += std::to_string(10000101 + 10000 * i) + ",1,2\n";
  DayBars bars;
  InputError error;
  ASSERT_TRUE(ParseQuoteCsv(text, bars, error)) << error.message;
  EXPECT_EQ(bars.StoredValues(), 3000u);
  EXPECT_LE(bars.StorageBytes(), 3000u * 4 + 3 * 8);  // a few spare slots at most
}

TEST(QuoteCsv, HoldsNothingAheadOfTheRowsItKeeps) {
  // Ten million blank lines after the header: no bars, and no storage
  // taken for the rows they might have been.
  const std::string text = "date,open,high,low,close,volume\n" + std::string(10'000'000, '\n');
  DayBars bars;
  InputError error;
  ASSERT_TRUE(ParseQuoteCsv(text, bars, error)) << error.message;
  EXPECT_EQ(bars.barCount(), 0);
  EXPECT_EQ(bars.StorageBytes(), 0u);
}

TEST(QuoteCsv, EveryLineEndReadsTheSameBars) {
  const std::string lf = "date,close\n20100104,1.5\n20100105,2\n";
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string text;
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
