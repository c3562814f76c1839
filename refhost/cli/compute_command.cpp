// "qmhost compute": the values of the plug-in's indicator groups for a
// sector, computed as the host computes a chart's indicators.
//
// The plug-in is loaded as the host loads it (plugin_session.h). For each
// chosen group the host asks, by name, for the output id of every
// indicator the group lists (GetIndicatorId, with the parameter value for
// the price statistics group), takes the group's computing set for the
// same parameters (GetIndicatorSet) and has it fill one output buffer per
// id in a CalcContext of the sector (Compute). The header of each column is
// the output's own name (GetOutputName), the one a chart would show.
//
// With --all-sectors every sector of sectors.csv goes to its own file, or
// with --format long all of them to one file, a row per day and output.
// Sectors are shared out among worker threads, each computing whole
// sectors in contexts of its own, as a host drawing several charts at once
// would; the plug-in's computing operations may be called from any thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "interface/indicator_interfaces.h"
#include "platform/gbk.h"
#include "refhost/cli/command_support.h"
#include "refhost/cli/commands.h"
#include "refhost/cli/sector_setup.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/first_failure.h"
#include "refhost/data/host_files.h"
#include "refhost/data/number_text.h"
#include "refhost/session/host_objects.h"
#include "refhost/session/host_session.h"

namespace qm::refhost {
namespace {

constexpr const char kComputeHelp[] =
    "usage: qmhost compute --root DIR --sector CODE [--group basic|pricestat|all]\n"
    "                      [--param P] [--from D] [--to D] [--out FILE] [--strict]\n"
    "                      [--format wide|long] [--bom | --no-bom]\n"
    "       qmhost compute [--root DIR] --all-sectors --out FOLDER [--threads N] ...\n"
    "       qmhost compute [--root DIR] --all-sectors --format long --out FILE ...\n"
    "\n"
    "Loads the data root DIR,\n"
    "loads the plug-in as the host does (LoadLibrary, DllGetPluginObject(1, 1),\n"
    "Initialize, OnStage for each stage) and has its indicator groups compute\n"
    "the sector CODE of sectors.csv: for every indicator a group lists, the host\n"
    "asks the group for its output id by name (GetIndicatorId), takes the group's\n"
    "set (GetIndicatorSet) and calls Compute with a CalcContext over the sector's\n"
    "trading days.\n"
    "\n"
    "CSV: a date column (yyyymmdd), then one column per output headed by the\n"
    "output's name (GetOutputName) in UTF-8, one row per bar; values are the\n"
    "32-bit floats the plug-in stored, each in the fewest digits that read back\n"
    "as the same float (28.35, not 28.3500004). With --format long: the header\n"
    "date,sector,output,value and one row per sector, day and output (sectors,\n"
    "then days, then outputs in column order), the date as in the wide layout.\n"
    "Files begin with a UTF-8 byte-order mark, so that a spreadsheet shows the\n"
    "Chinese headers without an import dialog (pandas reads them unchanged);\n"
    "standard output has none.\n"
    "\n"
    "  --group G        basic: 板块基本指标 (11 outputs); pricestat: 日期成分股股价\n"
    "                   (2 outputs); all (default): both, basic first\n"
    "  --param P        the parameter value of the price statistics group (default\n"
    "                   5). P only names the outputs, as in 股价中位数(5): the\n"
    "                   values are the same for every P. A negative P is refused\n"
    "  --from D, --to D the sector's first and last calendar day (yyyymmdd or\n"
    "                   yyyy-mm-dd)\n"
    "  --out FILE       write the CSV to FILE instead of standard output\n"
    "  --all-sectors    compute every sector of sectors.csv into FOLDER/CODE.csv\n"
    "                   (--out names the folder, made when missing), with progress;\n"
    "                   with --format long, into the one file --out names\n"
    "  --format F       wide (default): a column per output; long: a row per output\n"
    "  --bom            begin standard output too with the byte-order mark\n"
    "  --no-bom         write files without it\n"
    "  --threads N      load the quote files and compute the sectors on N threads\n"
    "                   (1 to 64; default: loading on the machine's cores, at most\n"
    "                   8, and computing on 1)\n"
    "  --dll PATH       the plug-in library (default: Quillmark.dll beside qmhost)\n"
    "  --no-flow-outputs  the OutputTable knows none of the money-flow outputs\n"
    "  --raw-units      keep every quote file's numbers as written (no conversion\n"
    "                   of lots, thousands of CNY or 10,000 shares)\n"
    "  --strict         make every report below fatal: exit 3, writing nothing (no\n"
    "                   file, no folder, nothing on standard output). The reports\n"
    "                   made before computing stop the command there; outputs\n"
    "                   that are not finite stop it once every sector is\n"
    "                   computed (--all-sectors computes every sector once to\n"
    "                   check, and again to write)\n"
    "  --timings        say how long loading the root, starting the plug-in with\n"
    "                   the reports, and computing and writing took; and computing,\n"
    "                   formatting and writing as thread time, summed over threads\n"
    "\n"
    "Reports on standard error, before computing: each column that the quote\n"
    "files of the computed sectors' members lack, of those the chosen groups\n"
    "read (the price statistics read the close alone), with those members and\n"
    "what reads 0 for them; the cells of those columns left empty, which read\n"
    "0, with the members and their bars; the quote files left out because their\n"
    "numbers disagree with their units; a code whose last four characters hold no\n"
    "number (sector 0, no members); for each sector computed, how many member\n"
    "codes HisBoard.dat lists over the computed days and which of them the quote\n"
    "source does not know, and what each chosen group does with them (板块基本指标\n"
    "leaves them out, 日期成分股股价 counts each as price 0); a HisBoard.dat that\n"
    "is missing or does not load. After computing: each output holding values\n"
    "that are not finite (inf or nan, as from a float share capital of 0), with\n"
    "the sector, how many bars and the first date; without --strict a warning,\n"
    "and the values are written as they are.\n"
    "\n"
    "Exit codes: 0 done; 1 the plug-in cannot be loaded or started, refuses a\n"
    "request, or an output file cannot be written (the message says why); 2 a\n"
    "bad command line, a malformed data root or an unknown sector; 3 with\n"
    "--strict, a report above or an output that is not finite: nothing written.\n";

constexpr int kMaxThreads = 64;

// A group the command can ask for, by its option word and its filed name.
struct GroupChoice {
  const char* word;
  const char* name;      // GBK, as GetGroupName gives it
  bool takesParam;       // asked with the one parameter value
  std::uint32_t result;  // what the reports know of it (root_reports.h)
};
constexpr GroupChoice kGroupChoices[] = {
    {"basic", kBasicGroupName, false, kBasicResults},
    {"pricestat", kPriceStatGroupName, true, kPriceStatResults},
};

// One column of the output: an output id and the set that computes it.
struct Column {
  IndicatorSet* set;
  int id;
  std::string name;    // GBK, as GetOutputName gives it
  std::string header;  // UTF-8, quoted for CSV
};

// What the command was asked to do.
struct ComputeRequest {
  std::vector<const GroupChoice*> groups;
  float param = kDefaultPriceStatParam;
  std::string sector;  // empty with --all-sectors
  std::string out;     // file, or folder with --all-sectors; empty: stdout
  bool allSectors = false;
  bool longFormat = false;  // --format long: date,sector,output,value
  bool bom = false;  // the byte-order mark first: files unless --no-bom, stdout with --bom
  bool strict = false;      // outputs that are not finite write nothing
  int threads = 1;
  // --all-sectors: the order in which the threads take the root's sectors
  // (indices of sectors.csv), the largest first, so that they end on small
  // ones.
  std::vector<std::size_t> order;
};


// Reads the command's own options into `request`; false with a GBK `error`.
bool ReadRequest(const ParsedArgs& parsed, ComputeRequest& request, std::string& error) {
  if (!parsed.positional.empty()) {
    error = "unexpected '" + parsed.positional[0] + "'";
    return false;
  }
  request.allSectors = parsed.Has("all-sectors");
  request.sector = parsed.Value("sector");
  request.out = parsed.Value("out");
  if (request.allSectors && parsed.Has("sector")) {
    error = "give either --sector or --all-sectors";
    return false;
  }
  if (!request.allSectors && request.sector.empty()) {
    error = "expected --sector CODE (or --all-sectors --out FOLDER)";
    return false;
  }
  const std::string format = parsed.Value("format", "wide");
  if (format != "wide" && format != "long") {
    error = "--format '" + format + "' is not wide or long";
    return false;
  }
  request.longFormat = format == "long";
  if (!ReadBomOption(parsed, !request.out.empty(), request.bom, error)) return false;
  request.strict = parsed.Has("strict");
  if (request.allSectors && request.out.empty()) {
    error = request.longFormat ? "--all-sectors --format long needs --out FILE"
                               : "--all-sectors needs --out FOLDER for the files of the sectors";
    return false;
  }
  if (parsed.Has("threads")) {
    long long n = 0;
    if (!request.allSectors) {
      error = "--threads applies to --all-sectors only";
      return false;
    }
    if (!ParseIntIn(parsed.Value("threads"), 1, kMaxThreads, n)) {
      error = "--threads '" + parsed.Value("threads") + "' is not a number from 1 to " +
              std::to_string(kMaxThreads);
      return false;
    }
    request.threads = static_cast<int>(n);
  }
  const std::string word = parsed.Value("group", "all");
  for (const GroupChoice& choice : kGroupChoices)
    if (word == "all" || word == choice.word) request.groups.push_back(&choice);
  if (request.groups.empty()) {
    error = "--group '" + word + "' is not basic, pricestat or all";
    return false;
  }
  if (parsed.Has("param")) {
    double p = 0;
    if (!ParseDecimalArg(parsed.Value("param"), p) || p < -2147483648.0 || p >= 2147483648.0) {
      error = "--param '" + parsed.Value("param") + "' is not a number of the 32-bit range";
      return false;
    }
    if (std::none_of(request.groups.begin(), request.groups.end(),
                     [](const GroupChoice* g) { return g->takesParam; })) {
      error = "--param applies to the pricestat group only";
      return false;
    }
    if (p < 0) {
      error = "--param '" + parsed.Value("param") +
              "' is negative: P only names the outputs (股价中位数(P)), give 0 or more";
      return false;
    }
    request.param = static_cast<float>(p);
  }
  return true;
}

// Asks the session's plug-in for `choice`'s group, appending one column
// per output. False with a GBK `error` (HostSession::AskGroup).
bool AskGroup(const HostSession& session, const GroupChoice& choice, float param,
              std::vector<Column>& columns, std::string& error) {
  const float params[1] = {param};
  std::vector<OutputColumn> outputs;
  if (!session.AskGroup(choice.name, choice.takesParam ? params : nullptr,
                        choice.takesParam ? 1 : 0, outputs, error))
    return false;
  for (OutputColumn& output : outputs)
    columns.push_back({output.set, output.id, output.name, CsvQuote(gbk::ToUtf8(output.name))});
  return true;
}

using Clock = std::chrono::steady_clock;

// Thread time spent on the sectors' phases, summed over the threads.
struct SectorPhases {
  double compute = 0;  // the plug-in's Compute calls
  double format = 0;   // the CSV text
  double write = 0;    // the files
};

// The header of the long format.
constexpr const char kLongHeader[] = "date,sector,output,value\n";

// What ComputeSector makes of the values: nothing (they are only
// checked), the wide table with its header, or the long format's rows.
enum class SectorText { kNone, kWide, kLong };

// Computes every column for sector `code` in a context of its own, appends
// the outputs that are not finite to `nonFinite` and returns the CSV that
// `text` asks for in `csv`, adding the time of each phase to `phases`.
// False with a GBK `error` when Compute refuses.
bool ComputeSector(ReferenceHost& host, const std::vector<Column>& columns, const std::string& code,
                   SectorText text, std::string& csv, std::vector<NonFiniteOutput>& nonFinite,
                   std::string& error, SectorPhases& phases) {
  const Clock::time_point start = Clock::now();
  std::unique_ptr<RefCalcContext> context = host.NewContext(code);
  std::vector<const std::vector<float>*> buffers;
  for (const Column& column : columns) {
    const int result = column.set->Compute(context.get(), 0, 0, column.id);
    const std::vector<float>* buffer = context->Buffer(column.id);
    if (result != kIndicatorOk || buffer == nullptr) {
      // The host gave a context, its buffer and the sector: a refusal now
      // is a failure inside the plug-in, which answers so when memory runs out.
      error = "sector " + GbkExcerpt(code) + ": Compute of output " +
              std::to_string(column.id) + " returned " + std::to_string(result) +
              (result == kIndicatorRefused
                   ? ", its failure: the plug-in could not compute the output for the context "
                     "the host gave, as when memory runs out (a large HisBoard.dat, many bars)"
                   : "");
      return false;
    }
    buffers.push_back(buffer);
  }
  const std::vector<std::int32_t>& days = context->days();
  for (std::size_t c = 0; c < columns.size(); ++c)
    FindNonFinite(code, columns[c].name, *buffers[c], days, nonFinite);
  const Clock::time_point computed = Clock::now();
  phases.compute += std::chrono::duration<double>(computed - start).count();
  if (text == SectorText::kNone) return true;
  if (text == SectorText::kLong) {
    csv.clear();
    const std::string sector = "," + CsvQuote(gbk::ToUtf8(code)) + ",";
    for (std::size_t bar = 0; bar < days.size(); ++bar) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        csv += std::to_string(days[bar]);
        csv += sector;
        csv += columns[c].header;
        csv += ',';
        AppendShortestFloat(csv, (*buffers[c])[bar]);
        csv += '\n';
      }
    }
    phases.format += SecondsSince(computed);
    return true;
  }
  csv = "date";
  for (const Column& column : columns) csv += "," + column.header;
  csv += '\n';
  for (std::size_t bar = 0; bar < days.size(); ++bar) {
    csv += std::to_string(days[bar]);
    for (const std::vector<float>* buffer : buffers) {
      csv += ',';
      AppendShortestFloat(csv, (*buffer)[bar]);
    }
    csv += '\n';
  }
  phases.format += SecondsSince(computed);
  return true;
}

// The file name of `sector`'s output under --all-sectors; false with
// `problem` set when its code cannot name a file.
bool SectorFileName(const SectorSecurity& sector, std::string& name, std::string& problem) {
  name = sector.code + ".csv";
  problem = FileNameProblem(name);
  return problem.empty();
}

// Writes the long format's one file `request.out`: its header, then each
// sector's rows of `rows` in order (each given back as it is copied).
// kExitOk, or kExitFailure after saying why the file cannot be written.
int WriteLongFile(std::vector<std::string>& rows, const ComputeRequest& request, Console& console,
                  SectorPhases& phases) {
  const Clock::time_point start = Clock::now();
  std::string csv = request.bom ? kUtf8Bom : "";
  csv += kLongHeader;
  for (std::string& sector : rows) {
    csv += sector;
    std::string().swap(sector);
  }
  std::string reason;
  if (!ReplaceWholeFile(request.out, csv, &reason)) {
    console.Error(CannotBeWritten(console, request.out, reason));
    return kExitFailure;
  }
  phases.write += SecondsSince(start);
  return kExitOk;
}

// Names each failed sector of `errors` (index, message) in the root's
// order, then what was and was not written of the `sectors` sectors.
void SayFailedSectors(std::vector<std::pair<std::size_t, std::string>>& errors,
                      std::size_t sectors, const ComputeRequest& request, bool checkOnly,
                      Console& console) {
  std::sort(errors.begin(), errors.end());
  for (const auto& e : errors) console.Error(e.second);
  const std::string failed =
      CountOf(errors.size(), "sector") + " of " + std::to_string(sectors) + " failed";
  if (checkOnly || request.longFormat) {
    console.Error(failed + "; " + console.ShowPath(request.out) + " not written");
    return;
  }
  const std::size_t written = sectors - errors.size();
  console.Error(failed + ", their files not written; " +
                (written == 0 ? std::string("no file was written")
                              : CountOf(written, "file") + " of the other sectors " +
                                    (written == 1 ? "was" : "were") + " written to " +
                                    console.ShowPath(request.out)));
}

// Computes every sector of the root into `folder`/CODE.csv on `threads`
// threads. Each file is replaced whole or not at all; a sector that cannot
// be computed or written is reported, the others are still written. With
// `request.longFormat`, every sector goes in order into the one file
// `request.out` instead, which is written only when every sector was
// computed (and, with --strict, every output is finite). With `checkOnly`,
// nothing is written: the sectors are computed to find the outputs that are
// not finite, which --strict then reports. The exit code, after naming each
// failure: kExitFailure when any sector failed, kExitIncomplete when
// --strict found outputs that are not finite; outputs that are not finite
// without --strict are warned of.
int ComputeAllSectors(ReferenceHost& host, const std::vector<Column>& columns,
                      const ComputeRequest& request, bool checkOnly, Console& console,
                      SectorPhases& phases) {
  const std::string& folder = request.out;
  const int threads = request.threads;
  const std::vector<SectorSecurity>& sectors = host.root().sectors();
  std::atomic<std::size_t> next{0};
  std::mutex mutex;  // guards the progress line, `done`, `errors` and `phases`
  std::size_t done = 0;
  std::vector<std::pair<std::size_t, std::string>> errors;  // sector index, message
  Progress progress(console, checkOnly ? "checking sectors" : "computing sectors", sectors.size(),
                    2);
  std::vector<std::string> rows(request.longFormat ? sectors.size() : 0);  // the long format's
  // Each worker fills the entries of its own sectors only.
  std::vector<std::vector<NonFiniteOutput>> nonFinite(sectors.size());
  const SectorText text = checkOnly            ? SectorText::kNone
                          : request.longFormat ? SectorText::kLong
                                               : SectorText::kWide;

  // Memory running out on a worker ends the run once every worker ended.
  FirstFailure failure;
  const auto work = [&] {
    failure.Run([&] {
      std::string csv, error, name;
      while (!failure.failed()) {
        const std::size_t n = next.fetch_add(1);
        if (n >= request.order.size()) return;
        const std::size_t i = request.order[n];
        const std::string& code = sectors[i].code;
        SectorPhases mine;
        bool ok = ComputeSector(host, columns, code, text, csv, nonFinite[i], error, mine);
        if (ok && text == SectorText::kLong) {
          rows[i] = std::move(csv);
          csv.clear();
        } else if (ok && text == SectorText::kWide) {
          const Clock::time_point start = Clock::now();
          SectorFileName(sectors[i], name, error);
          const std::string path = JoinPath(folder, name);
          std::string reason;
          ok = ReplaceWholeFile(path, request.bom ? kUtf8Bom + csv : csv, &reason);
          if (!ok) error = CannotBeWritten(console, path, reason);
          mine.write = SecondsSince(start);
        }
        std::lock_guard<std::mutex> lock(mutex);
        phases.compute += mine.compute;
        phases.format += mine.format;
        phases.write += mine.write;
        if (!ok) errors.emplace_back(i, error);
        progress.Update(++done);
      }
    });
  };
  const int count =
      std::min<int>(threads, static_cast<int>(std::max<std::size_t>(1, sectors.size())));
  std::vector<std::thread> workers;
  // Nothing may throw on this thread before every worker is joined.
  failure.Run([&] {
    for (int t = 1; t < count; ++t) workers.emplace_back(work);
  });
  work();
  for (std::thread& worker : workers) worker.join();
  failure.Rethrow();
  std::vector<NonFiniteOutput> found;
  for (std::vector<NonFiniteOutput>& sector : nonFinite)
    for (NonFiniteOutput& output : sector) found.push_back(std::move(output));
  if (errors.empty()) {
    // With --strict, outputs that are not finite end the command before
    // anything is written: the sectors' files are written only after a
    // check pass found none, the long format's one file only below.
    if (NonFiniteStops(found, request.strict, console)) return kExitIncomplete;
    if (checkOnly || !request.longFormat) return kExitOk;
    return WriteLongFile(rows, request, console, phases);
  }
  // The files of the other sectors were written, values that are not finite too.
  if (!checkOnly && !request.longFormat) NonFiniteStops(found, false, console);
  SayFailedSectors(errors, sectors.size(), request, checkOnly, console);
  return kExitFailure;
}

// Every sector code that cannot name its output file, each reported with
// its line of sectors.csv; true when there is none. Two codes whose file
// names differ in case alone (ABC0301, abc0301) would write one file on a
// file system that ignores case, as Windows' do: refused too.
bool CheckSectorFileNames(const DataRoot& data, Console& console) {
  std::string name, problem;
  bool ok = true;
  std::map<std::string, const SectorSecurity*> byName;  // the name in lower case
  for (const SectorSecurity& sector : data.sectors()) {
    if (SectorFileName(sector, name, problem)) {
      const auto seen = byName.emplace(LowerAscii(name), &sector);
      if (seen.second) continue;
      problem = "is the file name of sector code '" + GbkExcerpt(seen.first->second->written) +
                "' (line " + std::to_string(seen.first->second->line) +
                ") where file names ignore case: the two would write one file";
    }
    InputError error;
    error.path = data.PathOf("sectors.csv");
    error.line = sector.line;
    error.column = 1;
    error.message = "sector code '" + GbkExcerpt(sector.code) + "': the file name '" +
                    GbkExcerpt(name) + "' " + problem;
    console.Error(error.Format(console.ShowPath(error.path)));
    ok = false;
  }
  if (!ok) console.Error("no file was written");
  return ok;
}

// --all-sectors: every sector of the root into its file under the --out
// folder (with --format long, into the one file --out), on the request's
// threads; the exit code, after the closing note.
int WriteAllSectors(ReferenceHost& host, const std::vector<Column>& columns,
                    const ComputeRequest& request, Console& console, SectorPhases& phases) {
  const Clock::time_point start = Clock::now();
  // With --strict, the files of the sectors are written only once every
  // sector was computed and found finite: a first pass checks them all.
  if (request.strict && !request.longFormat) {
    const int checked = ComputeAllSectors(host, columns, request, true, console, phases);
    if (checked != kExitOk) return checked;
  }
  std::string reason;
  if (!request.longFormat && !MakeDirectories(request.out, &reason)) {
    console.Error(console.ShowPath(request.out) + ": the folder cannot be made: " +
                  WriteFailureReason(request.out, reason, &console, true));
    return kExitFailure;
  }
  const int code = ComputeAllSectors(host, columns, request, false, console, phases);
  if (code != kExitOk) return code;
  console.Note("wrote " + CountOf(host.root().sectors().size(), "sector") + " of " +
               CountOf(host.NewContext(std::string())->days().size(), "bar") + ", " +
               CountOf(columns.size(), "output") + " each, to " + console.ShowPath(request.out) +
               " in " + SecondsText(SecondsSince(start)) + " (" +
               CountOf(static_cast<std::size_t>(request.threads), "thread") + ")");
  return kExitOk;
}

// One sector to --out, or to standard output; the exit code, after the
// closing note.
int WriteOneSector(ReferenceHost& host, const std::vector<Column>& columns,
                   const ComputeRequest& request, Console& console, SectorPhases& phases) {
  std::string csv, error;
  std::vector<NonFiniteOutput> nonFinite;
  if (!ComputeSector(host, columns, request.sector,
                     request.longFormat ? SectorText::kLong : SectorText::kWide, csv, nonFinite,
                     error, phases)) {
    console.Error(error);
    return kExitFailure;
  }
  if (NonFiniteStops(nonFinite, request.strict, console)) return kExitIncomplete;
  const std::size_t rows = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n'));
  if (request.longFormat) csv.insert(0, kLongHeader);
  if (request.bom) csv.insert(0, kUtf8Bom);
  const Clock::time_point start = Clock::now();
  if (request.out.empty()) {
    console.out() << csv;
    console.out().flush();
  } else if (std::string reason; !ReplaceWholeFile(request.out, csv, &reason)) {
    console.Error(CannotBeWritten(console, request.out, reason));
    return kExitFailure;
  }
  phases.write = SecondsSince(start);
  const std::size_t bars =
      request.longFormat ? (columns.empty() ? 0 : rows / columns.size()) : rows - 1;
  console.Note(GbkExcerpt(request.sector) + ": " + CountOf(bars, "bar") + ", " +
               CountOf(columns.size(), "output") +
               (request.out.empty() ? "" : " to " + console.ShowPath(request.out)));
  return kExitOk;
}

// The sectors `request` asks for into `computed` (every sector of the root,
// or the one --sector names, whose code as served then goes into the
// request), after the checks that come before the plug-in starts: that
// the sectors have a trading day, and with --all-sectors that every sector
// names its file. False after saying why not.
bool ChooseSectors(const HostSession& session, ComputeRequest& request, Console& console,
                   std::vector<const SectorSecurity*>& computed) {
  const DataRoot& data = session.data();
  if (request.allSectors) {
    for (const SectorSecurity& s : data.sectors()) computed.push_back(&s);
  } else {
    const SectorSecurity* sector = FindSectorOrSay(data, request.sector, console);
    if (sector == nullptr) return false;
    request.sector = sector->code;
    computed.push_back(sector);
  }
  if (!session.HasTradingDays()) {
    const HostOptions& options = session.host().options();
    console.Error("the sectors have no trading day" +
                  std::string(options.from != 0 || options.to != 0 ? " within --from/--to"
                                                                   : " in the data root"));
    return false;
  }
  // Every output file's name is checked before anything is computed.
  return !request.allSectors || request.longFormat || CheckSectorFileNames(data, console);
}

}  // namespace

int RunCompute(const std::vector<std::string>& args, std::size_t begin, Console& console,
               const HostEnvironment& env) {
  std::vector<OptionSpec> specs = {{"root", true},         {"dll", true},    {"sector", true},
                                   {"group", true},        {"param", true},  {"out", true},
                                   {"all-sectors", false}, {"threads", true},
                                   {"strict", false},      {"timings", false},
                                   {"format", true},       {"bom", false},
                                   {"no-bom", false}};
  specs.insert(specs.end(), std::begin(kHostOptionSpecs), std::end(kHostOptionSpecs));
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, specs, parsed, error)) return UsageError(console, "compute", error);
  if (parsed.help) {
    console.Print(kComputeHelp);
    return kExitOk;
  }
  ComputeRequest request;
  HostOptions options;
  if (!ReadRequest(parsed, request, error) || !ReadHostOptions(parsed, options, error))
    return UsageError(console, "compute", error);

  std::string rootPath;
  if (!ResolveRoot(parsed, console, rootPath)) return kExitBadInput;
  if (!request.out.empty() &&
      RefuseOutputOverRoot(console, "compute", "--out", request.out, rootPath,
                           request.allSectors && !request.longFormat))
    return kExitBadInput;
  const Clock::time_point loadStart = Clock::now();
  SessionOptions setup;
  setup.load = RootOptionsOf(parsed);
  setup.host = options;
  // --threads counts every thread of the run: the loading ones too.
  if (parsed.Has("threads")) setup.load.threads = static_cast<unsigned>(request.threads);
  HostSession session;
  if (!OpenSession(rootPath, setup, console, session)) return kExitBadInput;
  const double loadSeconds = SecondsSince(loadStart);
  const Clock::time_point setupStart = Clock::now();
  std::vector<const SectorSecurity*> computed;
  if (!ChooseSectors(session, request, console, computed)) return kExitBadInput;
  const std::string dll = PluginPath(parsed, env);
  if (!StartPlugin(dll, env, console, session)) return kExitFailure;
  std::vector<Column> columns;
  for (const GroupChoice* choice : request.groups) {
    if (!AskGroup(session, *choice, request.param, columns, error)) {
      console.Error(console.ShowPath(dll) + ": " + error);
      return kExitFailure;
    }
  }

  std::uint32_t results = 0;
  for (const GroupChoice* choice : request.groups) results |= choice->result;
  Reports reports;
  const std::size_t counted = session.ComputeReports(computed, results, reports);
  SayReports(console, reports);
  if (StrictStops(request.strict, counted, console)) return kExitIncomplete;

  ReferenceHost& host = session.host();
  if (request.allSectors) request.order = session.LargestFirst(computed, host.NewContext("")->days());
  const Clock::time_point start = Clock::now();
  SectorPhases phases;
  const int code = request.allSectors
                       ? WriteAllSectors(host, columns, request, console, phases)
                       : WriteOneSector(host, columns, request, console, phases);
  if (code == kExitOk && parsed.Has("timings")) {
    // Each phase on one line, for the benchmarks.
    console.Note("timings: load " + SecondsText(loadSeconds) + ", plug-in start and reports " +
                 SecondsText(std::chrono::duration<double>(start - setupStart).count()) +
                 ", compute and write " + SecondsText(SecondsSince(start)) +
                 "; thread time: compute " + SecondsText(phases.compute) + ", format " +
                 SecondsText(phases.format) + ", write " + SecondsText(phases.write));
  }
  return code;
}

}  // namespace qm::refhost
