/*
 * Writes small data roots into temporary folders, runs DataRoot::Load on them and compares what
 * the getters, or the InputError, then report. Except in the tests of code forms and of a missing
 * root, a root starts from WriteTinyRoot and is then altered where a test needs something else.
 * The order within a test matters: the tiny root first, then the changes to it, then Load, which
 * sees the disk only as it stands at the call. Tests share no state, since each makes its own
 * TempDir. Failures are pinned down to path, line, column and wording, so a reworded loader
 * message must be changed here as well.
 */
#include "refhost/data/data_root.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "refhost/data/host_files.h"
#include "testing/test_root.h"
#include "testing/special_items.h"
#include "testing/temp_dir.h"

#if !defined(_WIN32)
#include <unistd.h>  // symlink
#endif

namespace qm::refhost {
namespace {

using qm::testing::MakeSpecialItem;
using qm::testing::TempDir;
using testing_root::WriteTinyRoot;

TEST(DataRoot, LoadsSectorsQuotesAndTheCalendar) {
  TempDir dir;
  WriteTinyRoot(dir);
  DataRoot data;
  InputError error;
  ASSERT_TRUE(data.Load(dir.root(), DataRootOptions(), error)) << error.Format(error.path);
  // root() ends in a separator, so the two texts are equal only because the temporary folder's own
  // root text ends in one too.
  EXPECT_EQ(data.root(), dir.root());
  // ASSERT rather than EXPECT, because the lines below index the vector and would read past its
  // end if fewer sectors were loaded.
  ASSERT_EQ(data.sectors().size(), 2u);
  EXPECT_EQ(data.sectors()[0].code, "880301");
  EXPECT_EQ(data.sectors()[0].name, "有色金属");  // GBK
  EXPECT_EQ(data.sectors()[1].name, "银行");
  EXPECT_EQ(data.Codes(), (std::vector<std::string>{"000001", "300750", "600000"}));
  EXPECT_EQ(data.BarCount(), 11u);
  // A stock without a quote file is answered with null, not with empty bars, so a caller has to
  // test the pointer before using it.
  EXPECT_EQ(data.FindStock("900901"), nullptr);
  ASSERT_NE(data.FindStock("300750"), nullptr);
  EXPECT_EQ(data.FindStock("300750")->dates,
            (std::vector<std::int32_t>{20100104, 20100105, 20100106, 20100107}));
  // No calendar.csv: the union of the quote dates.
  EXPECT_FALSE(data.calendarFromFile());
  // Dates that several stocks share appear once. The result equals the dates of 300750 alone, so
  // the other two stocks add no day of their own.
  EXPECT_EQ(data.calendar(), (std::vector<std::int32_t>{20100104, 20100105, 20100106, 20100107}));
}

TEST(DataRoot, CalendarFileIsSorted) {
  TempDir dir;
  // The second argument makes the tiny root include a calendar.csv.
  WriteTinyRoot(dir, true);
  DataRoot data;
  InputError error;
  ASSERT_TRUE(data.Load(dir.Path(""), DataRootOptions(), error)) << error.Format(error.path);
  EXPECT_TRUE(data.calendarFromFile());
  // The last day, 20100108, is one that the union of the quote dates in the test above does not
  // have, so a calendar built from the quotes would fail here.
  EXPECT_EQ(data.calendar(),
            (std::vector<std::int32_t>{20100104, 20100105, 20100106, 20100107, 20100108}));
}

TEST(DataRoot, LoadsOnlyTheCodesAsked) {
  TempDir dir;
  WriteTinyRoot(dir);
  DataRootOptions options;
  options.allStocks = false;
  // 999999 has no quote file. Asking for such a code is no error: the load succeeds and the stock
  // is simply absent from Codes().
  options.codes = {"000001", "999999"};
  DataRoot data;
  InputError error;
  ASSERT_TRUE(data.Load(dir.root(), options, error)) << error.Format(error.path);
  EXPECT_EQ(data.Codes(), (std::vector<std::string>{"000001"}));
}

TEST(DataRoot, EveryThreadCountLoadsTheSameBarsAndTheSameFirstError) {
  // Enough quote files that every thread gets several.
  TempDir dir;
  WriteTinyRoot(dir);
  // Writes 601000.csv to 601039.csv with one to five bars each, so that the files differ in length
  // as well as in values. For i = 39 the close is 39.5 and, as 39 % 5 is 4, the days run from 4 to
  // 8.
  for (int i = 0; i < 40; ++i) {
    std::string text = "date,close,volume\n";
    // The day must stay a single digit, because it is appended to "2010010" to make an eight-digit
    // date. The bound 4 + i % 5 never exceeds 8.
    for (int day = 4; day <= 4 + i % 5; ++day)
      text += "2010010" + std::to_string(day) + "," + std::to_string(i) + ".5," +
              std::to_string(100 * day) + "\n";
    dir.WriteFile("quotes/" + std::to_string(601000 + i) + ".csv", text);
  }
  // Loads the root with a given thread count and flattens the bars into one text, since the
  // DataRoot ends with the call. Two loads can then be compared as strings, and a failed one gives
  // an empty text.
  const auto load = [&](unsigned threads, std::string& bars, InputError& error) {
    DataRootOptions options;
    options.threads = threads;
    DataRoot data;
    const bool ok = data.Load(dir.root(), options, error);
    bars.clear();
    // Codes() is ascending by bytes, so the text has a fixed order and does not depend on which
    // thread finished its file first.
    for (const std::string& code : data.Codes()) {
      const DayBars& stock = *data.FindStock(code);
      bars += code + ":";
      for (int bar = 0; bar < stock.barCount(); ++bar)
        bars += std::to_string(stock.dates[static_cast<std::size_t>(bar)]) + "=" +
                std::to_string(stock.Value(bar, kClose)) + "/" +
                std::to_string(stock.Value(bar, kVolume)) + " ";
    }
    return ok;
  };
  std::string one, many;
  InputError oneError, manyError;
  ASSERT_TRUE(load(1, one, oneError)) << oneError.Format(oneError.path);
  // Traces one stock by hand: 601039 has close 39.5, and its first day, 4, gives a volume of 100 *
  // 4 = 400. std::to_string prints six decimals, hence the zeros.
  EXPECT_EQ(one.find("601039:20100104=39.500000/400.000000"), one.find("601039:"));
  // 0 lets the loader take the machine's core count, at most 8. The single-threaded text is the
  // reference for the others.
  for (const unsigned threads : {2u, 3u, 8u, 0u}) {
    ASSERT_TRUE(load(threads, many, manyError)) << threads;
    EXPECT_EQ(many, one) << threads << " threads";
  }
  // Two bad files: the one first in file order is reported, whatever the
  // number of threads.
  dir.WriteFile("quotes/601007.csv", "date,close\n20100104,x\n");
  // Month 13 makes this file bad as well. With several threads it may be read before 601007 is,
  // yet 601007 comes first in name order and has to be the one reported.
  dir.WriteFile("quotes/601031.csv", "date,close\n2010-13-01,1\n");
  ASSERT_FALSE(load(1, one, oneError));
  EXPECT_EQ(oneError.path, dir.Path(std::string("quotes") + kPathSeparator + "601007.csv"));
  for (const unsigned threads : {2u, 3u, 8u}) {
    ASSERT_FALSE(load(threads, many, manyError));
    // Format() includes the path, line, column and message, so this one comparison covers the
    // whole error.
    EXPECT_EQ(manyError.Format(manyError.path), oneError.Format(oneError.path)) << threads;
  }
}

TEST(DataRoot, UnitsStatedByUnitsCsvOrLeftOutByTheNumbers) {
  struct Case {
    const char* name;
    std::string units;  // units.csv; empty: none
    std::size_t leftOut;
    // Compared exactly as floats. They are not looked at when the file is left out, which is why
    // that case has zeros here.
    float volume, amount;  // of 600001's first bar when loaded
  };
  // 600001 writes its volume in lots and its amount in CNY under canonical names.
  const Case cases[] = {
      {"no statement: the numbers leave the file out", "", 1, 0, 0},
      {"a statement for the file", "file,volume\n600001.csv,100\n", 0, 1000, 10500},
      {"a statement for every file", "file,volume,amount,float_shares\n*,100,,\n", 0, 1000, 10500},
      {"a statement as the dialect says: read as written, unchecked", "file,volume\n*,\n", 0, 10,
       10500},
      {"the largest factor", "file,volume\n*,1e8\n", 0, 1e9f, 10500},
      {"the smallest factor", "file,volume,amount\n*,0.00000001,1\n", 0, 1e-7f, 10500},
  };
  // 600001 has close 10.5, volume 10 and amount 10500. Read as shares, 10 * 10.5 is 105, a
  // hundredth of the amount, so the numbers contradict the units. With factor 100 the volume is
  // 1000, and 1000 * 10.5 gives 10500.
  for (const Case& c : cases) {
    TempDir dir;
    WriteTinyRoot(dir);
    dir.WriteFile("quotes/600001.csv", "date,close,volume,amount\n20100104,10.5,10,10500\n");
    if (!c.units.empty()) dir.WriteFile("units.csv", c.units);
    DataRoot data;
    InputError error;
    // A file whose numbers contradict its units does not fail the load. It is dropped and
    // reported, so the load has to succeed in the first case too.
    ASSERT_TRUE(data.Load(dir.root(), DataRootOptions(), error)) << c.name << error.message;
    // The count is for the whole root. A "*" row also covers the tiny root's own files, so 0 means
    // that none of those was left out either, even under the factor 1e8.
    EXPECT_EQ(data.quoteReport().unitProblems.size(), c.leftOut) << c.name;
    const DayBars* bars = data.FindStock("600001");
    // The file must be either loaded or reported as left out, never both and never neither.
    ASSERT_EQ(bars != nullptr, c.leftOut == 0) << c.name;
    if (bars == nullptr) continue;
    EXPECT_EQ(bars->Value(0, kVolume), c.volume) << c.name;
    EXPECT_EQ(bars->Value(0, kAmount), c.amount) << c.name;
  }
}

TEST(DataRoot, BadInputNamesTheFileLineAndColumn) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> spoil;
    std::string file;  // relative to the root; "" for the root itself
    int line, column;
    std::string message;
  };
  const Case cases[] = {
      {"no sectors.csv", [](const TempDir& d) { RemoveTree(d.Path("sectors.csv")); }, "sectors.csv",
       0, 0, "missing: the data root lists its sectors in sectors.csv (code,name)"},
      {"a sector row with one cell",
       [](const TempDir& d) { d.WriteFile("sectors.csv", "code,name\n880301,x\n880302\n"); },
       "sectors.csv", 3, 2, "expected 2 cells (code,name), found 1"},
      {"a GBK sectors.csv",
       [](const TempDir& d) { d.WriteFile("sectors.csv", "880301,x\n880302,\xD2\xF8\xD0\xD0\n"); },
       "sectors.csv", 2, 0,
       "the file is not UTF-8: byte 8 of line 2 (0xD2) is not valid UTF-8; save it as UTF-8 (a "
       "GBK export, for one, must be converted)"},
      {"two quote files of one stock",
       [](const TempDir& d) { d.WriteFile("quotes/sh.600000.csv", "date,close\n20100104,1\n"); },
       "quotes/sh.600000.csv", 0, 0,
       "names the same stock 600000 as 600000.csv: keep one quote file per stock"},
      {"a sector code twice",
       [](const TempDir& d) { d.WriteFile("sectors.csv", "880301,x\n880302,y\n880301,z\n"); },
       "sectors.csv", 3, 1, "sector code 880301 repeated (first on line 1)"},
      {"no quotes folder", [](const TempDir& d) { RemoveTree(d.Path("quotes")); }, "quotes", 0, 0,
       "missing: the data root keeps its daily bars in quotes/<code>.csv"},
      {"a number that does not parse",
       [](const TempDir& d) {
         // The close is the third cell of the second line, hence 2 and 3. The open before it is a
         // valid number and must not be blamed.
         d.WriteFile("quotes/600519.csv", "date,open,close\n20100104,1,x2\n");
       },
       "quotes/600519.csv", 2, 3, "column 'close': 'x2' is not a number"},
      {"a quote row with too few cells",
       [](const TempDir& d) { d.WriteFile("quotes/600519.csv", "date,open,close\n20100104,1\n"); },
       "quotes/600519.csv", 2, 3, "the row has 2 cells, the header 3"},
      {"a quote date repeated",
       [](const TempDir& d) {
         // The error points at the second occurrence and names the line of the first, so that both
         // rows can be found.
         d.WriteFile("quotes/600519.csv", "date,close\n20100104,1\n20100104,2\n");
       },
       "quotes/600519.csv", 3, 1, "date 20100104 repeated (first on line 2)"},
      {"a calendar date repeated",
       [](const TempDir& d) {
         // The repeated date is not next to its first occurrence, so a check that compared only
         // neighbouring rows would miss it.
         d.WriteFile("calendar.csv", "date\n20100104\n20100105\n20100104\n");
       },
       "calendar.csv", 4, 1, "date 20100104 repeated (first on line 2)"},
      {"a calendar date that does not parse",
       [](const TempDir& d) { d.WriteFile("calendar.csv", "x,date\n1,20100104\n2,2010-02-30\n"); },
       "calendar.csv", 3, 2, "'2010-02-30' "
           "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)"},
      {"a calendar day open, then closed",
       [](const TempDir& d) {
         // The dates agree and the states do not, so the column given is that of is_open, not that
         // of the date.
         d.WriteFile("calendar.csv", "cal_date,is_open\n20100104,1\n20100105,1\n20100104,0\n");
       },
       "calendar.csv", 4, 2, "date 20100104 is closed here and open on line 2: keep one row per day"},
      {"a calendar day closed, then open",
       [](const TempDir& d) {
         // 20100104.0 is an accepted way to write 20100104, so the clash is found only when the
         // parsed dates are compared, not their texts.
         d.WriteFile("calendar.csv", "cal_date,is_open\n20100104,0\n20100105,1\n20100104.0,1\n");
       },
       "calendar.csv", 4, 2, "date 20100104 is open here and closed on line 2: keep one row per day"},
      {"a calendar with two date columns",
       [](const TempDir& d) {
         // Both names are known date columns and hold different days here, so the header is
         // refused rather than one column being picked silently.
         d.WriteFile("calendar.csv", "date,cal_date,is_open\n20100104,20100105,1\n");
       },
       "calendar.csv", 1, 2, "column 'cal_date' gives the date again (column 1 'date'): keep one date column"},
      {"a calendar with is_open twice",
       [](const TempDir& d) { d.WriteFile("calendar.csv", "cal_date,is_open,IS_OPEN\n20100104,1,0\n"); },
       "calendar.csv", 1, 3, "column 'IS_OPEN' repeated (first in column 2): keep one is_open column"},
      {"a sectors.csv header with its code column twice",
       [](const TempDir& d) { d.WriteFile("sectors.csv", "code,name,CODE\n880301,x,880302\n"); },
       "sectors.csv", 1, 3, "column 'CODE' repeated (first in column 1): keep one code column"},
      {"a sectors.csv header with its name column twice",
       [](const TempDir& d) { d.WriteFile("sectors.csv", u8"代码,名称,名称\n880301,x,y\n"); },
       "sectors.csv", 1, 3, "column '名称' repeated (first in column 2): keep one name column"},
      {"a calendar without a date column",
       [](const TempDir& d) { d.WriteFile("calendar.csv", "day\n20100104\n"); }, "calendar.csv", 1,
       0, "no date column (date, trade_date, 日期, or cal_date with is_open)"},
      {"a units factor that is no power of ten",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,volume,amount\n*,,\n600519.csv,,300\n"); },
       "units.csv", 3, 3, "amount factor '300' is not a power of ten (1, 100, 1000, 10000, 0.01, ...)"},
      {"units.csv without a file column",
       [](const TempDir& d) { d.WriteFile("units.csv", "name,volume\n*,100\n"); }, "units.csv", 1, 0,
       "no file column: the header is file,volume,amount,float_shares"},
      {"units.csv with a column of another name",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,vol\n*,100\n"); }, "units.csv", 1, 2,
       "unknown column 'vol': units.csv has the columns file, volume, amount and float_shares, "
       "each at most once"},
      {"units.csv with a column twice",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,volume,Volume\n*,100,1\n"); },
       "units.csv", 1, 3,
       "column 'Volume' repeated (first in column 2): units.csv has the columns file, volume, "
       "amount and float_shares, each at most once"},
      {"units.csv with a column without a name (a data frame's index)",
       [](const TempDir& d) { d.WriteFile("units.csv", ",file,volume\n0,*,100\n"); }, "units.csv", 1,
       1,
       "column 1 has no name: units.csv has the columns file, volume, amount and float_shares, each "
       "at most once"},
      {"a units row longer than the header",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,volume\n*,100,1000\n"); }, "units.csv",
       2, 3, "the row has 3 cells, the header 2: a value without a column"},
      {"a units factor beyond a float's range",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,volume\n*,1e38\n"); }, "units.csv", 2, 2,
       "volume factor '1e38' is out of range: a factor is a power of ten from 0.00000001 to "
       "100000000 (1e-8 to 1e8)"},
      {"a units factor just above the range",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,amount\n*,1000000000\n"); }, "units.csv",
       2, 2,
       "amount factor '1000000000' is out of range: a factor is a power of ten from 0.00000001 to "
       "100000000 (1e-8 to 1e8)"},
      {"a units factor just below the range",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,float_shares\n*,1e-9\n"); }, "units.csv",
       2, 2,
       "float_shares factor '1e-9' is out of range: a factor is a power of ten from 0.00000001 to "
       "100000000 (1e-8 to 1e8)"},
      {"a units factor that a float holds only as a denormal",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,volume\n*,1e-45\n"); }, "units.csv", 2, 2,
       "volume factor '1e-45' is out of range: a factor is a power of ten from 0.00000001 to "
       "100000000 (1e-8 to 1e8)"},
      {"a units factor close to a power of ten",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,volume\n*,100.0000001\n"); }, "units.csv",
       2, 2, "volume factor '100.0000001' is not a power of ten (1, 100, 1000, 10000, 0.01, ...)"},
      {"a file of a very long name stated twice in units.csv",
       [](const TempDir& d) {
         // The name is far too long to print. The message keeps its first 40 characters and adds
         // "...", while the repetition is still found.
         const std::string name(900000, 'a');
         d.WriteFile("units.csv", "file,volume\n" + name + ",100\n" + name + ",1\n");
       },
       "units.csv", 3, 1, std::string(40, 'a') + "... stated again (first on line 2)"},
      {"a file stated twice in units.csv",
       [](const TempDir& d) { d.WriteFile("units.csv", "file,volume\n600519.CSV,100\n600519.csv,1\n"); },
       "units.csv", 3, 1, "600519.csv stated again (first on line 2)"},
      {"a code column of another stock than the file's name",
       [](const TempDir& d) {
         // The file name says 600519 and the code cell 600520. The error points at the cell, in
         // the first data row.
         d.WriteFile("quotes/600519.csv", "date,code,close\n20100104,600520,1\n");
       },
       "quotes/600519.csv", 2, 2,
       "column 'code' names 600520, another stock than the file's name 600519 (600519): name the "
       "file after the stock it holds"},
  };
  // A fresh folder for each case, so that one case's damage cannot show up in the next.
  for (const Case& c : cases) {
    TempDir dir;
    WriteTinyRoot(dir);
    // Must follow WriteTinyRoot: the changes remove or overwrite its files, and the rest of the
    // root has to be good for the expected error to be the one found.
    c.spoil(dir);
    DataRoot data;
    InputError error;
    EXPECT_FALSE(data.Load(dir.root(), DataRootOptions(), error)) << c.name;
    std::string file = c.file;
    // The table writes '/', while the loader reports paths with the host's separator.
    for (char& ch : file)
      if (ch == '/') ch = kPathSeparator;
    EXPECT_EQ(error.path, dir.Path(file)) << c.name;
    EXPECT_EQ(error.line, c.line) << c.name;
    EXPECT_EQ(error.column, c.column) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    // The tiny root's stocks sort before 600519, so in the cases that spoil that file good files
    // come ahead of the bad one. None of them may remain.
    EXPECT_EQ(data.stockCount(), 0u) << c.name << ": a failed load keeps nothing";
  }
}

// A FIFO, a device, a socket or a folder where a root file is expected is
// refused by its kind, and never opened for reading: a FIFO would wait for
// a writer (this test would hang), a device would read without end.
TEST(DataRoot, RootFilesThatAreNoRegularFilesAreRefusedByTheirKind) {
#if !defined(_WIN32)
  {
    // A link to a regular file is the file.
    TempDir dir;
    WriteTinyRoot(dir, true);
    dir.WriteFile("elsewhere/sectors.csv", dir.ReadFile("sectors.csv"));
    // symlink() fails when its target path already exists, so the original has to go first. Its
    // content was copied to the other folder before that.
    RemoveTree(dir.Path("sectors.csv"));
    ASSERT_EQ(::symlink(dir.Path("elsewhere/sectors.csv").c_str(), dir.Path("sectors.csv").c_str()), 0);
    DataRoot data;
    InputError error;
    ASSERT_TRUE(data.Load(dir.root(), DataRootOptions(), error)) << error.Format(error.path);
    EXPECT_EQ(data.sectors().size(), 2u);
  }
#endif
  struct Kind {
    const char* kind;
    const char* message;
  };
  const Kind kinds[] = {{"folder", "not a regular file (a folder)"},
                        {"fifo", "not a regular file (a FIFO)"},
                        {"device", "not a regular file (a device)"},
                        {"socket", "not a regular file (a socket)"}};
  for (const Kind& k : kinds) {
    // calendar.csv and units.csv may be absent, but an item of the wrong kind under their name is
    // not taken as absence: it stops the load just as it does for sectors.csv.
    for (const char* file : {"sectors.csv", "calendar.csv", "units.csv"}) {
      TempDir dir;
      WriteTinyRoot(dir);
      RemoveTree(dir.Path(file));
      // GTEST_SKIP leaves the whole test function, so the combinations after this one are not
      // tried.
      if (!MakeSpecialItem(k.kind, dir.Path(file)))
        GTEST_SKIP() << "this system cannot make a " << k.kind << " at " << dir.Path(file);
      DataRoot data;
      InputError error;
      EXPECT_FALSE(data.Load(dir.root(), DataRootOptions(), error)) << file << " " << k.kind;
      // Format() adds no ":line" part when the line is 0, so this also checks that the error is
      // about the file as a whole.
      EXPECT_EQ(error.Format(error.path), dir.Path(file) + ": " + k.message) << file;
    }
  }
}

// A FIFO among the quote files stops the load on that file instead of
// making it wait for a writer.
TEST(DataRoot, SpecialItemsAmongTheQuoteFilesAreRefusedByKind) {
  // Never waited on, never skipped, never called empty or missing.
  const struct {
    // More than a label: the loop below chooses what to create from this text, so rewording it can
    // change the set-up.
    const char* what;
    const char* item;  // quotes/ entry to make, under the name of a quote file or of the folder
    const char* message;
  } cases[] = {
      {"a FIFO named as a quote file", "quotes/600519.csv", "not a regular file (a FIFO)"},
      {"a folder named as a quote file", "quotes/600519.csv", "not a regular file (a folder)"},
      {"a file where the quotes folder stands", "quotes", "not a folder (a file): the data root keeps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTinyRoot(dir);
    const std::string what = c.what;
    if (what.find("FIFO") != std::string::npos) {
      if (!MakeSpecialItem("fifo", dir.Path(c.item))) {
        std::printf("skipped: this system cannot make a FIFO in %s\n", dir.root().c_str());
        continue;
      }
    } else if (what.find("a folder") == 0) {
      ASSERT_TRUE(MakeDirectories(dir.Path(c.item)));
    } else {
      ASSERT_TRUE(RemoveTree(dir.Path(c.item)));
      dir.WriteFile(c.item, "not a folder\n");
    }
    DataRoot data;
    InputError error;
    EXPECT_FALSE(data.Load(dir.root(), DataRootOptions(), error));
    // The same path, whatever separators the host writes.
    const auto slashes = [](std::string path) {
      // Both sides go through this, since the path under test and the expected one may mix '/' and
      // '\\'.
      for (char& ch : path) if (ch == '\\') ch = '/';
      return path;
    };
    EXPECT_EQ(slashes(error.path), slashes(dir.Path(c.item)));
    // Compares only the beginning, as the expected text of the third case stops partway through
    // the full message.
    EXPECT_EQ(error.message.substr(0, std::strlen(c.message)), c.message);
  }
}

// Codes as exports write them: quote files named with a marker, sector
// codes with an index marker or without a number, a trade calendar.
TEST(DataRoot, ServesCodesInEveryFormAndTradeCalendars) {
  TempDir dir;
  // The sector number comes from the last four characters of the served code: 801050.SI is served
  // as 801050, which gives 1050. ABCD holds no number there, so it is kept with number 0.
  dir.WriteFile("sectors.csv", u8"code,name\n801050.SI,有色金属\nABCD,概念\n");
  dir.WriteFile("quotes/600000.SH.csv", "ts_code,trade_date,close,vol\n600000.SH,20230926,7.31,2\n");
  dir.WriteFile("quotes/sz.000001.csv", "date,close\n20230926,11.16\n20230928,11.28\n");
  // The rows run backwards in time and mix open and closed days. 20230929 is closed and drops out,
  // 1.0 counts as open, and 20230927 is in no quote file, so it can come only from here.
  dir.WriteFile("calendar.csv",
                "exchange,cal_date,is_open,pretrade_date\nSSE,20230929,0,20230928\n"
                "SSE,20230928,1,20230927\nSSE,20230927,1.0,20230926\nSSE,20230926,1,20230925\n");
  DataRoot data;
  InputError error;
  ASSERT_TRUE(data.Load(dir.root(), DataRootOptions(), error)) << error.Format(error.path);
  EXPECT_EQ(data.Codes(), (std::vector<std::string>{"000001", "600000"}));
  // Compares pointers, so the spellings must lead to the very same bars and not merely to equal
  // ones.
  for (const char* code : {"600000", "600000.SH", "SH600000", "sh.600000", "600000.XSHG"})
    EXPECT_EQ(data.FindStock(code), data.FindStock("600000")) << code;
  EXPECT_NE(data.FindStock("000001.XSHE"), nullptr);
  EXPECT_EQ(data.FindStock("600001"), nullptr);
  // The file writes 2 under vol, and its dialect counts in lots of 100, so 200 is served.
  EXPECT_EQ(data.FindStock("600000")->Value(0, kVolume), 200.0f);
  ASSERT_EQ(data.sectors().size(), 2u);
  EXPECT_EQ(data.sectors()[0].code, "801050");
  EXPECT_EQ(data.sectors()[0].written, "801050.SI");
  EXPECT_EQ(data.sectors()[0].number, 1050u);
  EXPECT_EQ(data.sectors()[1].code, "ABCD");
  EXPECT_EQ(data.sectors()[1].number, 0u);
  EXPECT_EQ(data.FindSector("801050.SI"), &data.sectors()[0]);
  EXPECT_EQ(data.FindSector("801050"), &data.sectors()[0]);
  EXPECT_EQ(data.FindSector("ABCD"), &data.sectors()[1]);
  EXPECT_EQ(data.FindSector("801060.SI"), nullptr);
  EXPECT_EQ(data.calendar(), (std::vector<std::int32_t>{20230926, 20230927, 20230928}));

  // A reference to the report inside data, which the next Load replaces. The checks through it
  // therefore have to stay ahead of that call.
  const QuoteLoadReport& report = data.quoteReport();
  EXPECT_EQ(report.files[static_cast<std::size_t>(QuoteDialect::kTushare)], 1u);
  EXPECT_EQ(report.files[static_cast<std::size_t>(QuoteDialect::kCanonical)], 1u);
  EXPECT_EQ(report.conversions.size(), 1u);
  EXPECT_EQ(report.conversions.begin()->first, "tushare-style: vol x100");
  EXPECT_EQ(report.missing[kClose], 0u);
  // Counted by file, not by bar: sz.000001.csv has two bars without a volume and adds 1. Neither
  // file has an amount, hence 2 below.
  EXPECT_EQ(report.missing[kVolume], 1u);
  EXPECT_EQ(report.missing[kAmount], 2u);

  DataRootOptions raw;
  // With raw units the same file keeps its written volume of 2.
  raw.rawUnits = true;
  ASSERT_TRUE(data.Load(dir.root(), raw, error)) << error.Format(error.path);
  EXPECT_EQ(data.FindStock("600000")->Value(0, kVolume), 2.0f);
  // The conversion noted by the first load is gone, so the report describes the latest load and
  // does not accumulate.
  EXPECT_TRUE(data.quoteReport().conversions.empty());

  // is_open accepts 1 and 0, also as 1.0 above, but no words. An unknown state stops the load
  // rather than counting as closed.
  dir.WriteFile("calendar.csv", "cal_date,is_open\n20230926,1\n20230927,yes\n");
  EXPECT_FALSE(data.Load(dir.root(), DataRootOptions(), error));
  EXPECT_EQ(error.line, 3);
  EXPECT_EQ(error.column, 2);
  EXPECT_EQ(error.message, "is_open 'yes' is neither 1 nor 0");
}

TEST(DataRoot, MissingRootAndTheFormattedMessage) {
  TempDir dir;
  DataRoot data;
  InputError error;
  EXPECT_FALSE(data.Load(dir.Path("none"), DataRootOptions(), error));
  // Format() shows the name it is given in place of the stored path. Line and column are 0 here,
  // so neither is printed.
  EXPECT_EQ(error.Format("ROOT"), "ROOT: the data root does not exist or is not a folder");
  error = InputError{"f.csv", 7, 3, "bad"};
  EXPECT_EQ(error.Format("shown.csv"), "shown.csv:7:3: bad");
  // Without a column the line number still appears, but the second number and its colon go.
  error.column = 0;
  EXPECT_EQ(error.Format("shown.csv"), "shown.csv:7: bad");
}

TEST(DataRoot, LoadingChangesNothingUnderTheRoot) {
  TempDir dir;
  WriteTinyRoot(dir);
  std::vector<std::string> before, quotesBefore, after, quotesAfter;
  ASSERT_TRUE(ListFiles(dir.root(), before));
  // The quotes folder is listed separately from the root, so that a file added or removed in
  // either place shows up. The names are compared for both folders, the content only for
  // sectors.csv.
  ASSERT_TRUE(ListFiles(dir.Path("quotes"), quotesBefore));
  const std::string sectors = dir.ReadFile("sectors.csv");
  DataRoot data;
  InputError error;
  ASSERT_TRUE(data.Load(dir.root(), DataRootOptions(), error));
  ASSERT_TRUE(ListFiles(dir.root(), after));
  ASSERT_TRUE(ListFiles(dir.Path("quotes"), quotesAfter));
  EXPECT_EQ(after, before);
  EXPECT_EQ(quotesAfter, quotesBefore);
  EXPECT_EQ(dir.ReadFile("sectors.csv"), sectors);
}

}  // namespace
}  // namespace qm::refhost
