// "qmhost hisboard dump | query | build": the sector history file through
// the plug-in's own reader and model (CSectorHistory from the portable
// core), which no interface of the plug-in exposes.
#include <algorithm>
#include <string>
#include <vector>

#include "history/sector_history.h"
#include "interface/market_data.h"
#include "platform/file.h"
#include "platform/gbk.h"
#include "plugin/plugin_core.h"
#include "refhost/cli/args.h"
#include "refhost/cli/command_support.h"
#include "refhost/cli/commands.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/dates.h"
#include "refhost/data/hisboard_tool.h"
#include "refhost/data/host_files.h"
#include "refhost/data/text_file.h"

namespace qm::refhost {
namespace {

// Prints, queries and builds the sector history file from the command line. RunHisboard picks a
// subcommand and hands it the remaining words; each subcommand parses its own options, answers
// --help before it counts its file arguments, and returns the exit code. Dump and Query load the
// file into a local CSectorHistory through LoadOrExplain and print from that model. Build goes the
// other way, from CSV text through membership records to encoded bytes, and makes its checks
// before the first change on disk. Results go to console.out(), while summaries and reasons go
// through Note and Error, so that output can be piped.
constexpr const char kHisboardHelp[] =
    "usage: qmhost hisboard dump FILE\n"
    "       qmhost hisboard query FILE --sector CODE --date DATE\n"
    "       qmhost hisboard build CSV OUT [--sector CODE] [--keep-suffix]\n"
    "\n"
    "Tools for the sector history file HisBoard.dat. They use the plug-in's own\n"
    "reader and model, linked from its portable core, not Quillmark.dll.\n"
    "Run 'qmhost hisboard COMMAND --help' for one command.\n";

constexpr const char kDumpHelp[] =
    "usage: qmhost hisboard dump FILE\n"
    "\n"
    "Loads FILE, a HisBoard.dat, with the plug-in's LoadHistory and prints every\n"
    "member of every sector as the model holds them: CSV on standard output with\n"
    "the header sector,code,first,last, sectors in ascending number, each sector's\n"
    "members in the model's order (stock code without regard to case). A summary\n"
    "(sector records, sectors, members) goes to standard error.\n"
    "\n"
    "Exit codes: 0 loaded; 1 FILE does not load (missing, not a file, unreadable, bad magic,\n"
    "short sector records, short membership records); 2 a bad command line.\n"
    "\n"
    "This command links the plug-in's portable core instead of loading the DLL:\n"
    "no interface of the plug-in exposes its sector history.\n";

constexpr const char kQueryHelp[] =
    "usage: qmhost hisboard query FILE --sector CODE --date DATE\n"
    "\n"
    "Loads FILE with the plug-in's LoadHistory and prints, one per line, the codes\n"
    "that GetConstituents returns for the sector security CODE on DATE: the members\n"
    "whose interval holds DATE (both ends included), in the model's order, a stock\n"
    "once per interval. The sector number is read from the last four characters of\n"
    "CODE, as the plug-in reads it (880471 and 471 both mean sector 471), once an\n"
    "exchange or index marker is dropped as sectors.csv and hisboard build drop it\n"
    "(801050.SI means sector 1050). A code whose last four characters hold no\n"
    "number asks sector 0, which has no members; the command says so.\n"
    "DATE is yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0.\n"
    "\n"
    "Exit codes: 0 done (an empty list included); 1 FILE does not load; 2 a bad\n"
    "command line.\n"
    "\n"
    "This command links the plug-in's portable core instead of loading the DLL.\n";

constexpr const char kBuildHelp[] =
    "usage: qmhost hisboard build CSV OUT [--sector CODE] [--keep-suffix]\n"
    "\n"
    "Writes the HisBoard.dat OUT from the membership rows of CSV (UTF-8, a byte\n"
    "order mark allowed), making OUT's folders when they are missing. The layout\n"
    "is told from the first line:\n"
    "  sector,code,first,last                 our own (the dump's output), a header\n"
    "  index_code,con_code,in_date,out_date   an index-membership export; an empty\n"
    "                                         out_date means the membership still\n"
    "                                         lasts (written as 99991231)\n"
    "  symbol<TAB>start<TAB>end               an instrument list, header optional;\n"
    "                                         the sector is --sector CODE\n"
    "Columns of headed files are found by name, in any order; others are ignored.\n"
    "Sectors are named by their codes as you write them elsewhere: 880301,\n"
    "801050.SI, or the number itself, 301. The plug-in asks for a sector's members\n"
    "by the number in the last four characters of its code (880301: 301;\n"
    "801050.SI, its marker dropped as sectors.csv drops it: 1050), so that number\n"
    "is what the file holds. Two codes that give the same number (000300.SH and\n"
    "880300: 300) are refused, naming both, and so is a code whose last four\n"
    "characters hold no number or a negative one, which no query can reach.\n"
    "Dates are yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0; an empty last date\n"
    "is written as 99991231.\n"
    "The stock codes of exports and instrument lists lose their exchange marker\n"
    "(600000.SH and SH600000 become 600000) unless --keep-suffix is given.\n"
    "\n"
    "A bad row (a date that does not parse, a first date after the last, a code\n"
    "longer than 11 bytes, an empty code, a sector code as above) is reported with\n"
    "its line number, and nothing is written. OUT is replaced atomically: the bytes\n"
    "go to a temporary file beside it, which then takes its place. The file holds\n"
    "no sector records (the plug-in reads none of their contents) and the rows in\n"
    "the order of CSV; the plug-in sorts them when it loads the file.\n"
    "OUT may be a data root's ANALYSE\\Data\\HisBoard\\HisBoard.dat, but no other file\n"
    "that a load of a root above it reads (its sectors.csv, units.csv, calendar.csv,\n"
    "anything in its quotes folder, PJGJParams.dat), nor CSV itself.\n"
    "\n"
    "Exit codes: 0 written; 1 OUT or its folders cannot be written; 2 a bad command\n"
    "line, a bad CSV or an OUT that is an input (nothing written).\n";

// Caps the bad rows that Build prints one by one; the rest are only counted. With 23 problems, 20
// are printed and then "... and 3 more bad rows".
constexpr std::size_t kMaxProblemsShown = 20;
// 65536 bytes. Dump tests this after it appends a row, so a chunk can run past it by part of one
// row.
constexpr std::size_t kFlushBytes = 1 << 16;

// The sector security of a query: a code, as the host's SecurityRef gives it.
class CodeSecurity final : public SecurityRef {
 public:
  // Takes its own copy of the code, so the object does not depend on the string it was built from.
  explicit CodeSecurity(std::string code) : code_(std::move(code)) {}
  // The pointer leads into code_, so it holds only while this object lives. Nothing changes code_
  // after construction, so repeated calls give the same text.
  const char* QM_CALL GetCode() override { return code_.c_str(); }

 private:
  std::string code_;
};

// Loads `path` into `history`; on failure prints the reason and returns false.
bool LoadOrExplain(Console& console, const std::string& path, CSectorHistory& history) {
  // LoadHistory is used here as a plain yes or no, so the reason for a failure is worked out
  // afterwards from the path alone. Callers turn false into kExitFailure and print nothing more.
  if (history.LoadHistory(path)) return true;
  console.Error(console.ShowPath(path) + ": " + DescribeHistoryFailure(path));
  return false;
}

// Walks the loaded model sector by sector, collects the rows in a string and writes it out in
// chunks. `begin` is the index of the first word after "dump".
int Dump(const std::vector<std::string>& args, std::size_t begin, Console& console) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, {}, parsed, error))
    return UsageError(console, "hisboard dump", error);
  if (parsed.help) {
    console.out() << kDumpHelp;
    return kExitOk;
  }
  // Tested after the help branch, so that "dump --help" works with no FILE.
  if (parsed.positional.size() != 1)
    return UsageError(console, "hisboard dump", "expected one FILE");
  const std::string& path = parsed.positional[0];

  CSectorHistory history;
  // Comes before any CSV text is printed, so a file that does not load leaves no header on
  // standard output.
  if (!LoadOrExplain(console, path, history)) return kExitFailure;

  // The header starts the same buffer as the rows, so it is printed once, ahead of the first
  // chunk, and also when the history has no members.
  std::string csv = "sector,code,first,last\n";
  for (const std::uint32_t number : history.SectorNumbers()) {
    const CSectorMembers* sector = history.FindSector(number);
    // FindSector answers with a pointer that may be null; such a number adds no rows.
    if (sector == nullptr) continue;
    for (const MembershipRecord& record : sector->members()) {
      AppendDumpRow(record, csv);
      if (csv.size() >= kFlushBytes) {
        console.out() << csv;
        csv.clear();
      }
    }
  }
  // Writes what is left since the last full chunk, which for a short history is the whole CSV.
  console.out() << csv;
  // Flushed before the summary is noted, so that the rows come first where both streams reach the
  // same terminal.
  console.out().flush();
  // Counted from the model, not from the rows printed above.
  const ModelCounts counts = CountModel(history);
  console.Note(console.ShowPath(path) + ": " + CountOf(counts.sectorRecords, "sector record") +
               ", " + CountOf(counts.sectors, "sector") + ", " + CountOf(counts.members, "member"));
  return kExitOk;
}

// Asks the model for one sector on one date. The command line, the date included, is checked in
// full before FILE is opened, so a bad date gives the usage error even when FILE is missing.
int Query(const std::vector<std::string>& args, std::size_t begin, Console& console) {
  ParsedArgs parsed;
  std::string error;
  // The flag beside each name says whether the option takes a value; both do here, while Build's
  // keep-suffix does not.
  if (!ParseArgs(args, begin, {{"sector", true}, {"date", true}}, parsed, error))
    return UsageError(console, "hisboard query", error);
  if (parsed.help) {
    console.out() << kQueryHelp;
    return kExitOk;
  }
  if (parsed.positional.size() != 1)
    return UsageError(console, "hisboard query", "expected one FILE");
  // An option given with an empty value is refused like a missing one.
  if (!parsed.Has("sector") || parsed.Value("sector").empty())
    return UsageError(console, "hisboard query", "--sector CODE is required");
  // Tests presence only; an empty date is left for ParseDate to judge.
  if (!parsed.Has("date")) return UsageError(console, "hisboard query", "--date DATE is required");
  std::uint32_t date = 0;
  if (!ParseDate(parsed.Value("date"), date))
    return UsageError(
        console, "hisboard query",
        "--date '" + parsed.Value("date") + "' "
            "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)");
  const std::string& path = parsed.positional[0];

  CSectorHistory history;
  if (!LoadOrExplain(console, path, history)) return kExitFailure;

  // The code as sectors.csv serves it: an exchange or index marker
  // ("801050.SI") is dropped before the last four characters are read.
  CodeSecurity security(SectorCode(parsed.Value("sector")));
  std::vector<std::string> codes;
  // The model gets a pointer to the local `security`, which lives to the end of this function. An
  // empty `codes` is a normal answer and still ends in kExitOk.
  history.GetConstituents(&security, date, codes);
  std::string text;
  // Codes as the dump writes them: a byte that is not text as \xHH.
  for (const std::string& code : codes) text += gbk::ToShownUtf8(code, true) + "\n";
  console.out() << text;
  console.out().flush();

  // Read again from the same code the model was asked with, so the note names the sector for that
  // code. For 880471 the last four characters are 0471, which gives 471.
  const std::uint32_t number = SectorNumberOfCode(security.GetCode());
  std::string note = "sector " + std::to_string(number) + " on " + std::to_string(date) + ": " +
                     CountOf(codes.size(), "member");
  // Explains an empty list where the cause is the sector itself. When the sector exists but has no
  // member on that date, neither branch applies and the note shows just the count of 0.
  if (number == 0)
    note += " (the last four characters of '" + GbkExcerpt(security.GetCode()) +
            "' hold no number, so the plug-in asks sector 0, which never has members)";
  else if (history.FindSector(number) == nullptr)
    note += " (" + console.ShowPath(path) + " holds no sector " + std::to_string(number) + ")";
  console.Note(note);
  return kExitOk;
}

// Checks the options, then OUT, then the CSV's contents, and only then touches the disk. Each
// refusal before MakeDirectories returns kExitBadInput, or the result of UsageError; failures to
// write OUT return kExitFailure.
int Build(const std::vector<std::string>& args, std::size_t begin, Console& console) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, {{"sector", true}, {"keep-suffix", false}}, parsed, error))
    return UsageError(console, "hisboard build", error);
  if (parsed.help) {
    console.out() << kBuildHelp;
    return kExitOk;
  }
  if (parsed.positional.size() != 2)
    return UsageError(console, "hisboard build", "expected CSV and OUT");
  MembershipCsvOptions options;
  options.keepSuffix = parsed.Has("keep-suffix");
  // The code is turned into its number here, so a code that gives none is reported as a usage
  // error before any file is read. haveSector tells the CSV reader that options.sector was really
  // given.
  if (parsed.Has("sector")) {
    options.haveSector = true;
    std::string problem;
    if (!SectorNumberForCode(parsed.Value("sector"), options.sector, problem))
      return UsageError(console, "hisboard build", "--sector: " + problem);
  }
  const std::string& csvPath = parsed.positional[0];
  const std::string& outPath = parsed.positional[1];
  {
    // OUT replaces its entry: the CSV's own entry, or the CSV by another name, would be lost.
    std::string csvFolder, csvName, outFolder, outName;
    SplitPath(csvPath, csvFolder, csvName);
    SplitPath(outPath, outFolder, outName);
    // The name of OUT is judged on its own first, before it is compared with the CSV or with a
    // root's files.
    if (const std::string why = FileNameProblem(outName); !why.empty()) {
      console.Error("hisboard build: OUT " + console.ShowPath(outPath) + ": the name '" +
                    GbkExcerpt(outName) + "' " + why + ": nothing written");
      return kExitBadInput;
    }
    // The first test catches one file reached by two paths. The second catches names in one folder
    // that differ only in case: with members.csv as CSV, MEMBERS.CSV beside it is refused as OUT,
    // whether or not the file system tells them apart.
    if (SameItem(csvPath, outPath) ||
        (SameItem(csvFolder, outFolder) && gbk::CompareNoCase(csvName, outName) == 0)) {
      console.Error("hisboard build: OUT " + console.ShowPath(outPath) + " is the input CSV " +
                    console.ShowPath(csvPath) + ": nothing written; give another OUT");
      return kExitBadInput;
    }
    // A root's HisBoard.dat is what OUT is for; any other input of a root is not.
    if (RefuseOutputOverAnyRoot(console, "hisboard build", "OUT", outPath, false, kHistoryFile))
      return kExitBadInput;
  }

  std::string text;
  // An unreadable CSV counts as bad input here, unlike an unreadable FILE in Dump and Query, which
  // returns kExitFailure.
  if (!ReadWholeFile(csvPath, text)) {
    console.Error(console.ShowPath(csvPath) + ": cannot read the file (missing or unreadable)");
    return kExitBadInput;
  }
  MembershipCsv rows;
  {
    // The inner block ends the life of `progress` before the warnings and problems below are
    // printed.
    Progress progress(console, "reading " + console.ShowPath(csvPath), text.size());
    ReadMembershipCsv(text, options, rows, &progress);
  }
  const std::string shown = console.ShowPath(csvPath);
  // Warnings do not stop the build, and they are shown even when bad rows do stop it.
  for (const std::string& warning : rows.warnings)
    console.Note("warning: " + shown + ": " + warning);
  // Overlaps are noted only when there is no bad row, the one case in which the records can go on
  // to be written. They are notes, not refusals.
  if (rows.problems.empty())
    for (const std::string& note : OverlapNotes(rows.records)) console.Note(shown + ": " + note);
  // One bad row is enough to stop the whole build; the good rows are not written without it.
  if (!rows.problems.empty()) {
    for (std::size_t i = 0; i < rows.problems.size() && i < kMaxProblemsShown; ++i) {
      const CsvProblem& p = rows.problems[i];
      // A problem with no line number of its own has p.line at 0 and is shown with the file name
      // alone: "members.csv: ..." instead of "members.csv:7: ...".
      console.Error(shown + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": " +
                    p.message);
    }
    if (rows.problems.size() > kMaxProblemsShown)
      console.Error("... and " + std::to_string(rows.problems.size() - kMaxProblemsShown) +
                    " more bad rows");
    console.Error("nothing written to " + console.ShowPath(outPath));
    return kExitBadInput;
  }
  // 2147483647, the largest signed 32-bit number, is the most records accepted.
  if (rows.records.size() > 0x7FFFFFFF) {
    console.Error(shown + ": too many rows for one file");
    return kExitBadInput;
  }
  // The whole file is encoded in memory first, so the disk is still untouched at this point.
  const std::string bytes = EncodeHistoryFile(rows.records);
  std::string reason, outFolder, outName;
  SplitPath(outPath, outFolder, outName);
  // The folders must exist before the replacement, because its temporary file is made beside OUT.
  // Folders made here stay if the replacement then fails.
  if (!MakeDirectories(outFolder, &reason)) {
    console.Error(console.ShowPath(outPath) + ": cannot be written: " +
                  WriteFailureReason(outFolder, reason, &console, true));
    return kExitFailure;
  }
  if (!ReplaceFileAtomically(outPath, bytes.data(), bytes.size(), &reason)) {
    console.Error(CannotBeWritten(console, outPath, reason));
    return kExitFailure;
  }
  // Counts the distinct sectors for the summary on a separate list, so rows.records keeps the
  // order of the CSV.
  std::vector<std::uint32_t> sectors;
  for (const MembershipRecord& r : rows.records) sectors.push_back(r.sectorNumber);
  // std::unique drops only equal neighbours, so the sort has to come first: 301, 1050, 301 becomes
  // 301, 301, 1050 and then two sectors.
  std::sort(sectors.begin(), sectors.end());
  sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
  console.Note("wrote " + console.ShowPath(outPath) + ": " +
               CountOf(rows.records.size(), "membership record") + " of " +
               CountOf(sectors.size(), "sector") + " (from " + DialectName(rows.dialect) + ")");
  return kExitOk;
}

}  // namespace

// `begin` is the index of the word after "hisboard"; each subcommand gets begin + 1, the start of
// its own arguments. Names are matched exactly, so "Dump" is an unknown command.
int RunHisboard(const std::vector<std::string>& args, std::size_t begin, Console& console) {
  // With no subcommand the help goes to the error stream with kExitBadInput; when it is asked for,
  // the same text goes to standard output with kExitOk.
  if (begin >= args.size()) {
    console.err() << kHisboardHelp;
    return kExitBadInput;
  }
  if (args[begin] == "--help" || args[begin] == "-h") {
    console.out() << kHisboardHelp;
    return kExitOk;
  }
  const std::string& command = args[begin];
  if (command == "dump") return Dump(args, begin + 1, console);
  if (command == "query") return Query(args, begin + 1, console);
  if (command == "build") return Build(args, begin + 1, console);
  return UsageError(console, "hisboard", "unknown command '" + command + "'");
}

}  // namespace qm::refhost
