// The commands that compute sectors, in one process: compute (with the
// plug-in's core as the loaded library) and avgprice (which links the core
// anyway). The expected values are worked out here from the fixture's bars
// (test_root.h) by the rules of the groups and of the index, directly and
// slowly, without the plug-in's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "plugin/avg_price_params.h"
#include "entry/sector_plugin.h"
#include "refhost/cli/commands.h"
#include "testing/qmhost_in_process.h"
#include "refhost/console/console.h"
#include "refhost/data/host_files.h"
#include "testing/test_root.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm::refhost {
namespace {

using qm::testing::TempDir;

// --- The fixture's data, as the host serves it -------------------------------

struct FixtureBar {
  // BarOf compares this with a std::string, so the characters are compared and not the pointers.
  const char* code;
  int date;
  // The change is in percent: 7.5 stands for 7.5%, which is why ReferenceIndex multiplies it by
  // 0.01.
  float close, pctChg, volume, turnover;
};
// The quote files of WriteTinyRoot; 000001 has no bar on 20100106, 900901 no file.
constexpr FixtureBar kBars[] = {
    {"600000", 20100104, 10.5f, 1, 1000, 1},    {"600000", 20100105, 10.75f, 2, 2000, 2},
    {"600000", 20100106, 11, 3, 3000, 3},       {"600000", 20100107, 11, 0, 4000, 4},
    {"000001", 20100104, 5, 0, 100, 2},         {"000001", 20100105, 5, 0, 200, 4},
    {"000001", 20100107, 5, 0, 300, 6},         {"300750", 20100104, 21.5f, 7.5f, 10, 0.1f},
    {"300750", 20100105, 22, 2.33f, 20, 0.2f},  {"300750", 20100106, 22, 0, 30, 0.3f},
    {"300750", 20100107, 21, -4.55f, 40, 0.4f},
};
// The position in this array is the bar number less one, which ReferenceIndex and IndexCsv both
// rely on. It has to list the trading days of the fixture's calendar in ascending order, or the
// expected tables shift against the computed ones.
constexpr int kDays[] = {20100104, 20100105, 20100106, 20100107};

// Finds a bar by a plain search through kBars. The result is null when the stock did not trade
// that day, as 000001 on 20100106, and on any day for 900901; Traded and Prices differ only in
// what they make of that null.
const FixtureBar* BarOf(const std::string& code, int date) {
  for (const FixtureBar& bar : kBars)
    if (code == bar.code && date == bar.date) return &bar;
  return nullptr;
}

// The members of the fixture's sectors on `date` (its HisBoard.dat).
std::vector<std::string> Members(const std::string& sector, int date) {
  // 900901 is listed although it has no bars. It thereby separates the outputs that skip a member
  // without a bar from those that count it as 0.
  if (sector == "880301" && date >= 20100104) return {"600000", "000001", "300750", "900901"};
  // Both ends belong to the interval, so this sector has no members on 20100104 and 20100107.
  // Those two days exercise the results of an empty sector.
  if (sector == "880302" && date >= 20100105 && date <= 20100106) return {"600000"};
  return {};
}

// Adds in double and rounds to float once at the end. The tests compare the printed digits
// exactly, so rounding after each addition could change a last digit and fail them.
float Total(const std::vector<float>& v) {
  double sum = 0;
  for (const float x : v) sum += x;
  return static_cast<float>(sum);
}
// Divides the total after Total has rounded it to float, then rounds again; the order of these
// roundings is part of the expected value. An empty list gives 0, where the division would give
// NaN. For 10.5, 5 and 21.5 the total is 37 and the mean prints as 12.333333.
float Mean(const std::vector<float>& v) {
  return v.empty() ? 0.0f : static_cast<float>(static_cast<double>(Total(v)) / v.size());
}
// Takes its own copy of the list because it sorts it. With an even count it averages the two
// middle values: 0, 5, 10.5 and 21.5 give (5 + 10.5) * 0.5 = 7.75. An empty list gives 0.
float Median(std::vector<float> v) {
  if (v.empty()) return 0.0f;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  if (n % 2 == 1) return v[n / 2];
  return static_cast<float>((static_cast<double>(v[n / 2 - 1]) + v[n / 2]) * 0.5);
}

// The values of `field` (a member of FixtureBar) of the members of `sector`
// that have a bar on `date` (what the basic group and the index collect).
std::vector<float> Traded(const std::string& sector, int barDate, int date,
                          float FixtureBar::*field) {
  // Two dates are needed: barDate decides who is a member and `date` which bar is read. They
  // differ when the index is priced on an initial date that is not the date of its first bar.
  // Members without a bar add nothing, so the divisor shrinks with them: on 20100106 sector 880301
  // yields two values from four members.
  std::vector<float> values;
  for (const std::string& code : Members(sector, barDate))
    if (const FixtureBar* bar = BarOf(code, date)) values.push_back(bar->*field);
  return values;
}

// Every member's price on `date`, 0 for one without that bar (what the
// price statistics group collects).
std::vector<float> Prices(const std::string& sector, int date) {
  // Keeps one entry per member, unlike Traded. On 20100106 sector 880301 gives 11, 0, 22 and 0, so
  // the mean is 8.25 and the median 5.5, where the two traded prices alone would give 16.5 for
  // both.
  std::vector<float> values;
  for (const std::string& code : Members(sector, date)) {
    const FixtureBar* bar = BarOf(code, date);
    values.push_back(bar != nullptr ? bar->close : 0.0f);
  }
  return values;
}

// The index of `sector` over kDays, step by step from its definition.
std::vector<float> ReferenceIndex(const std::string& sector, int initialDate, float a, float k) {
  const int n = static_cast<int>(std::size(kDays));
  std::vector<float> index(n, 0.0f);
  // An initial date that is not in kDays leaves the start at the first bar. The prices are still
  // read on the initial date itself, so the result is 0 when nobody traded on it.
  int start = 0;
  for (int i = 0; i < n; ++i)
    if (kDays[i] == initialDate) start = i;
  // Bars before the start keep the 0 that the vector was filled with.
  for (int i = start; i < n; ++i) {
    // The changes are those of the bar's own members on the bar's own date, so a member who joins
    // or leaves affects the index from that day on. A day without members gives 0 for both figures
    // and carries the index over unchanged.
    const std::vector<float> changes = Traded(sector, kDays[i], kDays[i], &FixtureBar::pctChg);
    const double mc = Mean(changes), dc = Median(changes);
    if (i == start) {
      // Membership is taken on the date of the bar, the prices on the initial date. With a = 0 the
      // start is the mean price, with a = 1 the median.
      const std::vector<float> prices = Traded(sector, kDays[i], initialDate, &FixtureBar::close);
      index[i] = static_cast<float>((1.0 - a) * Mean(prices) + a * Median(prices));
    } else {
      // Continues from the value already rounded to float, so the rounding of each bar carries
      // into the next. Example for 880301 from 20100104 with both coefficients 0.5: the start is
      // 11.416667, the changes on 20100105 are 2, 0 and 2.33 (mean 1.4433, median 2), and the next
      // value is 11.416667 * 1.017217, about 11.613.
      const double p = index[i - 1];
      index[i] =
          static_cast<float>((1.0 + mc * 0.01f) * (1.0 - k) * p + (1.0 + dc * 0.01f) * p * k);
    }
  }
  return index;
}

// A value as the CSV holds it: the fewest digits that read back as the
// float, worked out by the standard library on its own.
std::string Text(float value) {
  // Handled apart because to_chars may write a NaN with a sign, which would not match the expected
  // text.
  if (std::isnan(value)) return "nan";
  // The shortest form of a float, such as -1.17549435e-38, is far below 32 characters, so the
  // error code of to_chars is not looked at.
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// --- Reading what qmhost wrote ----------------------------------------------------

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Splits at each comma and knows no quoting, which is enough for cells that hold dates, numbers
  // and output names. An empty cell at the end of a line is dropped, as getline finds nothing
  // after the last comma. A byte-order mark is not removed either and would stick to the first
  // header, so the tests pass standard output here and not files.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// The cells of column `header` below the header row; empty when absent.
std::vector<std::string> Column(const std::vector<std::vector<std::string>>& rows,
                                const std::string& header) {
  // A header that is absent gives an empty list, which then fails the comparison with the four
  // expected cells instead of reading beside the table.
  std::vector<std::string> cells;
  if (rows.empty()) return cells;
  const auto it = std::find(rows[0].begin(), rows[0].end(), header);
  if (it == rows[0].end()) return cells;
  const std::size_t c = static_cast<std::size_t>(it - rows[0].begin());
  // A row that is too short gives an empty cell, so that the following cells stay level with their
  // days.
  for (std::size_t r = 1; r < rows.size(); ++r)
    cells.push_back(c < rows[r].size() ? rows[r][c] : "");
  return cells;
}

// Gives each test its own freshly written root, since the test framework builds a new fixture
// object per test; a test may therefore overwrite the calendar or the sector list without
// affecting the others. Compute and Avgprice put the command and --root in front, so a test names
// just the options it is about.
class SectorCommands : public ::testing::Test {
 protected:
  void SetUp() override { testing_root::WriteTinyRoot(dir_); }
  std::vector<std::string> Compute(std::vector<std::string> more) {
    std::vector<std::string> args = {"compute", "--root", dir_.root()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // The parameter file as the host names it (separators of this platform).
  std::string ParamsPath() const {
    // Joined one folder at a time, so that JoinPath chooses each separator and the text equals the
    // one in the host's messages.
    return JoinPath(JoinPath(JoinPath(JoinPath(dir_.root(), "ANALYSE"), "Data"), "HisBoard"),
                    "PJGJParams.dat");
  }
  std::vector<std::string> Avgprice(std::vector<std::string> more) {
    std::vector<std::string> args = {"avgprice", "--root", dir_.root()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Its root is the data root itself, so the outputs that tests place with dir_.Path lie beside
  // the input files, which the commands have to allow.
  TempDir dir_;
};

// --- compute -------------------------------------------------------------------------

TEST_F(SectorCommands, ComputePrintsEveryOutputOfBothGroups) {
  const Outcome run = Qmhost(Compute({"--sector", "880301"}));
  ASSERT_EQ(run.code, kExitOk) << run.err;
  // The whole of standard error is compared, so the order counts too: the missing columns, then
  // the coverage, then the values that are not finite, and the closing line last.
  EXPECT_EQ(run.err, testing_root::TinyRoot301ColumnNote() + testing_root::TinyRoot301Coverage() +
                         testing_root::TinyRoot301NonFinite() + "880301: 4 bars, 13 outputs\n");
  const auto rows = ParseCsv(run.out);
  ASSERT_EQ(rows.size(), 5u) << run.out;
  // The basic group gives eleven outputs and the price statistics two, with the date in front: 14
  // columns. The 5 in the last two names is the parameter in use when --param is not given.
  EXPECT_EQ(rows[0], (std::vector<std::string>{
                         "date", u8"换手率中位数", u8"算术平均换手率", u8"流通盘中位数",
                         u8"算术平均流通盘", u8"涨跌幅中位数", u8"算术平均涨跌幅", u8"成交量累计",
                         u8"成交额累计", u8"增减仓中位数", u8"算术平均增减仓", u8"资金流向净额累计",
                         u8"股价中位数(5)", u8"股价平均数(5)"}));
  for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), 14u);

  // The expected columns come from two different collections. Volume, change and turnover use
  // Traded, which leaves out members without a bar, while the two price columns use Prices, which
  // counts such members as 0.
  std::vector<std::string> dates, volume, meanChange, medianTurnover, medianPrice, meanPrice;
  for (const int day : kDays) {
    dates.push_back(std::to_string(day));
    volume.push_back(Text(Total(Traded("880301", day, day, &FixtureBar::volume))));
    meanChange.push_back(Text(Mean(Traded("880301", day, day, &FixtureBar::pctChg))));
    medianTurnover.push_back(Text(Median(Traded("880301", day, day, &FixtureBar::turnover))));
    medianPrice.push_back(Text(Median(Prices("880301", day))));
    meanPrice.push_back(Text(Mean(Prices("880301", day))));
  }
  EXPECT_EQ(Column(rows, "date"), dates);
  EXPECT_EQ(Column(rows, u8"成交量累计"), volume);
  EXPECT_EQ(Column(rows, u8"算术平均涨跌幅"), meanChange);
  EXPECT_EQ(Column(rows, u8"换手率中位数"), medianTurnover);
  EXPECT_EQ(Column(rows, u8"股价中位数(5)"), medianPrice);
  EXPECT_EQ(Column(rows, u8"股价平均数(5)"), meanPrice);
  // 900901 has no quotes and counts as 0 among the prices: 0, 5, 10.5, 21.5.
  EXPECT_EQ(medianPrice[0], "7.75");
}

TEST_F(SectorCommands, ComputeOneGroupWithItsParameterOverSomeDays) {
  // The parameter 7.9 shows up as 7 in the column names, its fraction dropped. The two dates are
  // written in different styles on purpose of coverage, and both ends of the range are included.
  // With 600000 as the one member, median and mean both equal its price.
  const Outcome run = Qmhost(Compute({"--sector", "880302", "--group", "pricestat", "--param",
                                      "7.9", "--from", "20100105", "--to", "2010-01-06"}));
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out,
            u8"date,股价中位数(7),股价平均数(7)\n"
            "20100105,10.75,10.75\n"
            "20100106,11,11\n");

  // With one group chosen the columns of the other are gone altogether: the date and eleven
  // outputs make 12, and the last is the money flow.
  const Outcome basic = Qmhost(Compute({"--sector", "880301", "--group", "basic"}));
  ASSERT_EQ(basic.code, kExitOk) << basic.err;
  const auto rows = ParseCsv(basic.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].size(), 12u);
  EXPECT_EQ(rows[0].back(), u8"资金流向净额累计");
}

TEST_F(SectorCommands, ComputeWritesFilesForEverySectorOnSeveralThreads) {
  // These two single runs supply the expected contents for the run over all sectors below, the
  // first through standard output and the second through a file.
  const Outcome one = Qmhost(Compute({"--sector", "880301"}));
  const Outcome two = Qmhost(Compute({"--sector", "880302", "--out", dir_.Path("302.csv")}));
  ASSERT_EQ(one.code, kExitOk) << one.err;
  ASSERT_EQ(two.code, kExitOk) << two.err;
  EXPECT_EQ(two.out, "");
  // Sector 302's one member has every column: no note.
  EXPECT_EQ(two.err, "880302: 4 bars, 13 outputs to " + dir_.Path("302.csv") + "\n");

  // Neither out nor out/sub exists before this run, so the command creates the folders of
  // --all-sectors itself. The folder of a single --out file, by contrast, has to exist already, as
  // ComputeRefusesBadInput checks.
  const Outcome all =
      Qmhost(Compute({"--all-sectors", "--out", dir_.Path("out/sub"), "--threads", "3"}));
  ASSERT_EQ(all.code, kExitOk) << all.err;
  EXPECT_EQ(all.out, "");
  // A result of 0 from rfind with position 0 means that the text starts with the given prefix. The
  // elapsed time that follows differs from run to run, so the comparison stops before it.
  EXPECT_EQ(
      all.err.rfind(testing_root::TinyRoot301ColumnNote() + testing_root::TinyRoot301Coverage() +
                        testing_root::TinyRoot301NonFinite() +
                        "wrote 2 sectors of 4 bars, 13 outputs each, to " +
                        dir_.Path("out/sub") + " in ",
                    0),
      0u)
      << all.err;
  // The count is the one asked for, although there are just two sectors to share out.
  EXPECT_NE(all.err.find("(3 threads)"), std::string::npos) << all.err;
  // Files begin with the byte-order mark, standard output does not.
  EXPECT_EQ(dir_.ReadFile("out/sub/880301.csv"), "\xEF\xBB\xBF" + one.out);
  // Both files carry the mark, so the contents agree byte for byte, whichever of the two ways
  // wrote them.
  EXPECT_EQ(dir_.ReadFile("out/sub/880302.csv"), dir_.ReadFile("302.csv"));
}

// The long format holds the wide table's cells, one row per sector, day and
// output, in that order, and --all-sectors puts every sector in one file.
TEST_F(SectorCommands, ComputeLongFormatHoldsTheWideCells) {
  // Collects the rows of both sectors from the wide tables, in the order the long file must have
  // them: sector, then day, then output.
  std::string expected = "date,sector,output,value\n";
  for (const char* sector : {"880301", "880302"}) {
    const Outcome wide = Qmhost(Compute({"--sector", sector}));
    ASSERT_EQ(wide.code, kExitOk) << wide.err;
    const auto rows = ParseCsv(wide.out);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const std::string& d = rows[r][0];
      // Column 0 is the date, which goes into each long row rather than forming an output of its
      // own.
      for (std::size_t c = 1; c < rows[0].size(); ++c)
        expected += d + "," + sector + "," + rows[0][c] + "," + rows[r][c] + "\n";
    }
    const Outcome long1 = Qmhost(Compute({"--sector", sector, "--format", "long"}));
    ASSERT_EQ(long1.code, kExitOk) << long1.err;
    EXPECT_NE(long1.err.find(std::string(sector) + ": 4 bars, 13 outputs"), std::string::npos)
        << long1.err;
    EXPECT_EQ(long1.out.rfind("date,sector,output,value\n", 0), 0u);
    // The header is 25 characters long, its line end included, so the rest is the rows alone. They
    // must appear in the expected text as one unbroken run, which also fixes their order.
    EXPECT_NE(expected.find(long1.out.substr(25)), std::string::npos);
  }
  // Two threads feed one file here, so the comparison below also shows that the order of the rows
  // does not depend on which sector is finished first.
  const Outcome all = Qmhost(Compute({"--all-sectors", "--format", "long", "--out",
                                      dir_.Path("long.csv"), "--threads", "2"}));
  ASSERT_EQ(all.code, kExitOk) << all.err;
  EXPECT_EQ(dir_.ReadFile("long.csv"), "\xEF\xBB\xBF" + expected);
  // One header, then 2 sectors of 4 days with 13 outputs each: 105 lines. This guards the expected
  // text itself, which was put together from the program's own wide output.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1 + 2 * 4 * 13);

  // Files begin with the byte-order mark unless --no-bom; standard output
  // only with --bom, in either format and layout.
  const Outcome bom = Qmhost(Compute({"--sector", "880302", "--bom"}));
  const Outcome plain = Qmhost(Compute({"--sector", "880302"}));
  EXPECT_EQ(bom.out, "\xEF\xBB\xBF" + plain.out);
  // Asking for the mark where files have it anyway must not write it twice.
  ASSERT_EQ(Qmhost(Compute({"--all-sectors", "--format", "long", "--bom", "--out",
                            dir_.Path("bom.csv")}))
                .code,
            kExitOk);
  EXPECT_EQ(dir_.ReadFile("bom.csv"), "\xEF\xBB\xBF" + expected);
  ASSERT_EQ(Qmhost(Compute({"--all-sectors", "--format", "long", "--no-bom", "--out",
                            dir_.Path("plain.csv")}))
                .code,
            kExitOk);
  EXPECT_EQ(dir_.ReadFile("plain.csv"), expected);
  // The two options contradict each other, and the command refuses the pair instead of letting the
  // later one win.
  EXPECT_EQ(Qmhost(Compute({"--sector", "880302", "--bom", "--no-bom"})).code, kExitBadInput);
  // The layout with one file per sector gets a single mark as well, followed by exactly what the
  // single run prints.
  ASSERT_EQ(Qmhost(Compute({"--all-sectors", "--bom", "--out", dir_.Path("boms")})).code, kExitOk);
  EXPECT_EQ(dir_.ReadFile("boms/880301.csv"),
            "\xEF\xBB\xBF" + Qmhost(Compute({"--sector", "880301"})).out);
}

TEST_F(SectorCommands, ComputeRefusesBadInput) {
  struct Case {
    // The options after "compute --root DIR", which Compute adds.
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Ends the messages about the command line itself. Messages about the data or the output path do
  // without this pointer to the help.
  const std::string see = " (see 'qmhost compute --help')\n";
  // Most rows stop with exit code 2 before any sector is computed, so their message is all that
  // standard error holds. The last row differs: the folder of its output is found missing when the
  // file is to be written, so the notes of the computation come first and the exit code is 1.
  const Case cases[] = {
      {{},
       kExitBadInput,
       "qmhost: compute: expected --sector CODE (or --all-sectors --out FOLDER)" + see},
      {{"--sector", "880301", "--all-sectors", "--out", "x"},
       kExitBadInput,
       "qmhost: compute: give either --sector or --all-sectors" + see},
      {{"--all-sectors"},
       kExitBadInput,
       "qmhost: compute: --all-sectors needs --out FOLDER for the files of the sectors" + see},
      {{"--all-sectors", "--out", "x", "--threads", "0"},
       kExitBadInput,
       "qmhost: compute: --threads '0' is not a number from 1 to 64" + see},
      {{"--sector", "880301", "--threads", "2"},
       kExitBadInput,
       "qmhost: compute: --threads applies to --all-sectors only" + see},
      {{"--sector", "880301", "--group", "flow"},
       kExitBadInput,
       "qmhost: compute: --group 'flow' is not basic, pricestat or all" + see},
      {{"--sector", "880301", "--param", "5x"},
       kExitBadInput,
       "qmhost: compute: --param '5x' is not a number of the 32-bit range" + see},
      {{"--sector", "880301", "--param", "3e9"},
       kExitBadInput,
       "qmhost: compute: --param '3e9' is not a number of the 32-bit range" + see},
      {{"--sector", "880301", "--group", "basic", "--param", "5"},
       kExitBadInput,
       "qmhost: compute: --param applies to the pricestat group only" + see},
      {{"--sector", "880301", "--from", "20100107", "--to", "20100104"},
       kExitBadInput,
       "qmhost: compute: --from 20100107 is after --to 20100104" + see},
      {{"--sector", "880301", "extra"}, kExitBadInput, "qmhost: compute: unexpected 'extra'" + see},
      {{"--sector", "880301", "--format", "tall"},
       kExitBadInput,
       "qmhost: compute: --format 'tall' is not wide or long" + see},
      {{"--all-sectors", "--format", "long"},
       kExitBadInput,
       "qmhost: compute: --all-sectors --format long needs --out FILE" + see},
      {{"--sector", "880399"},
       kExitBadInput,
       "qmhost: " + dir_.Path("sectors.csv") + ": no sector 880399\n"},
      {{"--sector", "880301", "--from", "20200101"},
       kExitBadInput,
       "qmhost: the sectors have no trading day within --from/--to\n"},
      {{"--sector", "880301", "--out", dir_.Path("CONIN$")},
       kExitBadInput,
       "qmhost: compute: --out " + dir_.Path("CONIN$") +
           ": the name 'CONIN$' names the device CONIN$ on Windows: nothing written\n"},
      {{"--sector", "880301", "--out", dir_.Path("x.csv.")},
       kExitBadInput,
       "qmhost: compute: --out " + dir_.Path("x.csv.") +
           ": the name 'x.csv.' ends in a dot or a space: nothing written\n"},
      {{"--sector", "880301", "--out", dir_.Path("missing/x.csv")},
       kExitFailure,
       testing_root::TinyRoot301ColumnNote() + testing_root::TinyRoot301Coverage() +
           testing_root::TinyRoot301NonFinite() + "qmhost: " + dir_.Path("missing/x.csv") +
           ": cannot be written: the folder " +
           dir_.Path("missing") + " does not exist\n"},
  };
  // Standard output has to stay empty in each case, so that a caller who pipes it never takes part
  // of a message for data.
  for (const Case& c : cases) {
    const Outcome run = Qmhost(Compute(c.args));
    EXPECT_EQ(run.code, c.code) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "") << c.err;
  }
  // LoadNothing takes the place of the function that loads the plug-in. The arguments are valid,
  // so the failure counts as one of the environment, with exit code 1 and not 2.
  const Outcome noLibrary = Qmhost(Compute({"--sector", "880301"}), &LoadNothing);
  EXPECT_EQ(noLibrary.code, kExitFailure);
  EXPECT_EQ(noLibrary.err, "qmhost: Quillmark.dll: " + LibraryLoadFailure(126, false) + "\n");
  // Compares the beginning alone, so the rest of the help can be reworded without touching this
  // test.
  const Outcome help = Qmhost({"compute", "--help"});
  EXPECT_EQ(help.code, kExitOk);
  EXPECT_EQ(help.out.rfind("usage: qmhost compute", 0), 0u);
}

// Every item under `folder` with the bytes of each file ("name: bytes",
// "name/" for a folder, "name -> target" for a link), in name order.
std::vector<std::string> Snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> items;
  // Errors go into this variable and end the walk without a word, so a folder that does not exist
  // gives an empty list rather than an exception.
  std::error_code error;
  const fs::path base(NativePath(folder));
  for (auto it = fs::recursive_directory_iterator(base, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Names are relative to the folder and use forward slashes, so snapshots of two different
    // folders can be compared with each other, as the test of replaced files does.
    const std::string name = it->path().lexically_relative(base).generic_string();
    // Has to be asked first, because is_directory follows links and would take a link to a folder
    // for the folder. The target is recorded and not entered, so a link that was redirected shows
    // up as a change.
    if (it->is_symlink(error)) {
      items.push_back(name + " -> " + fs::read_symlink(it->path(), error).generic_string());
      it.disable_recursion_pending();
    } else if (it->is_directory(error)) {
      items.push_back(name + "/");
    } else {
      // Binary mode keeps line ends as they are on each platform, so a changed byte cannot be
      // hidden by translation.
      std::ifstream in(it->path(), std::ios::binary);
      items.push_back(name + ": " + std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  // The order in which a directory is read is not specified; without sorting, two equal folders
  // could compare as different.
  std::sort(items.begin(), items.end());
  return items;
}

// Every file qmhost writes replaces its target whole or leaves it as it
// was: against an item at the temporary name, a disk that fills, and a
// folder at the target. Each case checks the target byte for byte, that the
// output folder holds nothing else afterwards, and that nothing outside it
// changed.
TEST_F(SectorCommands, OutputFilesAreReplacedWholeOrLeftAsTheyWere) {
  namespace fs = std::filesystem;
  // The input of the hisboard build command below; the other three commands read the root alone.
  dir_.WriteFile("members.csv", "sector,code,first,last\n301,600000,20100104,20101231\n");
  struct Command {
    const char* name;
    std::vector<std::string> args;  // "OUT" stands for the output path
    // Empty when OUT is the file itself, which the test then calls "result". Otherwise OUT is a
    // folder that receives several files, and this names the one whose replacement is disturbed.
    const char* file;               // the file written, under the output path
  };
  const Command commands[] = {
      {"compute --out", {"compute", "--root", dir_.root(), "--sector", "880301", "--out", "OUT"}, ""},
      {"avgprice --out",
       {"avgprice", "--root", dir_.root(), "--sector", "880301", "--date", "20100105",
        "--price-coef", "0.5", "--change-coef", "0.5", "--out", "OUT"},
       ""},
      {"hisboard build", {"hisboard", "build", dir_.Path("members.csv"), "OUT"}, ""},
      {"compute --all-sectors", {"compute", "--root", dir_.root(), "--all-sectors", "--out", "OUT"},
       "880302.csv"},
  };
  // The values index the `situations` texts below, so the two lists have to keep the same order.
  enum Situation { kLinkAtTemporaryName, kDiskFills, kFolderAtTarget };
  const char* const situations[] = {"a link at the temporary name", "the disk fills",
                                    "a folder at the target"};
  for (const Command& command : commands) {
    for (const Situation situation : {kLinkAtTemporaryName, kDiskFills, kFolderAtTarget}) {
      SCOPED_TRACE(std::string(command.name) + ", " + situations[situation]);
      // Made anew for each pair of command and situation: `out` receives the disturbed run,
      // `reference` an undisturbed one, and `outside` holds a file that neither may touch.
      TempDir out, outside, reference;
      const std::string file = *command.file != '\0' ? command.file : "result";
      // Replaces the word OUT by a path in the given folder, so the disturbed run and the
      // reference run differ in nothing but their target.
      const auto argsFor = [&](const std::string& folder) {
        std::vector<std::string> args = command.args;
        for (std::string& a : args)
          if (a == "OUT") a = *command.file != '\0' ? folder : JoinPath(folder, file);
        return args;
      };
      // The undisturbed run supplies the exact bytes to expect, so this test needs no knowledge of
      // the four file formats.
      const Outcome fresh = Qmhost(argsFor(reference.root()));
      ASSERT_EQ(fresh.code, kExitOk) << fresh.err;
      const std::string expected = reference.ReadFile(file);
      // An empty expectation would let a target that was merely truncated pass the comparison.
      ASSERT_FALSE(expected.empty());

      const std::string target = JoinPath(out.root(), file);
      const std::string old = "the old content";
      outside.WriteFile("user.txt", "the user's own file");
      // The file inside makes the folder a non-empty one, so its loss or replacement would be seen
      // in the snapshot.
      if (situation == kFolderAtTarget) {
        out.MakeDir(file);
        out.WriteFile(file + "/inside", "kept");
      } else {
        out.WriteFile(file, old);
      }
      // Places a link to the user's file at the first temporary name for the target. A writer that
      // simply opened that name would follow the link and overwrite the user's file; the run has
      // to get past the name, leave the link alone and still succeed.
      if (situation == kLinkAtTemporaryName) {
        std::error_code error;
        fs::create_symlink(fs::path(NativePath(outside.Path("user.txt"))),
                           fs::path(NativePath(TemporaryNameOf(target, 0))), error);
        // Creating links may need a privilege, as it can on Windows. In that case just this
        // situation is left out and the other two still run.
        if (error) {
          std::printf("skipped: no symbolic links here (%s)\n", error.message().c_str());
          continue;
        }
      }
      // Taken after the old content and the link are in place, so that a difference afterwards can
      // come from the run alone.
      const std::vector<std::string> outsideBefore = Snapshot(outside.root());
      const std::vector<std::string> outBefore = Snapshot(out.root());

      // The limit is set after the reference run and the preparation have done their writing, and
      // lifted directly after the run under test. It would otherwise outlast this case and break
      // the files the next one prepares.
      if (situation == kDiskFills) LimitWritesForTesting(10);
      const Outcome run = Qmhost(argsFor(out.root()));
      LimitWritesForTesting(kNoWriteLimit);

      EXPECT_EQ(Snapshot(outside.root()), outsideBefore);
      if (situation == kLinkAtTemporaryName) {
        EXPECT_EQ(run.code, kExitOk) << run.err;
        EXPECT_EQ(out.ReadFile(file), expected);
        // What a clean run writes, and the link, untouched.
        std::vector<std::string> after = Snapshot(reference.root());
        // The expected folder is that of the reference run plus the link. The old content is not
        // in it, since the target has been replaced by then.
        for (const std::string& item : outBefore)
          if (item.find(" -> ") != std::string::npos) after.push_back(item);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(Snapshot(out.root()), after);
      } else {
        EXPECT_EQ(run.code, kExitFailure) << run.err;
        // The message gives the system's reason.
#if defined(_WIN32)
        const std::string full = "The disk is full (error 112)";
#else
        const std::string full = "No space left on device";
#endif
        const std::string reason = situation == kDiskFills ? full : "a folder has that name";
        // The message must name the full path of the target and not the temporary name that the
        // user never asked for.
        EXPECT_NE(run.err.find(target + ": cannot be written: " + reason + "\n"), std::string::npos)
            << run.err;
        // The target as it was; the other sector's file (--all-sectors) is
        // written whole or, on the full disk, not at all.
        for (const std::string& item : Snapshot(out.root()))
          EXPECT_EQ(item.find(".tmp"), std::string::npos) << item;
        // On a full disk the old file still has its old bytes, which shows that writing did not
        // begin in the target itself.
        if (situation == kDiskFills) {
          EXPECT_EQ(out.ReadFile(file), old);
        } else {
          EXPECT_EQ(Snapshot(JoinPath(out.root(), file)), std::vector<std::string>{"inside: kept"});
        }
        // With a single output the whole folder must look as before. With --all-sectors the file
        // of the other sector may have arrived, so the folder is checked through the closing line
        // instead.
        if (*command.file == '\0') {
          EXPECT_EQ(Snapshot(out.root()), outBefore);
        } else {
          // The closing line counts the other sectors' files that are there.
          std::size_t written = 0;
          // Counts what is really on the disk and compares it with what the program says, instead
          // of fixing a number. The disturbed name is left out, so with a folder at 880302.csv and
          // the other file written, the message must speak of 1 file.
          for (const auto& entry : fs::directory_iterator(fs::path(NativePath(out.root()))))
            if (entry.is_regular_file() && entry.path().filename().string() != file) ++written;
          const std::string said = written == 0 ? std::string("no file was written")
                                                : CountOf(written, "file") + " of the other sectors";
          EXPECT_NE(run.err.find("their files not written; " + said), std::string::npos) << run.err;
        }
      }
    }
  }
}

// An output that is one of the command's inputs, or lies in one of the
// root's input folders, is refused before anything is written (exit 2,
// naming both), whichever path leads to it; outputs beside the inputs are
// written.
TEST_F(SectorCommands, OutputsThatAreInputsAreRefusedBeforeAnythingIsWritten) {
  namespace fs = std::filesystem;
  dir_.WriteFile("members.csv", "sector,code,first,last\n301,600000,20100104,20101231\n");
  TempDir other;
  std::error_code linkError;
  // Leads to the quote folder from outside the root. Where links cannot be made, the error is kept
  // and the one case that needs the link is left out.
  fs::create_directory_symlink(fs::path(NativePath(dir_.Path("quotes"))),
                               fs::path(NativePath(other.Path("alias"))), linkError);
  const std::string history = dir_.Path("ANALYSE/Data/HisBoard");
  const std::string ofRoot = " of the data root";
  const std::string sectorList = "the sector list " + dir_.Path("sectors.csv") + ofRoot;
  const std::string quoteFolder = "the quote folder " + dir_.Path("quotes") + ofRoot;
  const std::string historyFolder =
      "the sector history's folder " + JoinPath(dir_.root(), "ANALYSE\\Data\\HisBoard") + ofRoot;
  struct Case {
    std::vector<std::string> args;  // after the command and --root
    std::string out;                // the path refused
    std::string problem;            // what it is, "" when it is written
  };
  // Ends with --out like the other argument lists, because the loop appends the path straight
  // after it.
  const std::vector<std::string> avgprice = {"avgprice", "--sector", "880301", "--date",
                                             "20100105", "--price-coef", "0.5", "--change-coef",
                                             "0.5", "--out"};
  // The text is "is" for an output that is itself an input, and "lies in" for one inside an input
  // folder, even a file that does not exist yet, such as quotes/new.csv. SECTORS.CSV is refused on
  // all platforms, also where the file system would keep it apart from sectors.csv.
  std::vector<Case> cases = {
      {{"compute", "--sector", "880301", "--out"}, dir_.Path("sectors.csv"), "is " + sectorList},
      {{"compute", "--sector", "880301", "--out"}, dir_.Path("SECTORS.CSV"), "is " + sectorList},
      {{"compute", "--sector", "880301", "--out"}, dir_.Path("calendar.csv"),
       "is the calendar " + dir_.Path("calendar.csv") + ofRoot},
      {{"compute", "--sector", "880301", "--out"}, dir_.Path("quotes/600000.csv"),
       "lies in " + quoteFolder},
      {{"compute", "--sector", "880301", "--out"}, dir_.Path("quotes/new.csv"),
       "lies in " + quoteFolder},
      {{"compute", "--sector", "880301", "--out"}, dir_.Path("ANALYSE/Data/HisBoard/HisBoard.dat"),
       "lies in " + historyFolder},
      {{"compute", "--all-sectors", "--out"}, dir_.Path("quotes"), "is " + quoteFolder},
      {{"compute", "--all-sectors", "--out"}, dir_.root(),
       "is the data root " + dir_.root() + " itself"},
      {{"compute", "--all-sectors", "--out"}, history,
       "is " + historyFolder},
      {avgprice, dir_.Path("quotes/300750.csv"), "lies in " + quoteFolder},
      {avgprice, dir_.Path("sectors.csv"), "is " + sectorList},
      // Beside the inputs: written.
      {{"compute", "--sector", "880301", "--out"}, dir_.Path("out.csv"), ""},
      {{"compute", "--all-sectors", "--out"}, dir_.Path("ANALYSE/Data"), ""},
  };
  if (!linkError)
    cases.push_back({{"compute", "--sector", "880301", "--out"}, other.Path("alias/x.csv"),
                     "lies in " + quoteFolder});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back() + " " + c.out);
    std::vector<std::string> args = c.args;
    // Puts --root after the command name. The insertion is made in a copy, so c.args keeps its
    // short form, in which c.args[1] is the first option.
    args.insert(args.begin() + 1, {"--root", dir_.root()});
    args.push_back(c.out);
    const std::vector<std::string> before = Snapshot(dir_.root());
    const Outcome run = Qmhost(args);
    // Outputs beside the inputs are written, so the root changes and the comparison of the
    // snapshots does not apply.
    if (c.problem.empty()) {
      EXPECT_EQ(run.code, kExitOk) << run.err;
      continue;
    }
    EXPECT_EQ(run.code, kExitBadInput);
    // The advice at the end of the message asks for a folder with --all-sectors and for a file
    // otherwise.
    const std::string what = c.args.back() == "--out" && c.args[1] == "--all-sectors" ? "a folder"
                                                                                      : "a file";
    EXPECT_EQ(run.err, "qmhost: " + c.args[0] + ": --out " + c.out + " " + c.problem +
                           ", an input of this command: nothing written; give " +
                           what + " outside the root's inputs\n");
    EXPECT_EQ(Snapshot(dir_.root()), before);
  }

  // hisboard build: OUT is the CSV, by the same or another path.
  for (const std::string& out : {dir_.Path("members.csv"), dir_.Path("quotes/../members.csv")}) {
    // Both spellings lead to the same file, the second through quotes and back. The message
    // repeats OUT as it was typed and names the input by its own path.
    const std::vector<std::string> before = Snapshot(dir_.root());
    const Outcome run = Qmhost({"hisboard", "build", dir_.Path("members.csv"), out});
    EXPECT_EQ(run.code, kExitBadInput) << out;
    EXPECT_EQ(run.err, "qmhost: hisboard build: OUT " + out + " is the input CSV " +
                           dir_.Path("members.csv") + ": nothing written; give another OUT\n");
    EXPECT_EQ(Snapshot(dir_.root()), before);
  }
}

// The folder `path` as the commands find it when they look above an output
// for a data root: its full path, links resolved where the system resolves
// them (natively), without a separator at the end.
std::string FoundFolder(const std::string& path) {
#if defined(_WIN32)
  // Cuts off the last character as the separator, so the path must end in one.
  return path.substr(0, path.size() - 1);
#else
  // The system's temporary folder may itself be reached through a link; without resolving it, the
  // expected text would differ from the path in the message. canonical throws when the folder does
  // not exist, so the root has to be written first.
  return std::filesystem::canonical(NativePath(path)).string();
#endif
}

// Every input that a load of the root (or the plug-in on it) reads, named
// every way that reaches it: by its name, in another case, through a
// folder and "..", through a folder that does not exist and "..", by a link
// and by a second (hard) name outside the root; and the folders of
// --all-sectors over the quote folder. Each run ends with exit code 2 before
// anything is written: the root and the links beside it are as they were.
// The commands that run on no root (sample, hisboard build) refuse the
// inputs of the root they would write into.
TEST_F(SectorCommands, OutputsThatReachAnInputByAnyPathAreRefused) {
  namespace fs = std::filesystem;
  testing_root::WriteTinyRoot(dir_, true);
  // This file and the parameter file below are added so that each of the six inputs in the table
  // exists, as a hard link can be made to an existing file only. The units table has a header and
  // no rows.
  dir_.WriteFile("units.csv", "file,volume,amount,float_shares\n");
  const AvgPriceParamsBytes params = EncodeAvgPriceParams({20100105, 0.5f, 0.25f});
  dir_.WriteFile("ANALYSE/Data/HisBoard/PJGJParams.dat", std::string(params.begin(), params.end()));
  TempDir other;  // links and second names of the inputs, outside the root
  other.WriteFile("members.csv", "sector,code,first,last\n301,600000,20100104,20101231\n");

  const std::string ofRoot = " of the data root";
  const std::string quotes = "the quote folder " + dir_.Path("quotes") + ofRoot;
  const std::string history =
      "the sector history's folder " + dir_.Path("ANALYSE\\Data\\HisBoard") + ofRoot;
  struct Input {
    std::string relative;   // under the root
    std::string otherCase;  // the same in other letters
    std::string byName;     // what a path through the root's folders is
    std::string byFile;     // what a link or a second name elsewhere is
  };
  // Builds the text for an output that is one particular file of the root: what the file is, its
  // path, and which root it belongs to.
  const auto file = [&](const std::string& what, const std::string& relative) {
    return "is " + what + " " + dir_.Path(relative) + ofRoot;
  };
  // The last two columns differ for files in an input folder. A path through the root is refused
  // because it lies in that folder; a link or second name elsewhere does not lie there, so the
  // file itself has to be recognised. For the three tables at the top of the root both texts are
  // the same.
  const Input inputs[] = {
      {"sectors.csv", "Sectors.CSV", file("the sector list", "sectors.csv"),
       file("the sector list", "sectors.csv")},
      {"calendar.csv", "CALENDAR.csv", file("the calendar", "calendar.csv"),
       file("the calendar", "calendar.csv")},
      {"units.csv", "UNITS.CSV", file("the units table", "units.csv"),
       file("the units table", "units.csv")},
      {"quotes/600000.csv", "Quotes/600000.CSV", "lies in " + quotes,
       "is the quote file '600000.csv' in " + quotes},
      {"ANALYSE/Data/HisBoard/HisBoard.dat", "analyse/DATA/hisboard/HISBOARD.DAT",
       "lies in " + history, file("the sector history", "ANALYSE\\Data\\HisBoard\\HisBoard.dat")},
      {"ANALYSE/Data/HisBoard/PJGJParams.dat", "ANALYSE/Data/HisBoard/pjgjparams.DAT",
       "lies in " + history,
       file("the average-price parameters", "ANALYSE\\Data\\HisBoard\\PJGJParams.dat")},
  };

  struct Case {
    std::vector<std::string> args;  // before the output
    std::string out;
    std::string problem;  // what the output is; "" when it is written
    // Selects the end of the message: an input of this command, or an input of that root for the
    // commands that were given no root.
    bool inUse;           // an input of the root the command runs on
  };
  const std::vector<std::string> compute = {"compute", "--root", dir_.root(), "--sector", "880301",
                                            "--out"};
  const std::vector<std::string> avgprice = {
      "avgprice",     "--root", dir_.root(),     "--sector", "880301", "--date", "20100105",
      "--price-coef", "0.5",    "--change-coef", "0.5",      "--out"};
  const std::vector<std::string> allSectors = {"compute", "--root", dir_.root(), "--all-sectors",
                                               "--out"};
  // The smallest sizes the help allows, to keep the one run that does write a root short.
  const std::vector<std::string> sample = {"sample", "--stocks", "10", "--days", "20",
                                           "--sectors", "1"};
  const std::vector<std::string> build = {"hisboard", "build", other.Path("members.csv")};
  std::vector<Case> cases;
  // Numbers the links, so that the names in the shared folder do not collide.
  int links = 0;
  for (const Input& input : inputs) {
    const fs::path target(NativePath(dir_.Path(input.relative)));
    const std::string n = std::to_string(links++);
    std::error_code symlinkError, hardLinkError;
    // A symbolic link and a hard link need different recognition: the first can be resolved to its
    // target's path, while the second is an equal name for the same file and gives no path to
    // follow.
    fs::create_symlink(target, fs::path(NativePath(other.Path("link-" + n))), symlinkError);
    fs::create_hard_link(target, fs::path(NativePath(other.Path("second-" + n))), hardLinkError);
#if !defined(_WIN32)
    ASSERT_FALSE(symlinkError) << symlinkError.message();
    ASSERT_FALSE(hardLinkError) << hardLinkError.message();
#endif
    // The ways of naming an input are dealt out between compute and avgprice, which covers both
    // commands without doubling the number of runs.
    cases.push_back({compute, dir_.Path(input.relative), input.byName, true});
    cases.push_back({avgprice, dir_.Path(input.otherCase), input.byName, true});
    cases.push_back({compute, dir_.Path("quotes/../" + input.relative), input.byName, true});
    // The folder not-there does not exist, so some systems could not open this path at all. It is
    // refused all the same, since taking the ".." by its text leads to the input.
    cases.push_back({avgprice, dir_.Path("not-there/../" + input.relative), input.byName, true});
    if (!symlinkError) cases.push_back({compute, other.Path("link-" + n), input.byFile, true});
    if (!hardLinkError) cases.push_back({avgprice, other.Path("second-" + n), input.byFile, true});
  }
  std::error_code folderLinkError;
  fs::create_directory_symlink(fs::path(NativePath(dir_.Path("quotes"))),
                               fs::path(NativePath(other.Path("quote-link"))), folderLinkError);
#if !defined(_WIN32)
  ASSERT_FALSE(folderLinkError) << folderLinkError.message();
#endif
  // Other letters, a detour through another folder, a detour through a missing one, and a
  // separator at the end: each still names the quote folder itself.
  for (const char* folder : {"QUOTES", "ANALYSE/../quotes", "not-there/../quotes", "quotes/"})
    cases.push_back({allSectors, dir_.Path(folder), "is " + quotes, true});
  if (!folderLinkError)
    cases.push_back({allSectors, other.Path("quote-link"), "is " + quotes, true});
  // This folder does not exist yet, but it would be created among the quote files.
  cases.push_back({allSectors, dir_.Path("quotes/by-sector"), "lies in " + quotes, true});
  cases.push_back({allSectors, dir_.Path("Units.csv"), file("the units table", "units.csv"), true});
  // The parent of the root is refused too, with a wording of its own: it is not an input, it holds
  // the root.
  cases.push_back({allSectors, dir_.Path(".."), "holds the data root " + dir_.root(), true});
  // The commands that run on no root look above their output for one.
  const std::string found = FoundFolder(dir_.root());
  // The commands without --root found the root by looking upwards, so their message gives its
  // resolved path and speaks of "a data root" instead of "the data root".
  const auto ofFound = [&](const std::string& what, const std::string& relative) {
    return what + " " + JoinPath(found, relative) + " of a data root";
  };
  cases.push_back({sample, dir_.Path("quotes/new-root"),
                   "lies in " + ofFound("the quote folder", "quotes"), false});
  cases.push_back(
      {sample, dir_.Path("CALENDAR.CSV"), "is " + ofFound("the calendar", "calendar.csv"), false});
  cases.push_back({build, dir_.Path("units.csv"), "is " + ofFound("the units table", "units.csv"),
                   false});
  cases.push_back({build, dir_.Path("quotes/../ANALYSE/Data/HisBoard/PJGJParams.dat"),
                   "is " + ofFound("the average-price parameters",
                                   "ANALYSE\\Data\\HisBoard\\PJGJParams.dat"),
                   false});
  cases.push_back({build, dir_.Path("Quotes/members.dat"),
                   "lies in " + ofFound("the quote folder", "quotes"), false});
  // Outside the inputs: written (last, as they change the root).
  cases.push_back({compute, other.Path("out.csv"), "", true});
  cases.push_back({sample, other.Path("sample-root"), "", false});
  // Building the history in its usual place is what the command is for, so HisBoard.dat is allowed
  // here while PJGJParams.dat in the same folder was refused above.
  cases.push_back({build, dir_.Path("ANALYSE/Data/HisBoard/HisBoard.dat"), "", false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.out);
    std::vector<std::string> args = c.args;
    args.push_back(c.out);
    // Both folders are recorded afresh for each case: the root for its inputs, the other one for
    // the links and second names that lead to them.
    const std::vector<std::string> root = Snapshot(dir_.root()), beside = Snapshot(other.root());
    const Outcome run = Qmhost(args);
    if (c.problem.empty()) {
      EXPECT_EQ(run.code, kExitOk) << run.err;
      continue;
    }
    EXPECT_EQ(run.code, kExitBadInput);
    // The three kinds of command name their output differently in messages: OUT, DIR or --out.
    const bool built = c.args[0] == "hisboard", sampled = c.args[0] == "sample";
    const std::string command = built ? "hisboard build" : c.args[0];
    const std::string option = built ? "OUT" : sampled ? "DIR" : "--out";
    // sample and --all-sectors write a folder, the rest a file; the closing advice of the message
    // follows that.
    const bool folder = sampled ||
                        std::find(c.args.begin(), c.args.end(), "--all-sectors") != c.args.end();
    EXPECT_EQ(run.err, "qmhost: " + command + ": " + option + " " + c.out + " " + c.problem +
                           (c.inUse ? ", an input of this command" : ", an input of that root") +
                           ": nothing written; give " + (folder ? "a folder" : "a file") +
                           " outside the root's inputs\n");
    EXPECT_EQ(Snapshot(dir_.root()), root);
    EXPECT_EQ(Snapshot(other.root()), beside);
  }
  // Exit code 0 alone would not show that the accepted outputs were written, so two of them are
  // looked up here.
  EXPECT_TRUE(other.Exists("out.csv"));
  EXPECT_TRUE(other.Exists("sample-root/sectors.csv"));
}

TEST_F(SectorCommands, AllSectorsRefusesCodesThatCannotNameAFileAndWritesNothing) {
  dir_.WriteFile("sectors.csv", u8"code,name\n880301,有色金属\n../../../x0301,up\nx*y0303,star\n"
                                u8"aux.0304,device\n880302,银行\n" +
                                std::string(300, 'a') + "0305,long\nABC0306,upper\nabc0306,lower\n");
  const Outcome run = Qmhost(Compute({"--all-sectors", "--out", dir_.Path("out")}));
  EXPECT_EQ(run.code, kExitBadInput);
  const std::string at = "qmhost: " + dir_.Path("sectors.csv");
  // All five problems come out in one run, each with its line and column, so the list can be
  // corrected in one go. The long code is cut to 40 characters in the message.
  EXPECT_EQ(run.err, at + ":3:1: sector code '../../../x0301': the file name '../../../x0301.csv' holds a path separator\n" +
                         at + ":4:1: sector code 'x*y0303': the file name 'x*y0303.csv' holds '*', which file systems refuse\n" +
                         at + ":5:1: sector code 'aux.0304': the file name 'aux.0304.csv' names the device AUX on Windows\n" +
                         at + ":7:1: sector code '" + std::string(40, 'a') + "...': the file name '" +
                         std::string(40, 'a') + "...' is longer than 255 bytes\n" +
                         at + ":9:1: sector code 'abc0306': the file name 'abc0306.csv' is the file "
                         "name of sector code 'ABC0306' (line 8) where file names ignore case: the "
                         "two would write one file\n"
                         "qmhost: no file was written\n");
  // The check comes before the output folder is made, so the valid sectors are not written either.
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_FALSE(dir_.Exists("x0301.csv"));
}

TEST(FileNames, RefusesWhatIsNoPlainFileName) {
  struct Case {
    std::string name;
    std::string problem;
  };
  // An empty problem means that the name is accepted. Device names are recognised in any case,
  // with an extension and with a space before it, while con1 is not a device. The last name has
  // 252 + 4 = 256 bytes, one above the limit.
  const Case cases[] = {
      {"880301.csv", ""},
      {"BK0471.csv", ""},
      {"\xB0\x5C.csv", ""},  // a GBK character whose trail byte is 0x5C
      {"con1.csv", ""},
      {"", "is empty"},
      {".", "names a folder"},
      {"..", "names a folder"},
      {"../x.csv", "holds a path separator"},
      {"a\\b.csv", "holds a path separator"},
      {"a\tb", "holds a control byte"},
      {"a:b", "holds ':', which file systems refuse"},
      {"a?b", "holds '?', which file systems refuse"},
      {"a\"b", "holds '\"', which file systems refuse"},
      {"x.", "ends in a dot or a space"},
      {"x ", "ends in a dot or a space"},
      {"CON", "names the device CON on Windows"},
      {"nul.csv", "names the device NUL on Windows"},
      {"Com7.csv", "names the device COM7 on Windows"},
      {"CONIN$", "names the device CONIN$ on Windows"},
      {"conout$.csv", "names the device CONOUT$ on Windows"},
      {"lpt1 .csv", "names the device LPT1 on Windows"},
      {std::string(252, 'a') + ".csv", "is longer than 255 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameProblem(c.name), c.problem) << c.name;
}

// --- avgprice ------------------------------------------------------------------------

// The CSV avgprice prints for `index` over kDays, bars numbered from 1.
std::string IndexCsv(const std::vector<float>& index) {
  // Takes each date from kDays by position, so an index longer than the four days would read past
  // the array.
  std::string csv = "bar,date,value\n";
  for (std::size_t i = 0; i < index.size(); ++i)
    csv += std::to_string(i + 1) + "," + std::to_string(kDays[i]) + "," + Text(index[i]) + "\n";
  return csv;
}

TEST_F(SectorCommands, AvgpriceComputesTheIndexFromTheGivenParameters) {
  // The coefficients are kept as text, because the command receives them as typed; the reference
  // calculation reads the same text with stof, so both start from the same float.
  struct Case {
    const char* sector;
    int date;
    const char* a;
    const char* k;
  };
  const Case cases[] = {
      {"880301", 20100104, "0.5", "0.5"},   // from bar 1, both blends
      {"880301", 20100105, "0", "1"},       // mean price, median change; bar 1 before the start
      {"880301", 20100104, "1", "0"},       // median price, mean change
      {"880302", 20100105, "0.25", "0.5"},  // one member, who leaves after 20100106
  };
  for (const Case& c : cases) {
    const Outcome run = Qmhost(Avgprice({"--sector", c.sector, "--date", std::to_string(c.date),
                                         "--price-coef", c.a, "--change-coef", c.k}));
    ASSERT_EQ(run.code, kExitOk) << run.err;
    const std::vector<float> index =
        ReferenceIndex(c.sector, c.date, std::stof(c.a), std::stof(c.k));
    EXPECT_EQ(run.out, IndexCsv(index)) << c.sector << " " << c.date;
    // Enough for these cases, which start on either the first or the second trading day.
    const int start = c.date == 20100104 ? 0 : 1;
    // No note of the float shares, which the index does not read.
    EXPECT_EQ(run.err,
              (std::string(c.sector) == "880301"
                   ? testing_root::TinyRoot301Coverage(testing_root::kIndexWithoutBars)
                   : std::string()) +
                  std::string(c.sector) + ": 4 bars, the index from bar " +
                  std::to_string(start + 1) + " (" + std::to_string(c.date) + ") at " +
                  Text(index[start]) + "\n");
  }
  // The first case by hand: prices 10.5, 5, 21.5 (mean 37/3, median 10.5).
  EXPECT_EQ(Text(ReferenceIndex("880301", 20100104, 0.5f, 0.5f)[0]),
            Text(static_cast<float>(0.5 * static_cast<float>(37.0 / 3) + 0.5 * 10.5)));

  // An initial date that is no trading day: bar 1, priced on that date,
  // when nobody traded: 0 throughout.
  const Outcome none = Qmhost(Avgprice(
      {"--sector", "880301", "--date", "20100103", "--price-coef", "0.5", "--change-coef", "0.5"}));
  ASSERT_EQ(none.code, kExitOk) << none.err;
  // The start falls to bar 1, but no member has a bar on 20100103, so mean and median are both 0.
  // Each later bar multiplies the one before it and stays at 0.
  EXPECT_EQ(none.out, IndexCsv({0, 0, 0, 0}));
  EXPECT_EQ(none.err, testing_root::TinyRoot301Coverage(testing_root::kIndexWithoutBars) +
                          "20100103 is not a trading day of sector 880301: the plug-in then "
                          "prices the index on that date, where no member has a bar, and gives 0 "
                          "for every bar; the next trading day is 20100104\n"
                          "880301: 4 bars, the index 0 throughout\n");

  // A price coefficient that cancels the mean against the median (one
  // member: both 10.75): the index is 0 although the member has a price.
  const Outcome cancelled = Qmhost(Avgprice(
      {"--sector", "880302", "--date", "20100105", "--price-coef", "3e38", "--change-coef", "0.5"}));
  ASSERT_EQ(cancelled.code, kExitOk) << cancelled.err;
  // In double arithmetic 1 - 3e38 is just -3e38, the 1 being lost, so -3e38 * 10.75 + 3e38 * 10.75
  // is exactly 0 instead of 10.75. The coefficient itself is still within the range of a float, so
  // the command accepts it.
  EXPECT_EQ(cancelled.out, IndexCsv({0, 0, 0, 0}));
  EXPECT_EQ(cancelled.err,
            "880302: 4 bars, the index from bar 2 (20100105) at 0; the price "
            "coefficient 3.00000001e+38 makes the initial value (1 - A) x mean "
            "+ A x median of the prices on 20100105 (mean 10.75) 0, so the "
            "index is 0 throughout\n");

  // An initial date the calendar lacks but the members traded on: priced
  // on that date, the index starts at bar 1 with that value.
  dir_.WriteFile("calendar.csv", "date\n20100104\n20100106\n20100107\n");
  const Outcome priced = Qmhost(Avgprice(
      {"--sector", "880301", "--date", "20100105", "--price-coef", "0.5", "--change-coef", "0.5"}));
  ASSERT_EQ(priced.code, kExitOk) << priced.err;
  // By hand: the closes on 20100105 are 10.75, 5 and 22, with mean 12.583333 and median 10.75, and
  // half of each makes 11.666667. The tests compare the digits up to 11.666666, as rounding
  // settles the rest.
  EXPECT_NE(priced.err.find("20100105 is not a trading day of sector 880301: the plug-in then "
                            "prices the index on that date, where 3 members have a bar, and starts "
                            "it at bar 1, the sector's first trading day, with that value; the "
                            "next trading day is 20100106\n"),
            std::string::npos)
      << priced.err;
  EXPECT_NE(priced.err.find("880301: 3 bars, the index from bar 1 (20100104) at 11.666666"
                            ", priced on 20100105\n"),
            std::string::npos)
      << priced.err;
  // The header "bar,date,value" with its line end is 15 characters long, so position 15 is the
  // start of the first row.
  EXPECT_EQ(priced.out.find("1,20100104,11.666666"), 15u) << priced.out;
}

TEST_F(SectorCommands, AvgpriceUsesTheSavedParametersAndLeavesThem) {
  const std::string relative = "ANALYSE/Data/HisBoard/PJGJParams.dat";
  const AvgPriceParamsBytes bytes = EncodeAvgPriceParams({20100105, 0.5f, 0.25f});
  // Kept as a string so that the file can be compared with it byte for byte at the end.
  const std::string saved(bytes.begin(), bytes.end());
  dir_.WriteFile(relative, saved);

  const Outcome run = Qmhost(Avgprice({"--sector", "880301"}));
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.out, IndexCsv(ReferenceIndex("880301", 20100105, 0.5f, 0.25f)));
  // The note repeats the values as options, so the user could type them to get the same index.
  // Only the start of standard error is compared, as the coverage report and closing line follow.
  EXPECT_EQ(run.err.rfind("using the saved parameters of " + ParamsPath() +
                              ": --date 20100105 --price-coef 0.5 --change-coef 0.25\n",
                          0),
            0u)
      << run.err;

  // One option replaces one saved value; the date and price coefficient still come from the file,
  // and the note names just those two as saved.
  const Outcome partly =
      Qmhost(Avgprice({"--sector", "880301", "--change-coef", "1", "--out", dir_.Path("i.csv")}));
  ASSERT_EQ(partly.code, kExitOk) << partly.err;
  EXPECT_EQ(partly.out, "");
  EXPECT_EQ(dir_.ReadFile("i.csv"),
            "\xEF\xBB\xBF" + IndexCsv(ReferenceIndex("880301", 20100105, 0.5f, 1.0f)));
  EXPECT_EQ(
      partly.err.rfind("--date and --price-coef from the saved parameters of " + ParamsPath() +
                           ": --date 20100105 --price-coef 0.5 --change-coef 1\n",
                       0),
      0u)
      << partly.err;
  EXPECT_EQ(dir_.ReadFile(relative), saved);  // options given are not saved
}

TEST_F(SectorCommands, AvgpriceRefusesBadInput) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string see = " (see 'qmhost avgprice --help')\n";
  const std::string params = ParamsPath();
  // 1e40 fits a double but not a float, 1e400 fits neither, and both get the same message about
  // the range. 20100230 has the right form but no such day exists. The unknown sector is given
  // with all three parameters, so that the missing parameter file cannot be the reason for the
  // refusal. The last two rows list just the options still needed.
  const Case cases[] = {
      {{}, "qmhost: avgprice: expected --sector CODE" + see},
      {{"--sector", "880301", "--date", "20100230"},
       "qmhost: avgprice: --date '20100230' "
           "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)" + see},
      {{"--sector", "880301", "--price-coef", "half"},
       "qmhost: avgprice: --price-coef 'half' is not a number" + see},
      {{"--sector", "880301", "--change-coef", "nan"},
       "qmhost: avgprice: --change-coef 'nan' is not a number" + see},
      {{"--sector", "880301", "--price-coef", "1e40"},
       "qmhost: avgprice: --price-coef '1e40' is too large for a 32-bit float "
       "(at most about 3.4e38)" + see},
      {{"--sector", "880301", "--price-coef", "1e400"},
       "qmhost: avgprice: --price-coef '1e400' is too large for a 32-bit float "
       "(at most about 3.4e38)" + see},
      {{"--sector", "880301", "--change-coef", "-3.5e38"},
       "qmhost: avgprice: --change-coef '-3.5e38' is too large for a 32-bit float "
       "(at most about 3.4e38)" + see},
      {{"--sector", "880301", "more"}, "qmhost: avgprice: unexpected 'more'" + see},
      {{"--sector", "880399", "--date", "20100104", "--price-coef", "0", "--change-coef", "0"},
       "qmhost: " + dir_.Path("sectors.csv") + ": no sector 880399\n"},
      {{"--sector", "880301"},
       "qmhost: no saved parameters in " + params +
           ": give --date, --price-coef and --change-coef\n"},
      {{"--sector", "880301", "--date", "20100104"},
       "qmhost: no saved parameters in " + params + ": give --price-coef and --change-coef\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = Qmhost(Avgprice(c.args));
    EXPECT_EQ(run.code, kExitBadInput) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "") << c.err;
  }
  // No refused run may leave a parameter file behind, since later runs would take their values
  // from it.
  EXPECT_FALSE(dir_.Exists("ANALYSE/Data/HisBoard/PJGJParams.dat"));
  const Outcome help = Qmhost({"avgprice", "--help"});
  EXPECT_EQ(help.code, kExitOk);
  EXPECT_EQ(help.out.rfind("usage: qmhost avgprice", 0), 0u);
  EXPECT_NE(help.out.find("links\nthe plug-in's portable core"), std::string::npos);
}

}  // namespace
}  // namespace qm::refhost

namespace qm::refhost {
namespace {

// --strict: a report ends the command with exit code 3 before
// anything is written; without one it changes nothing.
TEST_F(SectorCommands, StrictWritesNothingAfterAReport) {
  // The column 300750 lacks and the member 900901 without quotes: two reports.
  const std::string strictNote = "qmhost: --strict: 2 reports above; nothing written\n";
  const Outcome compute =
      Qmhost(Compute({"--sector", "880301", "--strict", "--out", dir_.Path("301.csv")}));
  EXPECT_EQ(compute.code, kExitIncomplete);
  EXPECT_EQ(compute.out, "");
  // Compared with a normal run, the note on values that are not finite and the closing line are
  // absent, because the command ends right after the reports of missing columns and coverage.
  EXPECT_EQ(compute.err,
            testing_root::TinyRoot301ColumnNote() + testing_root::TinyRoot301Coverage() + strictNote);
  EXPECT_FALSE(dir_.Exists("301.csv"));

  // Sector 880302 has nothing to report, yet its file must be absent as well: a report on one
  // sector stops the files of all.
  const Outcome all = Qmhost(Compute({"--all-sectors", "--out", dir_.Path("all"), "--strict"}));
  EXPECT_EQ(all.code, kExitIncomplete);
  EXPECT_FALSE(dir_.Exists("all/880302.csv"));

  // The coverage report alone is enough here, as the index does not read the float shares that
  // 300750 lacks.
  const Outcome index = Qmhost(Avgprice({"--sector", "880301", "--date", "20100104", "--price-coef",
                                         "0.5", "--change-coef", "0.5", "--strict"}));
  EXPECT_EQ(index.code, kExitIncomplete);
  EXPECT_EQ(index.out, "");

  // Sector 302's only member has quotes: nothing to report.
  const Outcome complete = Qmhost(Compute({"--sector", "880302", "--strict"}));
  // Without reports --strict leaves the result as it is, so the table is printed as usual.
  EXPECT_EQ(complete.code, kExitOk) << complete.err;
  EXPECT_NE(complete.out, "");

  // Without HisBoard.dat every sector is reported.
  dir_.WriteFile("ANALYSE/Data/HisBoard/HisBoard.dat", "");
  // An empty file stands in for the history, and the sector that passed a moment ago is now
  // reported, since no members can be read for it. The reason given is the one at which the reader
  // stops, the missing mark at the start of the file.
  const Outcome none = Qmhost(Compute({"--sector", "880302", "--strict"}));
  EXPECT_EQ(none.code, kExitIncomplete);
  EXPECT_NE(none.err.find("ANALYSE/Data/HisBoard/HisBoard.dat does not load (bad magic"),
            std::string::npos)
      << none.err;
}

}  // namespace
}  // namespace qm::refhost
