// "qmhost info": what the host sees in its data root, and what the plug-in
// files when the host loads it as the real host does.
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "interface/chart_interfaces.h"
#include "interface/indicator_interfaces.h"
#include "platform/file.h"
#include "platform/gbk.h"
#include "refhost/cli/command_support.h"
#include "refhost/cli/commands.h"
#include "refhost/session/root_reports.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/host_files.h"
#include "refhost/session/host_objects.h"
#include "refhost/session/plugin_session.h"
#include "refhost/data/text_file.h"

namespace qm::refhost {
namespace {

// Runs one pass from command line to exit code: check the options, load the data root into a
// session, print what it holds, then start the plug-in in that same session, print what it filed
// and stop it. The session is the shared state: the root's part reads its data, the plug-in's part
// reads its host and plug-in objects. The order matters, because the root is described before the
// plug-in starts, so a plug-in that fails to start still leaves that part printed. What the
// plug-in left behind can be counted only after the stop.
constexpr const char kInfoHelp[] =
    "usage: qmhost info --root DIR [--dll PATH] [--no-flow-outputs] [--from D] [--to D]\n"
    "                   [--measure-load] [--raw-units]\n"
    "\n"
    "Loads the data root DIR and\n"
    "prints what the host serves: the root, the stocks and their bars, the memory\n"
    "that holds them, the calendar and the sectors. Then it loads the plug-in as\n"
    "the host does (LoadLibrary, DllGetPluginObject(1, 1), GetPluginInfo,\n"
    "GetStageList, Initialize, OnStage for each stage) and prints what it filed:\n"
    "categories, indicator groups with their indicators, chart indicators and the\n"
    "registered outputs. Last it shuts the plug-in down as the host does and says\n"
    "whether every series and output was given back.\n"
    "\n"
    "It says how many quote files it read in each dialect and which unit\n"
    "conversions it applied to how many files; on standard error, which columns\n"
    "the quote files lack (and what reads 0 for them) and which sector codes hold\n"
    "no number.\n"
    "\n"
    "  --dll PATH          the plug-in library (default: Quillmark.dll beside qmhost)\n"
    "  --no-flow-outputs   the OutputTable knows none of the money-flow outputs\n"
    "  --from D, --to D    narrow the sectors' calendar (yyyymmdd, yyyy-mm-dd,\n"
    "                      yyyy/mm/dd or yyyymmdd.0)\n"
    "  --raw-units         keep every quote file's numbers as written\n"
    "  --measure-load      also time reading the root's CSV bytes alone (after one\n"
    "                      warming pass) and compare the load with it\n"
    "\n"
    "Exit codes: 0 done; 1 the plug-in cannot be loaded or started; 2 a bad command\n"
    "line or a malformed data root (the file, line and column are named).\n";

// The column where the text starts. "data root" has 9 characters and gets 5 spaces; an empty label
// gives 14 spaces, which makes the line a continuation of the one above.
constexpr int kLabelWidth = 14;

// One line "label        text" with the GBK text.
void Line(Console& console, const std::string& label, const std::string& text) {
  std::string line = label;
  // The length is compared before the subtraction because the difference is unsigned and would
  // wrap to a huge count for a longer label. A label of 14 characters or more gets one space.
  line.append(label.size() < kLabelWidth ? kLabelWidth - label.size() : 1, ' ');
  // Every byte from the root that is not text shows as \xHH, as in messages.
  console.out() << gbk::ToShownUtf8(line + text) << '\n';
}

// The format must hold exactly one conversion, and it must be for a double. Text beyond 63
// characters is cut off.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The time that reading the root's CSV files into memory takes, without
// parsing them: once to warm the file cache, then measured. -1 when the
// root cannot be listed.
double TimeReading(const std::string& root) {
  std::vector<std::string> paths;
  if (!DataRoot::InputFiles(root, paths)) return -1;
  std::string bytes;
  double seconds = 0;
  // Both passes do the same work and each overwrites the time, so only the second one, with the
  // files already cached, is returned.
  for (int pass = 0; pass < 2; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) ReadWholeFile(path, bytes);
    seconds = SecondsSince(start);
  }
  return seconds;
}

// Prints the lowest byte first, which is memory order on a little-endian machine: 0x04030201 gives
// "01 02 03 04".
std::string Hex4(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", word & 0xFF, (word >> 8) & 0xFF,
                (word >> 16) & 0xFF, (word >> 24) & 0xFF);
  return text;
}

// The separator goes in front of every number but the first, so 1, 2, 3 gives "1, 2, 3" and an
// empty list gives an empty string.
std::string Joined(const std::vector<int>& numbers) {
  std::string out;
  for (const int n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
  return out;
}

// The load time comes from the caller, which measured it around the opening of the session. The
// options matter here only for the day count within --from/--to.
void DescribeRoot(Console& console, const DataRoot& data, const HostOptions& options,
                  bool rawUnits, double seconds) {
  Line(console, "data root", console.ShowPath(data.root()));
  // Zero stands for "no bar seen yet". Only the ends of each stock's dates are looked at, so the
  // range is right only while those dates ascend.
  std::int32_t first = 0, last = 0;
  for (const std::string& code : data.Codes()) {
    const DayBars* bars = data.FindStock(code);
    // A stock without bars has no front or back to read.
    if (bars->dates.empty()) continue;
    if (first == 0 || bars->dates.front() < first) first = bars->dates.front();
    if (bars->dates.back() > last) last = bars->dates.back();
  }
  // The date range is left out when no stock has a bar.
  Line(console, "quotes",
       CountOf(data.stockCount(), "stock") + ", " + CountOf(data.BarCount(), "bar") +
           (first != 0 ? ", " + std::to_string(first) + " to " + std::to_string(last) : ""));
  bool firstDialectLine = true;
  for (const std::string& line : DialectLines(data.quoteReport(), rawUnits)) {
    Line(console, firstDialectLine ? "dialects" : "", line);
    firstDialectLine = false;
  }
  // Held as a double for the divisions below; the bytes per value appear only when there are
  // values. With 2,000,000 values in 8,000,000 bytes the line reads "2.00 M values in 8.0 MB (4.00
  // bytes per value)".
  const double values = static_cast<double>(data.StoredValues());
  Line(console, "memory",
       Format("%.2f M values in ", values / 1e6) +
           Format("%.1f MB", static_cast<double>(data.StorageBytes()) / 1e6) +
           (values > 0 ? Format(" (%.2f bytes per value)",
                                static_cast<double>(data.StorageBytes()) / values)
                       : ""));
  Line(console, "loaded",
       Format("%.1f MB of CSV in ", static_cast<double>(data.bytesRead()) / 1e6) +
           SecondsText(seconds));
  const auto& days = data.calendar();
  std::string calendar = CountOf(days.size(), "day");
  if (!days.empty())
    calendar += ", " + std::to_string(days.front()) + " to " + std::to_string(days.back());
  calendar += data.calendarFromFile() ? " (calendar.csv)" : " (the union of the quote dates)";
  Line(console, "calendar", calendar);
  // Zero means the option was not given, which leaves that end open. Both limits are inclusive:
  // from 20240102 with no end counts that day and all later ones.
  if (options.from != 0 || options.to != 0) {
    std::size_t kept = 0;
    for (const std::int32_t day : days)
      if ((options.from == 0 || day >= options.from) && (options.to == 0 || day <= options.to))
        ++kept;
    Line(console, "", CountOf(kept, "day") + " within --from/--to, the bars of every sector");
  }
  Line(console, "sectors", std::to_string(data.sectors().size()) + " in sectors.csv");
  // The two remarks are independent, so one sector can carry both: a code that differs from the
  // way it was written, and a number of 0.
  for (const SectorSecurity& s : data.sectors())
    Line(console, "",
         GbkExcerpt(s.code) + " " + GbkExcerpt(s.name) +
             (s.written != s.code ? " (written " + GbkExcerpt(s.written) + ")" : "") +
             (s.number == 0 ? " (no sector number: sector 0, no members)" : ""));
  // The plug-in says nothing when its history does not load; the host runs
  // the reader's own check and says which failure stopped it.
  const std::string history = data.PathOf(kHistoryRelative);
  const HistoryFileCheck check = CSectorHistory::CheckHistoryFile(history);
  if (check.result == HistoryReadResult::kRead) {
    InputFile file;
    // The file is opened again only to learn its length; if that fails the line shows 0 bytes,
    // though the check has passed.
    const std::int64_t length = file.Open(history) ? file.Length() : 0;
    // Negative counts are raised to 0 before the cast, which would otherwise turn them into huge
    // unsigned numbers.
    Line(console, "history file",
         std::string(kHistoryRelative) + ", " +
             CountOf(static_cast<std::size_t>(length), "byte") + ", " +
             CountOf(static_cast<std::size_t>(std::max(check.sectorCount, 0)), "sector record") +
             ", " +
             CountOf(static_cast<std::size_t>(std::max(check.memberCount, 0)), "membership record") +
             " (read by the plug-in)");
  } else {
    // Why: the root's reports say it.
    Line(console, "history file", std::string(kHistoryRelative) + " does not load");
  }
}

// The first category with the id wins. An id that was not filed still prints, as in "7 (unknown)",
// so a group or indicator pointing at it stays visible.
std::string CategoryName(const std::vector<ReferenceHost::Category>& categories, int id) {
  for (const auto& c : categories)
    if (c.id == id) return std::to_string(id) + " " + c.name;
  return std::to_string(id) + " (unknown)";
}

// Call this between the plug-in's start and its stop: it calls methods on the groups, indicators
// and output sets that the host's lists point to.
void DescribeFiled(Console& console, const ReferenceHost& host, const PluginSession& session) {
  Line(console, "information", Hex4(session.infoWord()));
  std::string stages;
  for (const std::int32_t s : session.stages())
    stages += (stages.empty() ? "" : " ") + std::to_string(s);
  Line(console, "stages", stages.empty() ? "(none)" : stages);
  Line(console, "Initialize",
       std::to_string(session.initializeResult()) +
           " (services asked: " + Joined(host.ServicesAsked()) + ")");

  const auto categories = host.Categories();
  // This flag does two jobs in each section below: it puts the label on the first line only, and
  // if it is still true after the loop the list was empty and "(none)" is printed. It must be set
  // again before each section.
  bool first = true;
  for (const auto& c : categories) {
    Line(console, first ? "categories" : "", std::to_string(c.id) + " " + c.name);
    first = false;
  }
  if (first) Line(console, "categories", "(none)");

  first = true;
  for (const auto& filed : host.Groups()) {
    IndicatorGroup* group = filed.group;
    const IndicatorNameList* names = nullptr;
    group->GetIndicatorNames(&names);
    // A group that hands back no list, or a list without an array, counts as having no indicators,
    // so the loop below never touches a null pointer.
    const int count = names == nullptr || names->names == nullptr ? 0 : names->count;
    Line(console, first ? "groups" : "",
         std::string(group->GetGroupName()) + " (category " +
             CategoryName(categories, filed.category) + "), " +
             CountOf(static_cast<std::size_t>(group->GetParamCount()), "parameter") + ", " +
             CountOf(static_cast<std::size_t>(count > 0 ? count : 0), "indicator"));
    // A negative count makes no round here, in step with the 0 printed above.
    for (int i = 0; i < count; ++i) Line(console, "", "  " + std::string(names->names[i]));
    first = false;
  }
  if (first) Line(console, "groups", "(none)");

  first = true;
  for (const auto& filed : host.Indicators()) {
    Line(console, first ? "indicators" : "",
         std::string(filed.indicator->GetName()) + " [" + filed.indicator->GetShortName() +
             "] (category " + CategoryName(categories, filed.category) + ")");
    first = false;
  }
  if (first) Line(console, "indicators", "(none)");

  first = true;
  for (const auto& output : host.Outputs()) {
    char name[256];
    // Clearing the buffer makes the name empty if the call writes nothing, and the zero forced
    // into the last byte ends a name that fills all 256.
    std::memset(name, 0, sizeof name);
    output.set->GetOutputName(name, output.id);
    name[sizeof name - 1] = '\0';
    Line(console, first ? "outputs" : "", std::to_string(output.id) + " " + name);
    first = false;
  }
  if (first) Line(console, "outputs", "(none)");
}

}  // namespace

int RunInfo(const std::vector<std::string>& args, std::size_t begin, Console& console,
            const HostEnvironment& env) {
  // The flag beside each name tells whether the option takes a value. The options shared with
  // other host commands are appended, so they are parsed in the same pass.
  std::vector<OptionSpec> specs = {{"root", true}, {"dll", true}, {"measure-load", false}};
  specs.insert(specs.end(), std::begin(kHostOptionSpecs), std::end(kHostOptionSpecs));
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, specs, parsed, error)) return UsageError(console, "info", error);
  // Help is answered before stray arguments and option values are checked, so it works beside a
  // wrong one and without a root.
  if (parsed.help) {
    console.out() << kInfoHelp;
    return kExitOk;
  }
  if (!parsed.positional.empty())
    return UsageError(console, "info", "unexpected '" + parsed.positional[0] + "'");
  HostOptions options;
  if (!ReadHostOptions(parsed, options, error)) return UsageError(console, "info", error);

  std::string rootPath;
  if (!ResolveRoot(parsed, console, rootPath)) return kExitBadInput;
  // Negative means "no measurement", either because the option is absent or because the root could
  // not be listed; the "measured" line is then skipped.
  double readSeconds = -1;
  // This runs before the load's clock starts, so its time is not counted in the load. It also
  // leaves the files cached, so both times are taken under like conditions.
  if (parsed.Has("measure-load")) readSeconds = TimeReading(rootPath);
  const auto start = std::chrono::steady_clock::now();
  SessionOptions setup;
  setup.load = RootOptionsOf(parsed);
  setup.host = options;
  HostSession session;
  if (!OpenSession(rootPath, setup, console, session)) return kExitBadInput;
  const double seconds = SecondsSince(start);
  DescribeRoot(console, session.data(), options, parsed.Has("raw-units"), seconds);
  SayReports(console, session.RootReports());
  // A raw read of 0.50 s and a load of 1.50 s print "3.00 times as long". A raw time of exactly 0
  // prints 0 instead of dividing by it.
  if (readSeconds >= 0)
    Line(console, "measured",
         Format("reading the same bytes alone %.2f s; ", readSeconds) +
             Format("the load takes %.2f times as long",
                    readSeconds > 0 ? seconds / readSeconds : 0));

  const std::string dll = PluginPath(parsed, env);
  console.Print("\n");
  Line(console, "plug-in", console.ShowPath(dll));
  if (!StartPlugin(dll, env, console, session)) return kExitFailure;
  ReferenceHost& host = session.host();
  DescribeFiled(console, host, *session.plugin());

  // Counted before the stop, since the shutdown line reports them as what was released; the
  // outputs are counted after it, to show what remains registered.
  const std::size_t groups = host.Groups().size(), indicators = host.Indicators().size();
  session.Stop();
  const std::size_t outputsLeft = host.Outputs().size();
  std::string shutdown = "released " + CountOf(groups, "group") + ", " +
                         CountOf(indicators, "indicator") + " and the plug-in; " +
                         CountOf(static_cast<std::size_t>(host.openSeriesHolds()), "series hold") +
                         " open, " + CountOf(outputsLeft, "output") + " still registered";
  // Withdrawals of unknown ids are mentioned only when there were some. They do not change the
  // exit code, nor do open holds or remaining outputs.
  if (host.strayUnregisters() > 0)
    shutdown += ", " + CountOf(static_cast<std::size_t>(host.strayUnregisters()), "withdrawal") +
                " of unknown ids";
  Line(console, "shutdown", shutdown);
  console.out().flush();
  return kExitOk;
}

}  // namespace qm::refhost
