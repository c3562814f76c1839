// The data-side commands in one process: info (with the plug-in's core as
// the loaded library), series and sample; --version.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "entry/sector_plugin.h"
#include "refhost/cli/command_support.h"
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

// Used where the output also holds text that a test does not pin down.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs info over a small root and looks for the lines it must print, from the data root through
// the plug-in's groups to the shutdown count.
TEST(InfoCommand, ListsTheRootAndWhatThePlugInFiled) {
  TempDir dir;
  testing_root::WriteTinyRoot(dir);
  HostEnvironment env;
  // Without --dll the library is looked for in the program folder, so the expected plug-in line is
  // the root followed by Quillmark.dll.
  env.programFolder = dir.root();
  env.loadPlugin = &LoadCore;
  // --to narrows only the sectors' calendar: 3 of the 4 days remain, while the quotes line still
  // runs to 20100107.
  const Outcome info = Qmhost({"info", "--root", dir.root(), "--to", "20100106"}, env);
  ASSERT_EQ(info.code, kExitOk) << info.err;
  // Equality, not a search: beyond the note about lacking columns nothing may be reported.
  EXPECT_EQ(info.err, testing_root::TinyRootColumnNote());
  // Fragments in printing order. The memory and loaded lines are not among them; the latter holds
  // a measured time. The 5 membership records at 24 bytes take 120 of the 148 bytes of the history
  // file, which leaves 28 for its header. The shutdown line must show no hold and no output left
  // behind.
  const std::string expected[] = {
      "data root     " + dir.root() + "\n",
      "quotes        3 stocks, 11 bars, 20100104 to 20100107\n",
      "calendar      4 days, 20100104 to 20100107 (the union of the quote dates)\n",
      "              3 days within --from/--to, the bars of every sector\n",
      u8"sectors       2 in sectors.csv\n              880301 有色金属\n              880302 "
      u8"银行\n",
      "history file  ANALYSE/Data/HisBoard/HisBoard.dat, 148 bytes, 0 sector records, 5 membership records (read by the plug-in)\n",
      "plug-in       " + dir.root() + "Quillmark.dll\n",
      "information   00 00 00 00\n",
      "stages        50000 70000\n",
      "Initialize    1 (services asked: 100, 45, 94)\n",
      u8"categories    1 板块基础指标\n              2 平均股价\n",
      u8"groups        板块基本指标 (category 1 板块基础指标), 0 parameters, 11 indicators\n"
      u8"                换手率中位数\n",
      u8"                资金流向净额累计\n              日期成分股股价 (category 1 板块基础指标)",
      u8"indicators    平均股价 [PJGJ] (category 2 平均股价)\n",
      u8"outputs       1001 换手率中位数\n",
      "shutdown      released 2 groups, 1 indicator and the plug-in; 0 series holds open, "
      "0 outputs still registered\n",
  };
  for (const std::string& part : expected)
    EXPECT_TRUE(Contains(info.out, part)) << part << "\n" << info.out;
}

// The loader's codes in words, each with its code; a missing file is said
// as such whatever the code.
TEST(LibraryLoadFailure, SaysWhatTheLoadersCodesMean) {
  struct Case {
    unsigned long code;
    bool exists;
    const char* words;
  };
  const Case cases[] = {
      {126, false, "no such file (error 126): give the plug-in library with --dll, or keep "
                   "Quillmark.dll beside qmhost.exe"},
      {3, false, "no such file (error 3): give the plug-in library with --dll"},
      {193, true, "not a 32-bit Windows DLL (a 64-bit, damaged or truncated file (error 193)): "
                  "use the Quillmark.dll of the release"},
      {216, true, "not a 32-bit Windows DLL (a 64-bit, damaged or truncated file (error 216))"},
      {11, true, "not a 32-bit Windows DLL"},
      {126, true, "a library it needs is missing (error 126)"},
      {5, true, "access denied (error 5)"},
      {1114, true, "its start-up (DllMain) failed (error 1114)"},
      {87, true, "LoadLibrary failed (error 87)"},
  };
  for (const Case& c : cases) {
    const std::string words = LibraryLoadFailure(c.code, c.exists);
    EXPECT_EQ(words.rfind(c.words, 0), 0u) << words;
  }
}

TEST(InfoCommand, Failures) {
  TempDir dir;
  testing_root::WriteTinyRoot(dir);
  HostEnvironment env;
  env.programFolder = dir.root();
  env.loadPlugin = &LoadNothing;
  const Outcome noLibrary = Qmhost({"info", "--root", dir.root()}, env);
  EXPECT_EQ(noLibrary.code, kExitFailure);
  EXPECT_EQ(noLibrary.err, testing_root::TinyRootColumnNote() + "qmhost: " + dir.root() +
                               "Quillmark.dll: " + LibraryLoadFailure(126, false) + "\n");

  dir.WriteFile("quotes/600519.csv", "date,open,close\n20100104,1,x2\n");
  env.loadPlugin = &LoadCore;
  const Outcome bad = Qmhost({"info", "--root", dir.root()}, env);
  EXPECT_EQ(bad.code, kExitBadInput);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "qmhost: " + JoinPath(dir.Path("quotes"), "600519.csv") +
                         ":2:3: column 'close': 'x2' is not a number\n");

  const Outcome missing = Qmhost({"info", "--root", dir.Path("nowhere")}, env);
  EXPECT_EQ(missing.code, kExitBadInput);
  EXPECT_EQ(missing.err, "qmhost: " + dir.Path("nowhere") +
                             ": the data root does not exist or is not a folder\n");
}

TEST(SeriesCommand, PrintsTheBarsAsThePlugInReadsThem) {
  TempDir dir;
  testing_root::WriteTinyRoot(dir);
  // The code may stand between the options, and --from keeps the bars from that day on, the day
  // itself included.
  const Outcome series = Qmhost({"series", "--root", dir.root(), "600000", "--from=20100105"});
  ASSERT_EQ(series.code, kExitOk) << series.err;
  // The four money-flow columns follow the ten plain ones. Counted from 0 at the date they are
  // columns 10 to 13, the field numbers that the message names.
  EXPECT_EQ(series.out,
            u8"date,open,high,low,close,pct_chg,volume,amount,float_shares,turnover,"
            u8"多方资金量(1),空方资金量(1),多方资金额(1),空方资金额(1)\n"
            "20100105,10.5,11,10,10.75,2,2000,20000,100000,2,1500,500,15000,5000\n"
            "20100106,10.75,11,10.5,11,3,3000,30000,100000,3,3000,0,30000,0\n"
            "20100107,11,12,10,11,0,4000,40000,100000,4,2000,2000,20000,20000\n");
  EXPECT_EQ(series.err, "600000: 3 bars (money-flow outputs at fields 10 11 12 13)\n");

  // Without the flow outputs the columns end at turnover. This stock has no bar on 20100106, and
  // the gap stays a gap: no row is filled in. The turnover agrees with volume over float shares in
  // percent, as 100 of 5000 is 2.
  const Outcome plain = Qmhost({"series", "--root", dir.root(), "000001", "--no-flow-outputs"});
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(plain.out,
            "date,open,high,low,close,pct_chg,volume,amount,float_shares,turnover\n"
            "20100104,5,6,4,5,0,100,1000,5000,2\n"
            "20100105,5,6,4,5,0,200,2000,5000,4\n"
            "20100107,5,6,4,5,0,300,3000,5000,6\n");
  EXPECT_EQ(plain.err, "000001: 3 bars (no money-flow outputs)\n");

  // A well-formed code without a quote file counts as bad input, and the message names the file
  // that was looked for.
  const Outcome none = Qmhost({"series", "--root", dir.root(), "900901"});
  EXPECT_EQ(none.code, kExitBadInput);
  EXPECT_EQ(none.err, "qmhost: " + JoinPath(dir.Path("quotes"), "900901.csv") +
                          ": no such quote file: the host has no stock 900901\n");
}

TEST(SampleCommand, WritesARootAndChecksItsOptions) {
  TempDir dir;
  // This run also prepares the last case below, which needs a folder that already exists.
  const Outcome made = Qmhost({"sample", dir.Path("root"), "--stocks", "12", "--days", "30",
                               "--sectors", "2", "--seed", "5"});
  ASSERT_EQ(made.code, kExitOk) << made.err;
  // Only the start is compared; what follows "in " is left open.
  EXPECT_EQ(made.err.rfind(
                "wrote " + dir.Path("root") + ": 12 stocks, 30 days, 2 sectors (seed 5) in ", 0),
            0u)
      << made.err;
  EXPECT_TRUE(IsFile(dir.Path("root/ANALYSE/Data/HisBoard/HisBoard.dat")));

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Values just outside a range (601 sectors), below it (5 stocks) or not written as plain digits
  // (1e3) are refused. The last case has valid options but names the folder made above.
  const Case cases[] = {
      {{"sample"}, "qmhost: sample: expected one DIR (see 'qmhost sample --help')\n"},
      {{"sample", dir.Path("x"), "--stocks", "5"},
       "qmhost: sample: --stocks '5' is not a number from 10 to 20000 (see 'qmhost sample "
       "--help')\n"},
      {{"sample", dir.Path("x"), "--days", "1e3"},
       "qmhost: sample: --days '1e3' is not a number from 20 to 10000 (see 'qmhost sample "
       "--help')\n"},
      {{"sample", dir.Path("x"), "--sectors", "601"},
       "qmhost: sample: --sectors '601' is not a number from 1 to 600 (see 'qmhost sample "
       "--help')\n"},
      {{"sample", dir.Path("x"), "--seed", "-1"},
       "qmhost: sample: --seed '-1' is not a whole number (see 'qmhost sample --help')\n"},
      {{"sample", dir.Path("root")},
       "qmhost: " + dir.Path("root") + ": already exists: give a new folder\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = Qmhost(c.args);
    EXPECT_EQ(run.code, kExitBadInput) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
  // The options are checked before the folder is made, so none of the refused runs left x behind.
  EXPECT_FALSE(IsDirectory(dir.Path("x")));
}

TEST(HostCommands, CommandLines) {
  // Nothing here reaches a data root: r need not exist, because the arguments are refused first.
  // In the second case each date is valid and only their order is wrong.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"info", "extra"}, "qmhost: info: unexpected 'extra' (see 'qmhost info --help')\n"},
      {{"info", "--from", "20100105", "--to", "20100104"},
       "qmhost: info: --from 20100105 is after --to 20100104 (see 'qmhost info --help')\n"},
      {{"series", "--root", "r", "--to", "2010-02-30", "600000"},
       "qmhost: series: --to '2010-02-30' "
           "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0) (see 'qmhost "
       "series --help')\n"},
      {{"series", "--root", "r"},
       "qmhost: series: expected one CODE (see 'qmhost series --help')\n"},
  };
  for (const auto& [args, err] : cases) {
    const Outcome run = Qmhost(args);
    EXPECT_EQ(run.code, kExitBadInput) << err;
    EXPECT_EQ(run.err, err);
  }
  // Each command's help must open with its own name, not with the general usage line.
  for (const char* command : {"info", "series", "sample"}) {
    const Outcome help = Qmhost({command, "--help"});
    EXPECT_EQ(help.code, kExitOk) << command;
    EXPECT_EQ(help.out.rfind(std::string("usage: qmhost ") + command, 0), 0u) << command;
  }
}

// The version is the CMake project's (QM_PROJECT_VERSION, handed over by
// the build), the commit a full id or "unknown" outside a checkout.
TEST(HostCommands, VersionNamesTheProjectVersionAndTheCommit) {
  const Outcome run = Qmhost({"--version"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.err, "");
  const std::string start = std::string("qmhost ") + QM_PROJECT_VERSION + " (commit ";
  ASSERT_EQ(run.out.rfind(start, 0), 0u) << run.out;
  // Room for the closing ")\n" must be there before the lines below cut it off; otherwise the
  // unsigned length of the commit text would wrap round.
  ASSERT_GE(run.out.size(), start.size() + 2) << run.out;
  ASSERT_EQ(run.out.substr(run.out.size() - 2), ")\n") << run.out;
  // What stands between "(commit " and the closing bracket.
  std::string commit = run.out.substr(start.size(), run.out.size() - start.size() - 2);
  if (commit != "unknown") {
    // A full id has 40 hex digits and "-modified" has 9 characters, so a build from a changed
    // checkout shows 49. The suffix is cut off and the id checked like a plain one.
    if (commit.size() == 49 && commit.compare(40, 9, "-modified") == 0) commit.resize(40);
    EXPECT_EQ(commit.size(), 40u) << run.out;
    EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << run.out;
  }
  // The word without dashes is a second spelling and must print the same text.
  EXPECT_EQ(Qmhost({"version"}).out, run.out);

  const Outcome extra = Qmhost({"--version", "now"});
  EXPECT_EQ(extra.code, kExitBadInput);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err, "qmhost: --version: unexpected 'now' (see 'qmhost --help')\n");
  EXPECT_TRUE(Contains(Qmhost({"--help"}).out, "  --version "));
}

// With a way to read version records, --version also names the version of
// the library beside the program, or that there is none to read.
std::string RecordOf(const std::string& path) { return path == "pkg/Quillmark.dll" ? "9.8.7" : ""; }

// RecordOf knows a single path, pkg/Quillmark.dll, so the version appears only if the command
// joins program folder and file name to exactly that.
TEST(HostCommands, VersionNamesTheLibraryBesideTheProgram) {
  HostEnvironment env;
  env.libraryVersion = &RecordOf;
  env.programFolder = "pkg/";
  const Outcome run = Qmhost({"--version"}, env);
  EXPECT_EQ(run.code, kExitOk);
  // Start of the second line. The first must equal the output without a version reader, so the
  // library line is an addition and changes nothing before it.
  const std::size_t second = run.out.find('\n') + 1;
  EXPECT_EQ(run.out.substr(second), "Quillmark.dll 9.8.7 (pkg/Quillmark.dll)\n");
  EXPECT_EQ(run.out.substr(0, second), Qmhost({"--version"}).out);

  // Here RecordOf returns an empty string. That stands both for a missing library and for one
  // without a record, hence the single wording for the two.
  env.programFolder = "elsewhere/";
  EXPECT_TRUE(Contains(Qmhost({"--version"}, env).out,
                       "\nQuillmark.dll missing, or without a version record (elsewhere/Quillmark.dll)\n"));
}

// QMHOST_ALLOCATION_LIMIT's form: a whole number of bytes, K, M or G after it.
TEST(ParseByteCount, WholeBytesWithAnOptionalBinaryUnit) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t bytes;
  };
  // K, M and G are powers of 1024 in either case, so 64K and 64k are 65536. The largest 64-bit
  // value still passes, and overflow is refused whether it comes from the digits or from the unit.
  // Blanks, signs, fractions, exponents and a second letter are refused, and so is a unit without
  // digits.
  const Case cases[] = {
      {"100000", true, 100000},
      {"0", true, 0},
      {"64K", true, 65536},
      {"64k", true, 65536},
      {"3M", true, 3u << 20},
      {"2G", true, std::uint64_t{2} << 30},
      {"18446744073709551615", true, ~std::uint64_t{0}},
      {"18446744073709551616", false, 0},  // one past 2^64 - 1
      {"17179869184G", false, 0},          // 2^34 G is 2^64 bytes
      {"abc", false, 0},
      {"1e9", false, 0},
      {"1.5M", false, 0},
      {"-1", false, 0},
      {" 10", false, 0},
      {"10 ", false, 0},
      {"K", false, 0},
      {"10KB", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // 7 is no expected result, so finding it afterwards shows that a refused text left the output
    // untouched.
    std::uint64_t bytes = 7;
    EXPECT_EQ(ParseByteCount(c.text, bytes), c.ok) << c.text;
    EXPECT_EQ(bytes, c.ok ? c.bytes : 7u) << c.text;
  }
}

}  // namespace
}  // namespace qm::refhost
