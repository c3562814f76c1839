/*
 * Checks the HisBoard.dat tools in each direction: CSV text is read into membership records,
 * records are encoded into a file that the plug-in's own model loads, and records are printed back
 * as CSV rows. Most tests walk a table of cases and flatten the result to one string, so that a
 * single comparison covers the content, number and order of records or problems. The file tests
 * write into a temporary folder and load the result with CSectorHistory, so the tools and the
 * model must agree on the layout. Chinese text is UTF-8 in u8 literals and GBK in plain ones, so
 * the expected strings hold only when plain literals are compiled as GBK.
 */
#include "refhost/data/hisboard_tool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "history/sector_history.h"
#include "refhost/data/csv.h"
#include "testing/fake_host.h"
#include "testing/history_test_files.h"
#include "testing/temp_dir.h"

namespace qm::refhost {
namespace {

using testing::HeaderBytes;
using testing::Le32;
using testing::MemberRow;
using testing::MemberRowBytes;
using testing::SectorRecordBytes;

// The records as "sector/code/first-last" words, in order.
std::string RecordsText(const std::vector<MembershipRecord>& records) {
  // An empty list gives "", and the separator goes before each word but the first, so expected
  // strings carry no trailing space. The code is taken through RecordCode because a code of 12
  // bytes has no NUL to end it.
  std::string out;
  for (const MembershipRecord& r : records)
    out += (out.empty() ? "" : " ") + std::to_string(r.sectorNumber) + "/" +
           std::string(RecordCode(r)) + "/" + std::to_string(r.firstDate) + "-" +
           std::to_string(r.lastDate);
  return out;
}

// The problems as "line:message" lines.
std::string ProblemsText(const std::vector<CsvProblem>& problems) {
  // Each problem ends with a line break, so "" means that there were none, and every expected text
  // needs its final "\n".
  std::string out;
  for (const CsvProblem& p : problems) out += std::to_string(p.line) + ":" + p.message + "\n";
  return out;
}

// Stands for a sector given on the command line. haveSector is set whatever the number is, so
// SectorOption(0) is a sector given as 0, which the reader answers differently from no sector at
// all.
MembershipCsvOptions SectorOption(std::uint32_t sector) {
  MembershipCsvOptions options;
  options.haveSector = true;
  options.sector = sector;
  return options;
}

TEST(HisboardCsv, ReadsTheThreeDialects) {
  // keepSuffix covers markers on either side of the code: with it 600000.SH keeps its ending and
  // SH600000 its beginning.
  MembershipCsvOptions keep;
  keep.keepSuffix = true;
  MembershipCsvOptions keepPrefixes = SectorOption(9);
  keepPrefixes.keepSuffix = true;
  struct Case {
    const char* name;
    std::string text;  // UTF-8
    MembershipCsvOptions options;
    MembershipDialect dialect;
    std::string records;  // GBK codes
  };
  // Beyond the plain form of each dialect, the rows cover a byte order mark, CRLF line ends,
  // reordered and extra columns, an unnamed leading column and a missing out_date column. An end
  // date that is empty or has no column becomes 99991231: "471,000001,2009-01-05," gives
  // 471/000001/20090105-99991231. Only the foreign dialects drop the exchange marker by default;
  // our own keeps 600000.SH as it stands.
  const Case cases[] = {
      {"own",
       "sector,code,first,last\n1,600000,20100104,20121231\n471,000001,2009-01-05,\n",
       {},
       MembershipDialect::kOwn,
       "1/600000/20100104-20121231 471/000001/20090105-99991231"},
      {"own, columns by name with an extra one",
       u8"\xEF\xBB\xBF"
       u8"Code,name,last,first,Sector\r\n600000,浦发银行,20121231,20100104,1\r\n",
       {},
       MembershipDialect::kOwn,
       "1/600000/20100104-20121231"},
      {"own codes kept as written",
       "sector,code,first,last\n2,600000.SH,20100104,20121231\n",
       {},
       MembershipDialect::kOwn,
       "2/600000.SH/20100104-20121231"},
      {"own code in Chinese becomes GBK",
       u8"sector,code,first,last\n3,平安,20100104,20100105\n",
       {},
       MembershipDialect::kOwn,
       "3/平安/20100104-20100105"},
      {"index export",
       "index_code,con_code,in_date,out_date\n801050.SI,600000.SH,20100104,20121231\n"
       "801050.SI,000001.SZ,2009-01-05,\n",
       {},
       MembershipDialect::kIndexExport,
       "1050/600000/20100104-20121231 1050/000001/20090105-99991231"},
      {"index export keeping suffixes",
       "index_code,con_code,in_date,out_date\n"
       "801050.SI,600000.SH,20100104,20121231\n",
       keep, MembershipDialect::kIndexExport, "1050/600000.SH/20100104-20121231"},
      {"index export from pandas, no out_date column",
       ",index_code,con_code,in_date,weight\n0,000300.SH,600519.SH,2010-01-04,1.5\n",
       {},
       MembershipDialect::kIndexExport,
       "300/600519/20100104-99991231"},
      {"instrument list", "SH600000\t2005-04-08\t2020-09-30\nSZ000001\t2005-04-08\t\n",
       SectorOption(471), MembershipDialect::kInstrumentList,
       "471/600000/20050408-20200930 471/000001/20050408-99991231"},
      {"instrument list with a header", "symbol\tstart\tend\nsh600000\t20050408\t20200930\n",
       SectorOption(7), MembershipDialect::kInstrumentList, "7/600000/20050408-20200930"},
      {"instrument list keeping prefixes", "SH600000\t2005-04-08\t2020-09-30\n", keepPrefixes,
       MembershipDialect::kInstrumentList, "9/SH600000/20050408-20200930"},
      {"header only", "sector,code,first,last\n", {}, MembershipDialect::kOwn, ""},
  };
  for (const Case& c : cases) {
    MembershipCsv csv;
    ReadMembershipCsv(c.text, c.options, csv, nullptr);
    // The problems are compared as well as the records, so a refused row shows its message and not
    // just a gap in the list. EXPECT lets the remaining cases run after a failure.
    EXPECT_EQ(ProblemsText(csv.problems), "") << c.name;
    EXPECT_EQ(csv.dialect, c.dialect) << c.name;
    EXPECT_EQ(RecordsText(csv.records), c.records) << c.name;
  }
}

TEST(HisboardCsv, RejectsBadRowsWithTheirLines) {
  const std::string text =
      u8"sector,code,first,last\n"
      u8"1,600000,20100132,20121231\n"
      u8"1,600000,20120101,20111231\n"
      u8"1,ABCDEFGHIJKL,20100101,20101231\n"
      u8"0,600000,20100101,20101231\n"
      u8"x,600000,20100101,20101231\n"
      u8"1,600000\n"
      u8"1,,20100101,20101231\n"
      u8"1,ABCDEFGHIJK,20100101,20101231\n"
      u8"1,600000,2010-01-01,2010-1-5\n"
      u8"1,一二三四五六,20100101,20101231\n"
      u8"1,一二三四五,20100101,20101231\n";
  MembershipCsv csv;
  ReadMembershipCsv(text, {}, csv, nullptr);
  EXPECT_EQ(ProblemsText(csv.problems),
            "2:first date '20100132' "
                "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)\n"
            "3:first date 20120101 is after last date 20111231\n"
            "4:stock code 'ABCDEFGHIJKL' is longer than 11 bytes\n"
            "5:sector code '0' can never be queried: its last four characters hold no number, "
                "and the plug-in asks by that number (0 names no sector)\n"
            "6:sector code 'x' can never be queried: its last four characters hold no number, "
                "and the plug-in asks by that number (0 names no sector)\n"
            "7:expected at least 4 cells, found 2\n"
            "8:empty stock code\n"
            "10:last date '2010-1-5' "
                "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)\n"
            "11:stock code '一二三四五六' is longer than 11 bytes\n");
  // The limit counts the code's GBK bytes: 11 ASCII letters or 5 Chinese characters fit.
  EXPECT_EQ(RecordsText(csv.records),
            "1/ABCDEFGHIJK/20100101-20101231 1/一二三四五/20100101-20101231");
}

TEST(HisboardCsv, RefusesControlBytesInCodesWithRowAndColumn) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string row;      // after the header sector,code,first,last
    std::string problem;  // "" for a good row
    std::string records;
  };
  // The literals are split after each escape because it would swallow the digits that follow:
  // "\0600000" would begin with the octal escape \060, the character 0, and "\x1B0" would be one
  // hex escape too large for a char. The s suffix keeps the length of rows with a NUL, which would
  // otherwise end there. A backslash is an escape only as \x with two hex digits, so \B and \x4
  // stay as text, while \x5c becomes one backslash.
  const Case cases[] = {
      {"leading NUL", "1,\0" "600000,20100101,20101231\n"s,
       "2:column 2: stock code holds the control byte 0x00 (write a byte as \\xHH)\n", ""},
      {"inner NUL", "1,60\0" "000,20100101,20101231\n"s,
       "2:column 2: stock code holds the control byte 0x00 (write a byte as \\xHH)\n", ""},
      {"escape character", "1,60\x1B" "0,20100101,20101231\n", "2:column 2: stock code holds the control byte 0x1B (write a byte as \\xHH)\n", ""},
      {"quoted line break", "1,\"60\n0\",20100101,20101231\n", "2:column 2: stock code holds the control byte 0x0A (write a byte as \\xHH)\n", ""},
      {"escaped NUL", "1,60\\x00,20100101,20101231\n", "2:column 2: stock code '60\\x00' holds the escape \\x00 (no NUL in a code)\n", ""},
      {"escaped bytes", "1,A\\x01\\x5c\\xFFB,20100101,20101231\n", "", "1/A\x01\\\xFF" "B/20100101-20101231"},
      {"other backslashes stay", "1,A\\B\\x4,20100101,20101231\n", "", "1/A\\B\\x4/20100101-20101231"},
  };
  for (const Case& c : cases) {
    MembershipCsv csv;
    ReadMembershipCsv("sector,code,first,last\n" + c.row, {}, csv, nullptr);
    EXPECT_EQ(ProblemsText(csv.problems), c.problem) << c.name;
    EXPECT_EQ(RecordsText(csv.records), c.records) << c.name;
  }
}

TEST(HisboardCsv, MessagesQuoteAtMostFortyCharactersOfACell) {
  // The two long cells meet different limits. The 100,000 digits stay below the line limit of
  // 1,048,576 bytes, so that row is parsed and its message cut to 40 characters; the 10,000,000
  // digits go past it, and the line is refused without its cells being judged, though its first
  // date, 1, is no date either.
  const std::string big(10'000'000, '9');
  MembershipCsv csv;
  ReadMembershipCsv("sector,code,first,last\n1,600000," + std::string(100'000, '9') + ",2\n" +
                        "1,600000,1," + big + "\n",
                    {}, csv, nullptr);
  EXPECT_EQ(ProblemsText(csv.problems),
            "2:first date '" + std::string(40, '9') +
                "...' is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)\n"
            "3:the line is longer than 1048576 bytes (1 MB)\n");
  // Only the message is cut: a long index code still gives its number.
  MembershipCsv index;
  // The marker .SI is dropped and the last four characters, 1050, give the number, however many
  // characters stand before them.
  ReadMembershipCsv("index_code,con_code,in_date,out_date\n" + std::string(50, 'X') +
                        "1050.SI,600000.SH,20100104,20121231\n",
                    {}, index, nullptr);
  EXPECT_EQ(ProblemsText(index.problems), "");
  // ASSERT rather than EXPECT, since the next line would index an empty vector if the row had been
  // refused.
  ASSERT_EQ(index.records.size(), 1u);
  EXPECT_EQ(index.records[0].sectorNumber, 1050u);
}

TEST(HisboardCsv, RejectsFilesItCannotRead) {
  struct Case {
    const char* name;
    std::string text;
    MembershipCsvOptions options;
    std::string problem;
  };
  const Case cases[] = {
      {"empty", "\n\n", {}, "0:the file holds no rows\n"},
      {"unknown header",
       "a,b,c,d\n1,2,3,4\n",
       {},
       "1:unknown header 'a,b,c,d': expected the columns sector,code,first,last or "
       "index_code,con_code,in_date,out_date, or tab-separated symbol, start and end\n"},
      {"instrument list without a sector",
       "SH600000\t2005-04-08\t2020-09-30\n",
       {},
       "0:a tab-separated instrument list names no sector: give --sector CODE\n"},
      {"instrument list with sector 0", "SH600000\t2005-04-08\t2020-09-30\n", SectorOption(0),
       "0:--sector 0: no sector has the number 0\n"},
      {"sector given for a headed file", "sector,code,first,last\n1,600000,20100104,20121231\n",
       SectorOption(3),
       "0:--sector is only for tab-separated instrument lists; this file's rows name their "
       "sectors\n"},
      {"index code without a number",
       "index_code,con_code,in_date,out_date\n"
       "80WXYZ.SI,600000.SH,20100104,20121231\n"
       "800000.SI,600000.SH,20100104,20121231\n",
       {},
       "2:sector code '80WXYZ.SI' can never be queried: its last four characters hold no number, "
       "and the plug-in asks by that number (0 names no sector)\n"
       "3:sector code '800000.SI' can never be queried: its last four characters hold no number, "
       "and the plug-in asks by that number (0 names no sector)\n"},
      {"quote left open",
       "sector,code,first,last\n1,\"600000,20100104,20121231\n",
       {},
       "2:a quoted field is not closed\n"},
  };
  for (const Case& c : cases) {
    MembershipCsv csv;
    ReadMembershipCsv(c.text, c.options, csv, nullptr);
    EXPECT_EQ(ProblemsText(csv.problems), c.problem) << c.name;
  }
}

// A sector code as users write it, the number the file holds for it, and
// the code the host serves for that sector (sectors.csv drops the marker).
struct CodeCase {
  // Passed to SectorNumberForCode directly as GBK, and also pasted into CSV text, which has to be
  // UTF-8. That holds while every accepted code is ASCII; an accepted Chinese code would need
  // converting first.
  const char* written;
  std::uint32_t number;  // 0: refused
  // An accepted code expects "" here, so a message left over from earlier counts as a failure.
  const char* problem;   // for a refused code
};

// The number comes from the last four characters once spaces and marker are gone: 880301 gives
// 0301, so 301, and 801050.SI gives 1050. Shorter codes such as 301 are read whole. 88-123 ends in
// -123 and gets the message for negative numbers, and an empty code has a message of its own.
const CodeCase kSectorCodes[] = {
    {"880301", 301, ""},
    {"301", 301, ""},
    {"0301", 301, ""},
    {" 880471 ", 471, ""},
    {"801050.SI", 1050, ""},
    {"801050.si", 1050, ""},
    {"000300.SH", 300, ""},
    {"BK0477", 477, ""},
    {"881001", 1001, ""},
    {"9999", 9999, ""},
    {"abc", 0,
     "sector code 'abc' can never be queried: its last four characters hold no number, and the "
     "plug-in asks by that number (0 names no sector)"},
    {"880000", 0,
     "sector code '880000' can never be queried: its last four characters hold no number, and "
     "the plug-in asks by that number (0 names no sector)"},
    {"有色金属", 0,
     "sector code '有色金属' can never be queried: its last four characters hold no number, and "
     "the plug-in asks by that number (0 names no sector)"},
    {"88-123", 0,
     "sector code '88-123' can never be queried: its last four characters read as the number "
     "-123, and no sector has a negative number"},
    {"", 0, "empty sector code"},
};

TEST(HisboardCsv, SectorCodesGiveTheNumberThePluginAsksBy) {
  for (const CodeCase& c : kSectorCodes) {
    // Both outputs start with values that no case expects, so the test notices when an accepted
    // code fails to set the number or to clear the problem. The number is not checked after a
    // refusal, so callers should not count on it then.
    std::uint32_t number = 12345;
    std::string problem = "stale";
    const bool taken = SectorNumberForCode(c.written, number, problem);
    EXPECT_EQ(taken, c.number != 0) << c.written;
    EXPECT_EQ(problem, c.problem) << c.written;
    if (taken) {
      EXPECT_EQ(number, c.number) << c.written;
    }
  }
}

TEST(HisboardCsv, ThePluginFindsTheMembersByTheCodeTheHostServes) {
  // Each code that is taken, in our own rows and as an index export's
  // index code: the built file, loaded by the plug-in's model, answers a
  // query for the sector the host serves under that code.
  for (const CodeCase& c : kSectorCodes) {
    // Refused codes have no number to look up, and their rows would only yield problems.
    if (c.number == 0) continue;
    for (const bool exported : {false, true}) {
      SCOPED_TRACE(std::string(c.written) + (exported ? " (export)" : ""));
      // Both forms must give the same record: the export drops .SH from the stock code, and our
      // own row names it without a marker. Our own form also puts the sector code in quotes, so "
      // 880471 " is read both quoted and bare.
      const std::string text =
          exported ? "index_code,con_code,in_date,out_date\n" + std::string(c.written) +
                         ",600000.SH,20100104,\n"
                   : "sector,code,first,last\n\"" + std::string(c.written) +
                         "\",600000,20100104,\n";
      MembershipCsv csv;
      ReadMembershipCsv(text, {}, csv, nullptr);
      // The steps below need the one record, so the test stops here if the row was refused.
      ASSERT_EQ(ProblemsText(csv.problems), "");
      EXPECT_EQ(RecordsText(csv.records), std::to_string(c.number) + "/600000/20100104-99991231");
      testing::TempDir dir;
      dir.WriteFile("HisBoard.dat", EncodeHistoryFile(csv.records));
      CSectorHistory history;
      ASSERT_TRUE(history.LoadHistory(dir.Path("HisBoard.dat")));
      // The host side is built from the written code by the same trimming and marker removal, so
      // 801050.SI is served as 801050 and " 880471 " as 880471. If the number in the file differed
      // from the one the model derives from this code, the query would find no members.
      testing::FakeSecurity served(SectorCode(Trim(c.written)));
      std::vector<std::string> members;
      // The day lies between 20100104 and the open end 99991231, so the single membership must be
      // in force.
      history.GetConstituents(&served, 20230926, members);
      EXPECT_EQ(members, std::vector<std::string>{"600000"});
    }
  }
}

TEST(HisboardCsv, TwoCodesOfOneNumberAreRefusedNamingBoth) {
  MembershipCsv csv;
  ReadMembershipCsv(
      "index_code,con_code,in_date,out_date\n"
      "000300.SH,600000.SH,20100104,\n"
      "801050.SI,600000.SH,20100104,\n"
      "880300,000001.SZ,20100104,\n"
      "880300,000002.SZ,20100104,\n"
      // The same code with another marker or case is the same sector.
      "000300.sz,000002.SZ,20100104,\n"
      "801050,000001.SZ,20100104,\n"
      "881050,000001.SZ,20100104,\n",
      {}, csv, nullptr);
  EXPECT_EQ(ProblemsText(csv.problems),
            "4:sector codes '000300.SH' (line 2) and '880300' both give the sector number 300: the "
            "plug-in asks by that number alone and could not tell their members apart; keep one "
            "of them\n"
            "8:sector codes '801050.SI' (line 3) and '881050' both give the sector number 1050: the "
            "plug-in asks by that number alone and could not tell their members apart; keep one "
            "of them\n");
  EXPECT_EQ(RecordsText(csv.records),
            "300/600000/20100104-99991231 1050/600000/20100104-99991231 "
            "300/000002/20100104-99991231 1050/000001/20100104-99991231");
}

// The code holds the letter O, not a zero: its last four characters are 03O1, and reading stops at
// the O, which leaves 03, so 3. The code stands in two rows but is warned of once, with the line
// of its first use, and its rows are still read.
TEST(HisboardCsv, WarnsOfACodeWhoseNumberIsNotItsLastDigits) {
  MembershipCsv csv;
  ReadMembershipCsv(
      "sector,code,first,last\n8803O1,600000,20100104,20121231\n"
      "8803O1,000001,20100104,20121231\n880301,600000,20100104,20121231\n",
      {}, csv, nullptr);
  EXPECT_EQ(ProblemsText(csv.problems), "");
  ASSERT_EQ(csv.warnings.size(), 1u);
  EXPECT_EQ(csv.warnings[0],
            "line 2: sector code '8803O1' gives the sector number 3, which is not the code's "
            "last digits: the plug-in reads the number from the code's last four characters up "
            "to the first that is no digit; check the code");
  EXPECT_EQ(RecordsText(csv.records),
            "3/600000/20100104-20121231 3/000001/20100104-20121231 301/600000/20100104-20121231");
}

// A stock listed by two records of one sector whose intervals overlap (by
// either form of its code) is noted per sector with the first such stock
// and days; records that only touch end to end, or lie in other sectors,
// are not.
TEST(HisboardCsv, NotesStocksListedByOverlappingRecords) {
  // 600000 and 600000.SH share the days 20100601 to 20101231; our own dialect keeps the marker, so
  // OverlapNotes itself has to match the two forms. The records of 000001 end on 20100331 and
  // begin again on 20100401, so no day is shared. 300750 has an open record that covers the five
  // days of its second one.
  MembershipCsv csv;
  ReadMembershipCsv("sector,code,first,last\n"
                    "880301,600000,20100104,20101231\n"
                    "880301,600000.SH,20100601,20110630\n"
                    "880301,000001,20100104,20100331\n"
                    "880301,000001,20100401,20101231\n"
                    "880301,300750,20100104,\n"
                    "880301,300750,20120101,20120105\n"
                    "880302,600000,20100104,20101231\n",
                    {}, csv, nullptr);
  EXPECT_EQ(ProblemsText(csv.problems), "");
  const std::vector<std::string> notes = OverlapNotes(csv.records);
  ASSERT_EQ(notes.size(), 1u);
  // The stock named first is neither the first in the file nor the one with the earliest shared
  // day, since 600000 is both; 300750 comes before it in code order.
  EXPECT_EQ(notes[0],
            "sector 301: 2 stocks are listed by overlapping records (the first 300750, from "
            "20120101 to 20120105): the plug-in counts such a stock once per record on the days "
            "both cover, in every output");
}

TEST(HisboardCsv, StripExchange) {
  // A marker in front is dropped only when digits alone follow, so SH60A000 stays whole. A code
  // that is nothing but a marker, such as .SH or sh., is kept, since nothing would be left of it.
  // An ending must match a marker in full, so 600000.SHXYZ stays too.
  const std::pair<const char*, const char*> cases[] = {
      {"600000.SH", "600000"}, {"000001.sz", "000001"}, {"430047.BJ", "430047"},
      {"SH600000", "600000"},  {"sz000001", "000001"},  {"600000", "600000"},
      {"ABC", "ABC"},          {"S600000", "S600000"},  {"SH60A000", "SH60A000"},
      {"1.5", "1.5"},          {".SH", ".SH"},          {"600000.SHXYZ", "600000.SHXYZ"},
      {"sh.600000", "600000"}, {"SZ.000001", "000001"}, {"sh.", "sh."},
      {"000001.XSHE", "000001"},
  };
  for (const auto& [code, stripped] : cases) EXPECT_EQ(StripExchange(code), stripped) << code;
}

// Builds a record without the checks of the CSV reader, so tests can use codes, dates and sector
// numbers that the reader would refuse.
MembershipRecord Record(std::uint32_t sector, const std::string& code, std::uint32_t first,
                        std::uint32_t last) {
  MembershipRecord r;
  // The zero fill supplies the NULs after a shorter code, since the copy below brings none.
  std::memset(&r, 0, sizeof r);
  r.sectorNumber = sector;
  // At most the 12 bytes of the field are copied. A code of 12 bytes fills it and leaves no NUL, a
  // form the dump test relies on.
  std::memcpy(r.stockCode, code.data(), code.size() < 12 ? code.size() : 12);
  r.firstDate = first;
  r.lastDate = last;
  return r;
}

TEST(HisboardFile, EncodesTheFileLayout) {
  // Sector 0x80000000 is 2147483648, which would turn negative if the number were handled as
  // signed anywhere on the way. The two records of sector 1 stand apart and out of code order, so
  // the file must keep the given order and the model must do the grouping and sorting.
  const std::vector<MembershipRecord> records = {Record(1, "600000", 20100104, 20121231),
                                                 Record(0x80000000u, "ABCDEFGHIJK", 1, 99991231),
                                                 Record(1, "000001", 20090105, 20121231)};
  const std::vector<MemberRow> rows = {{1, "600000", 20100104, 20121231},
                                       {0x80000000u, "ABCDEFGHIJK", 1, 99991231},
                                       {1, "000001", 20090105, 20121231}};
  const std::string bytes = EncodeHistoryFile(records);
  // The test builder writes reserved bytes of its own; compare around them.
  const std::string expected = testing::HistoryFileBytes({}, rows);
  // This has to stop the test on a mismatch: with fewer than 28 bytes, the substr calls below
  // could throw.
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_EQ(bytes.substr(0, 12), expected.substr(0, 12));
  // The header is 28 bytes long: 12 for the magic and the two counts, then 16 reserved bytes that
  // the encoder must write as zeros.
  EXPECT_EQ(bytes.substr(12, 16), std::string(16, '\0'));
  EXPECT_EQ(bytes.substr(28), expected.substr(28));

  // The plug-in's model reads it back, sorted.
  testing::TempDir dir;
  dir.WriteFile("HisBoard.dat", bytes);
  CSectorHistory history;
  ASSERT_TRUE(history.LoadHistory(dir.Path("HisBoard.dat")));
  EXPECT_EQ(testing::ModelText(history),
            "records:\n"
            "1: 1/000001/20090105-20121231 1/600000/20100104-20121231\n"
            "2147483648: 2147483648/ABCDEFGHIJK/1-99991231");
  // Sectors are counted by the numbers found in the memberships, so there are two although the
  // file holds no sector records.
  const ModelCounts counts = CountModel(history);
  EXPECT_EQ(counts.sectorRecords, 0u);
  EXPECT_EQ(counts.sectors, 2u);
  EXPECT_EQ(counts.members, 3u);
}

TEST(HisboardFile, DescribesWhyAFileDoesNotLoad) {
  const MemberRow a{1, "600000", 20100104, 20121231};
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The sizes follow from 68 bytes per sector record and 24 per membership, so three sectors need
  // 204 bytes and two give 136. The wrapping case has 2^30 + 1 sectors: in 32 bits the product
  // with 68 wraps to exactly 68, the size of the one record present, so only a 64-bit product
  // shows the shortage. The short header ends after its counts, without the reserved bytes, and is
  // still reported by its missing member.
  const Case cases[] = {
      {"three bytes", "623", "bad magic: the file does not begin with the characters \"6230\""},
      {"magic reversed", "0326" + HeaderBytes(0, 0).substr(4),
       "bad magic: the file does not begin with the characters \"6230\""},
      {"two of three sector records", HeaderBytes(3, 0) + SectorRecordBytes(2),
       "short sector records: the header announces 3 (204 bytes), the file holds 136 bytes after "
       "the header"},
      {"sector count wrapping in 32 bits", HeaderBytes((1 << 30) + 1, 0) + SectorRecordBytes(1),
       "short sector records: the header announces 1073741825 (73014444100 bytes), the file "
       "holds 68 bytes after the header"},
      {"nine of ten members",
       HeaderBytes(1, 10) + SectorRecordBytes(1) + MemberRowBytes(std::vector<MemberRow>(9, a)),
       "short membership records: the header announces 10 (240 bytes), the file holds 216 bytes "
       "after the sector records"},
      {"short header announcing a member", "6230" + Le32(0) + Le32(1),
       "short membership records: the header announces 1 (24 bytes), the file holds 0 bytes "
       "after the sector records"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    dir.WriteFile("bad.dat", c.bytes);
    CSectorHistory history;
    // The model must refuse the same file, so that a reason is never given for a file that loads.
    EXPECT_FALSE(history.LoadHistory(dir.Path("bad.dat"))) << c.name;
    EXPECT_EQ(DescribeHistoryFailure(dir.Path("bad.dat")), c.reason) << c.name;
  }
  testing::TempDir dir;
  // Paths that give no readable file have reasons of their own, and a complete file gives an empty
  // string, which callers can take as no failure.
  dir.MakeDir("folder.dat");
  dir.WriteFile("good.dat", testing::HistoryFileBytes({1}, {a}));
  EXPECT_EQ(DescribeHistoryFailure(dir.Path("missing.dat")), "the file is missing");
  EXPECT_EQ(DescribeHistoryFailure(dir.Path("folder.dat")),
            "not a file: a folder stands at that path");
  EXPECT_EQ(DescribeHistoryFailure(dir.Path("good.dat")), "");
}

TEST(HisboardFile, EveryRefusedFileGetsAReason) {
  // The files come from the shared test list together with the result expected from the reader.
  // Any result other than the first two is taken as short membership records, so a new kind of
  // failure in that list needs its own branch below.
  for (const testing::BadHistoryFile& bad : testing::BadHistoryFiles()) {
    testing::TempDir dir;
    dir.WriteFile("bad.dat", bad.bytes);
    const std::string reason = DescribeHistoryFailure(dir.Path("bad.dat"));
    // The reason is the row at which the reader itself stops.
    const char* row = bad.result == HistoryReadResult::kBadMagic ? "bad magic"
                      : bad.result == HistoryReadResult::kShortSectorRecords
                          ? "short sector records"
                          : "short membership records";
    // rfind with position 0 can match only at the start, so this asks whether the reason begins
    // with the expected words; the counts after them are left to the test above.
    EXPECT_EQ(reason.rfind(row, 0), 0u) << bad.name << ": " << reason;
  }
}

TEST(HisboardDump, RowsAreUtf8Csv) {
  struct Case {
    MembershipRecord record;
    std::string line;
  };
  // The byte 0xB9 leads a GBK pair, but 0x30 cannot be its second byte, so only 0xB9 is escaped;
  // the 0 stays as text and decoding resumes at the pair for 山. A backslash is always escaped, or
  // a code holding the four characters \x41 would come back as the letter A. Inner spaces are
  // kept, and a comma puts the cell in quotes. Dates are printed as numbers without a check, so 1
  // and 2 pass.
  const Case cases[] = {
      {Record(471, "600000", 20100104, 20121231), "471,600000,20100104,20121231\n"},
      {Record(4294967295u, "平安", 1, 2), u8"4294967295,平安,1,2\n"},
      {Record(5, "A,B", 1, 2), "5,\"A,B\",1,2\n"},
      {Record(6, "ABCDEFGHIJKL", 1, 2), "6,ABCDEFGHIJKL,1,2\n"},  // 12 bytes, no NUL
      // Bytes that are not text: escaped, and a backslash too, so that the
      // escapes read back unambiguously.
      {Record(7, "A\x01\x7F\\B", 1, 2), "7,A\\x01\\x7F\\x5CB,1,2\n"},
      {Record(8, "\xFF\x80\x81", 1, 2), "8,\\xFF\\x80\\x81,1,2\n"},  // no GBK character
      {Record(9, "\xB9\x30\xC9\xBD", 1, 2), u8"9,\\xB90山,1,2\n"},       // lead byte, no trail
      {Record(10, "a\nb", 1, 2), "10,a\\x0Ab,1,2\n"},
      {Record(11, " a b ", 1, 2), "11,\\x20a b\\x20,1,2\n"},  // the reader trims cells
  };
  for (const Case& c : cases) {
    std::string csv;
    AppendDumpRow(c.record, csv);
    EXPECT_EQ(csv, c.line);
  }
}

TEST(HisboardDump, DumpThenBuildGivesTheSameRecords) {
  // Every byte but NUL in every position of a code, then read back.
  std::vector<MembershipRecord> records;
  for (int b = 1; b < 256; ++b) {
    // The byte stands once before a 0 and once at the end, so a GBK lead byte never finds a second
    // byte and has to survive as an escape. The casts are required, since a braced list does not
    // narrow an int variable to char.
    const char code[] = {'6', static_cast<char>(b), '0', static_cast<char>(b), '\0'};
    records.push_back(Record(static_cast<std::uint32_t>(b), code, 20100101, 20101231));
    // The byte alone is the hardest cell to keep: a single space would be trimmed to an empty
    // code, and a quote, comma or line break would upset the row, were they not quoted or escaped.
    const char lone[] = {static_cast<char>(b), '\0'};
    // The sector numbers run from 1 to 255 and from 1001 to 1255, so no two codes clash. They must
    // stay at or below 9999, since the reader takes the last four characters: 10001 would come
    // back as 1.
    records.push_back(Record(static_cast<std::uint32_t>(b + 1000), lone, 20110101, 99991231));
  }
  // AppendDumpRow writes rows only, so the header that tells the reader the dialect is added here.
  std::string csv = "sector,code,first,last\n";
  for (const MembershipRecord& r : records) AppendDumpRow(r, csv);
  MembershipCsv back;
  ReadMembershipCsv(csv, {}, back, nullptr);
  EXPECT_EQ(ProblemsText(back.problems), "");
  EXPECT_EQ(RecordsText(back.records), RecordsText(records));
}

}  // namespace
}  // namespace qm::refhost
