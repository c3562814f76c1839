// The hisboard commands end to end in one process: command lines in, exit
// codes, standard output and messages out, files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "testing/history_test_files.h"
#include "refhost/cli/commands.h"
#include "testing/qmhost_in_process.h"
#include "refhost/console/console.h"
#include "testing/temp_dir.h"

namespace qm::refhost {
namespace {

// `csv` with each run of lines that share their sector and code put in
// order: the model sorts by sector and code only, so the order within such
// a run is not defined.
std::string WithEqualKeysOrdered(const std::string& csv) {
  // Splits the text into lines, sorts within each run of neighbouring lines that share a key, and
  // joins them again. Runs are never moved, so a dump whose sectors or codes come out in the wrong
  // order still fails the comparison.
  std::vector<std::string> lines;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The key is the text before the second comma: "471,600000,20100104,20121231" gives
  // "471,600000". A line with fewer than two commas is its own key as a whole.
  const auto key = [](const std::string& line) {
    return line.substr(0, line.find(',', line.find(',') + 1));
  };
  // i is the first line of a run and j one past its last. The header's key is "sector,code", which
  // matches no data row, so it stays a run of one at the top.
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i + 1;
    while (j < lines.size() && key(lines[j]) == key(lines[i])) ++j;
    // Whole lines are compared as text. Within a run the first date decides, and eight-digit dates
    // sort as text just as they do in time: 20100104 comes before 20130101.
    std::sort(lines.begin() + static_cast<std::ptrdiff_t>(i),
              lines.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  // getline took the line ends away, so each line gets one back.
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Rows out of order, mixed case, two sectors, a second interval of one stock.
constexpr char kMembersCsv[] =
    "sector,code,first,last\n"
    "471,600000,20100104,20121231\n"
    "12,b00002,20100104,20101231\n"
    "471,000001,20090105,\n"
    "12,A00001,20100104,20101231\n"
    "471,600000,20130101,20131231\n"
    "12,a00003,20110101,20111231\n";

// Takes the rows through a full circle: CSV to history file, history file to dump, and the dump
// through build and dump once more.
TEST(HisboardCommand, BuildThenDumpListsTheRowsSortedAsTheModelKeepsThem) {
  testing::TempDir dir;
  dir.WriteFile("members.csv", kMembersCsv);
  // Six data rows over the sector numbers 12 and 471 give the counts in the message. Standard
  // output must stay empty, as the report belongs to the message stream.
  const Outcome build =
      Qmhost({"hisboard", "build", dir.Path("members.csv"), dir.Path("HisBoard.dat")});
  EXPECT_EQ(build.code, kExitOk) << build.err;
  EXPECT_EQ(build.out, "");
  EXPECT_EQ(build.err, "wrote " + dir.Path("HisBoard.dat") +
                           ": 6 membership records of 2 sectors (from sector,code,first,last)\n");

  const Outcome dump = Qmhost({"hisboard", "dump", dir.Path("HisBoard.dat")});
  EXPECT_EQ(dump.code, kExitOk) << dump.err;
  // The empty last date of 000001 comes back as 99991231, the open end. The two intervals of
  // 600000 stay two rows and are not merged, and the codes keep the case they were written in.
  EXPECT_EQ(WithEqualKeysOrdered(dump.out),
            "sector,code,first,last\n"
            "12,A00001,20100104,20101231\n"
            "12,a00003,20110101,20111231\n"
            "12,b00002,20100104,20101231\n"
            "471,000001,20090105,99991231\n"
            "471,600000,20100104,20121231\n"
            "471,600000,20130101,20131231\n");
  // The file holds membership records alone, so there are 0 sector records although the members
  // belong to 2 sectors.
  EXPECT_EQ(dump.err, dir.Path("HisBoard.dat") + ": 0 sector records, 2 sectors, 6 members\n");

  // The dump is our own dialect: building from it gives the same model again.
  dir.WriteFile("dump.csv", dump.out);
  // An assertion, because the next line reads again.dat and would only repeat the failure if it
  // had not been written.
  ASSERT_EQ(Qmhost({"hisboard", "build", dir.Path("dump.csv"), dir.Path("again.dat")}).code,
            kExitOk);
  EXPECT_EQ(Qmhost({"hisboard", "dump", dir.Path("again.dat")}).out, dump.out);
}

// Codes go to standard output, one a line, and the count goes to the message stream, so both are
// checked apart for each query.
TEST(HisboardCommand, QueryPrintsGetConstituents) {
  testing::TempDir dir;
  dir.WriteFile("members.csv", kMembersCsv);
  ASSERT_EQ(Qmhost({"hisboard", "build", dir.Path("members.csv"), dir.Path("h.dat")}).code,
            kExitOk);
  struct Case {
    std::string sector, date, out, note;
  };
  // Both ends of an interval count. On 20101231 A00001 and b00002 are still in sector 12; a day
  // later only a00003 is. 20100104 is the first day of 600000 in sector 471, and 2013-06-30 falls
  // in its second interval. 880471 and 471 name the same sector. Sector 12 without members on a
  // day and sector 99, which the file does not hold, both print nothing but get different notes.
  const Case cases[] = {
      {"880471", "20100104", "000001\n600000\n", "sector 471 on 20100104: 2 members\n"},
      {"471", "2013-06-30", "000001\n600000\n", "sector 471 on 20130630: 2 members\n"},
      {"880012", "20101231", "A00001\nb00002\n", "sector 12 on 20101231: 2 members\n"},
      {"880012", "20110101", "a00003\n", "sector 12 on 20110101: 1 member\n"},
      {"880012", "20100103", "", "sector 12 on 20100103: 0 members\n"},
      {"880099", "20100104", "",
       "sector 99 on 20100104: 0 members (" + dir.Path("h.dat") + " holds no sector 99)\n"},
  };
  for (const Case& c : cases) {
    // The sector is given as a separate argument and the date after an equals sign, so both ways
    // of writing an option value are used.
    const Outcome query =
        Qmhost({"hisboard", "query", dir.Path("h.dat"), "--sector", c.sector, "--date=" + c.date});
    // An empty answer is still a success, even for a sector that the file does not hold.
    EXPECT_EQ(query.code, kExitOk) << c.sector << " " << c.date;
    EXPECT_EQ(query.out, c.out) << c.sector << " " << c.date;
    EXPECT_EQ(query.err, c.note) << c.sector << " " << c.date;
  }
}

TEST(HisboardCommand, BadCsvWritesNothing) {
  testing::TempDir dir;
  dir.WriteFile("bad.csv",
                "sector,code,first,last\n1,600000,20100104,20121231\n"
                "1,600001,20100104,2012-13-01\n0,600002,20100104,20121231\n");
  dir.WriteFile("old.dat", "keep me");
  const Outcome build = Qmhost({"hisboard", "build", dir.Path("bad.csv"), dir.Path("old.dat")});
  EXPECT_EQ(build.code, kExitBadInput);
  const std::string csv = dir.Path("bad.csv");
  EXPECT_EQ(build.err, "qmhost: " + csv +
                           ":3: last date '2012-13-01' "
                               "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)\n"
                           "qmhost: " +
                           csv +
                           ":4: sector code '0' can never be queried: its last four characters "
                           "hold no number, and the plug-in asks by that number (0 names no "
                           "sector)\n"
                           "qmhost: nothing written to " +
                           dir.Path("old.dat") + "\n");
  EXPECT_EQ(dir.ReadFile("old.dat"), "keep me");
  EXPECT_FALSE(dir.Exists("old.dat.tmp"));

  const Outcome fresh = Qmhost({"hisboard", "build", dir.Path("bad.csv"), dir.Path("new.dat")});
  EXPECT_EQ(fresh.code, kExitBadInput);
  EXPECT_FALSE(dir.Exists("new.dat"));
}

TEST(HisboardCommand, BuildTakesSectorCodesAsUsersWriteThem) {
  // Each file written where a data root keeps it, its folders made; then
  // the sector is asked for by the code the host serves.
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> options;
    std::string query;  // the code of the query
    std::string members;
  };
  const Case cases[] = {
      {"own rows", "sector,code,first,last\n880301,600000,20100104,\n880301,000001,20100104,\n",
       {}, "880301", "000001\n600000\n"},
      {"index export", "index_code,con_code,in_date,out_date\n801050.SI,600000.SH,20100104,\n",
       {}, "801050", "600000\n"},
      {"instrument list", "SH600000\t2010-01-04\t\n", {"--sector", "801050.SI"}, "801050",
       "600000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.WriteFile("members.csv", c.csv);
    const std::string out = dir.Path("root/ANALYSE/Data/HisBoard/HisBoard.dat");
    std::vector<std::string> args = {"hisboard", "build", dir.Path("members.csv"), out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome build = Qmhost(args);
    EXPECT_EQ(build.code, kExitOk) << build.err;
    const Outcome query =
        Qmhost({"hisboard", "query", out, "--sector", c.query, "--date", "20230926"});
    EXPECT_EQ(query.code, kExitOk) << query.err;
    EXPECT_EQ(query.out, c.members);
  }
}

// A stock listed by overlapping records is built as written, and said.
TEST(HisboardCommand, BuildSaysWhichStocksOverlappingRecordsListTwice) {
  testing::TempDir dir;
  dir.WriteFile("members.csv",
                "sector,code,first,last\n880301,600000,20100104,20101231\n"
                "880301,600000,20100601,\n880301,000001,20100104,\n");
  const Outcome build =
      Qmhost({"hisboard", "build", dir.Path("members.csv"), dir.Path("HisBoard.dat")});
  EXPECT_EQ(build.code, kExitOk) << build.err;
  EXPECT_NE(build.err.find(dir.Path("members.csv") +
                           ": sector 301: 1 stock is listed by overlapping records (the first "
                           "600000, from 20100601 to 20101231)"),
            std::string::npos)
      << build.err;
  const Outcome query = Qmhost(
      {"hisboard", "query", dir.Path("HisBoard.dat"), "--sector", "880301", "--date", "20100701"});
  EXPECT_EQ(query.out, "000001\n600000\n600000\n");
}

TEST(HisboardCommand, CodesNoQueryCanTellApartAreRefused) {
  struct Case {
    std::string csv;
    std::vector<std::string> options;
    std::string err;  // after "qmhost: "
  };
  const Case cases[] = {
      {u8"sector,code,first,last\n有色金属,600000,20100104,\n", {},
       u8"CSV:2: sector code '有色金属' can never be queried: its last four characters hold no "
       "number, and the plug-in asks by that number (0 names no sector)\n"},
      {"sector,code,first,last\n880301,600000,20100104,\n990301,000001,20100104,\n", {},
       "CSV:3: sector codes '880301' (line 2) and '990301' both give the sector number 301: the "
       "plug-in asks by that number alone and could not tell their members apart; keep one of "
       "them\n"},
      {"SH600000\t2010-01-04\t\n", {"--sector", "BK"},
       "hisboard build: --sector: sector code 'BK' can never be queried: its last four "
       "characters hold no number, and the plug-in asks by that number (0 names no sector) (see "
       "'qmhost hisboard build --help')\n"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    dir.WriteFile("members.csv", c.csv);
    std::vector<std::string> args = {"hisboard", "build", dir.Path("members.csv"),
                                     dir.Path("h.dat")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome build = Qmhost(args);
    EXPECT_EQ(build.code, kExitBadInput) << c.csv;
    std::string err = "qmhost: " + c.err;
    if (const std::size_t at = err.find("CSV:"); at != std::string::npos)
      err.replace(at, 3, dir.Path("members.csv"));
    if (c.options.empty()) err += "qmhost: nothing written to " + dir.Path("h.dat") + "\n";
    EXPECT_EQ(build.err, err) << c.csv;
    EXPECT_FALSE(dir.Exists("h.dat")) << c.csv;
  }
}

TEST(HisboardCommand, AFolderThatCannotBeMadeIsNamed) {
  testing::TempDir dir;
  dir.WriteFile("members.csv", kMembersCsv);
  dir.WriteFile("root", "a file where the folder would be");
  const std::string out = dir.Path("root/ANALYSE/HisBoard.dat");
  const Outcome build = Qmhost({"hisboard", "build", dir.Path("members.csv"), out});
  EXPECT_EQ(build.code, kExitFailure);
  EXPECT_EQ(build.err, "qmhost: " + out + ": cannot be written: " + dir.Path("root") +
                           " is a file, not a folder\n");
}

TEST(HisboardCommand, FilesThatDoNotLoadExitOne) {
  testing::TempDir dir;
  // A header that announces 0 sector records and 10 membership records, with nothing after it. At
  // 24 bytes a record the reader expects 240 bytes and finds 0.
  dir.WriteFile("bad.dat", testing::HeaderBytes(0, 10));
  const Outcome dump = Qmhost({"hisboard", "dump", dir.Path("bad.dat")});
  EXPECT_EQ(dump.code, kExitFailure);
  EXPECT_EQ(dump.out, "");
  EXPECT_EQ(dump.err, "qmhost: " + dir.Path("bad.dat") +
                          ": short membership records: the header announces 10 (240 bytes), the "
                          "file holds 0 bytes after the sector records\n");
  // A history file that is missing gives the same exit code as one that is damaged; only the
  // message tells them apart.
  const Outcome query =
      Qmhost({"hisboard", "query", dir.Path("missing.dat"), "--sector", "1", "--date", "20100104"});
  EXPECT_EQ(query.code, kExitFailure);
  EXPECT_EQ(query.err, "qmhost: " + dir.Path("missing.dat") +
                           ": the file is missing\n");
  // For build the missing file is the CSV input, so the exit code is kExitBadInput and not the
  // kExitFailure of the two cases above.
  const Outcome build = Qmhost({"hisboard", "build", dir.Path("missing.csv"), dir.Path("out.dat")});
  EXPECT_EQ(build.code, kExitBadInput);
  EXPECT_EQ(build.err, "qmhost: " + dir.Path("missing.csv") +
                           ": cannot read the file (missing or unreadable)\n");
}

TEST(HisboardCommand, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // expected message; empty: only the usage text on stdout
  };
  const Case cases[] = {
      {{"hisboard", "dump"},
       kExitBadInput,
       "qmhost: hisboard dump: expected one FILE (see 'qmhost hisboard dump --help')\n"},
      {{"hisboard", "dump", "a", "b"},
       kExitBadInput,
       "qmhost: hisboard dump: expected one FILE (see 'qmhost hisboard dump --help')\n"},
      {{"hisboard", "dump", "--full", "a"},
       kExitBadInput,
       "qmhost: hisboard dump: unknown option '--full' (see 'qmhost hisboard dump --help')\n"},
      {{"hisboard", "query", "f", "--date", "20100104"},
       kExitBadInput,
       "qmhost: hisboard query: --sector CODE is required (see 'qmhost hisboard query --help')\n"},
      {{"hisboard", "query", "f", "--sector", "1"},
       kExitBadInput,
       "qmhost: hisboard query: --date DATE is required (see 'qmhost hisboard query --help')\n"},
      {{"hisboard", "query", "f", "--sector", "1", "--date", "2010-02-30"},
       kExitBadInput,
       "qmhost: hisboard query: --date '2010-02-30' "
           "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0) "
       "(see 'qmhost hisboard query --help')\n"},
      {{"hisboard", "query", "f", "--sector"},
       kExitBadInput,
       "qmhost: hisboard query: option '--sector' needs a value (see 'qmhost hisboard query "
       "--help')\n"},
      {{"hisboard", "build", "a.csv"},
       kExitBadInput,
       "qmhost: hisboard build: expected CSV and OUT (see 'qmhost hisboard build --help')\n"},
      {{"hisboard", "build", "a", "b", "--sector", "-3"},
       kExitBadInput,
       "qmhost: hisboard build: --sector: sector code '-3' can never be queried: its last four "
       "characters read as the number -3, and no sector has a negative number (see 'qmhost "
       "hisboard build --help')\n"},
      {{"hisboard", "build", "a", "b", "--keep-suffix=yes"},
       kExitBadInput,
       "qmhost: hisboard build: option '--keep-suffix' takes no value (see 'qmhost hisboard "
       "build --help')\n"},
      {{"hisboard", "grep"},
       kExitBadInput,
       "qmhost: hisboard: unknown command 'grep' (see 'qmhost hisboard --help')\n"},
      {{"frobnicate"},
       kExitBadInput,
       "qmhost: unknown command 'frobnicate' (see 'qmhost --help')\n"},
      {{"--help"}, kExitOk, ""},
      {{"hisboard", "--help"}, kExitOk, ""},
      {{"hisboard", "dump", "--help"}, kExitOk, ""},
      {{"hisboard", "query", "--help"}, kExitOk, ""},
      {{"hisboard", "build", "x", "--help"}, kExitOk, ""},
  };
  for (const Case& c : cases) {
    const Outcome run = Qmhost(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(run.code, c.code) << line;
    EXPECT_EQ(run.err, c.err) << line;
    if (c.code == kExitOk) {
      EXPECT_EQ(run.out.rfind("usage: qmhost", 0), 0u) << line;
    }
  }
}

}  // namespace
}  // namespace qm::refhost
