// "qmhost series CODE": a stock's bars as the plug-in reads them, through
// QuoteSource::FindStock, Stock::GetDaySeries(0, -1) and DaySeries.
#include <charconv>

#include "platform/gbk.h"
#include "refhost/cli/command_support.h"
#include "refhost/cli/commands.h"
#include "refhost/session/root_reports.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/session/host_objects.h"

namespace qm::refhost {
namespace {

constexpr const char kSeriesHelp[] =
    "usage: qmhost series --root DIR CODE [--no-flow-outputs] [--from D] [--to D]\n"
    "                     [--raw-units]\n"
    "\n"
    "Prints the daily bars of stock CODE as the plug-in reads them through its\n"
    "series cache: the host's QuoteSource finds the stock (quotes/CODE.csv under\n"
    "DIR; the code with or without an exchange\n"
    "marker, as 600000, 600000.SH, SH600000 or sh.600000, in the file name and in\n"
    "CODE alike) and its DaySeries gives each bar's date and\n"
    "values. CSV on standard output: date, the fields 0 open, 1 high, 2 low,\n"
    "3 close, 4 pct_chg, 5 volume, 6 amount, 7 float_shares, 9 turnover, then the\n"
    "money-flow outputs under the field numbers FindOutput gives (derived from\n"
    "volume, amount and the bar's range where the file has no such columns).\n"
    "Values are the 32-bit floats the host holds, in its units (lots, thousands of\n"
    "CNY and 10,000 shares of the exports converted; --raw-units keeps the numbers\n"
    "as written). --from and --to limit the rows.\n"
    "\n"
    "Exit codes: 0 done; 2 a bad command line, a malformed data root, or no quote\n"
    "file for CODE.\n";

// The header and the rows both walk this table in order, which keeps each name above its values. A
// new column needs only an entry here.
constexpr struct {
  const char* name;
  int field;
} kColumns[] = {{"open", kOpen},        {"high", kHigh},
                {"low", kLow},          {"close", kClose},
                {"pct_chg", kPctChg},   {"volume", kVolume},
                {"amount", kAmount},    {"float_shares", kFloatShares},
                {"turnover", kTurnover}};

void AppendFloat(std::string& out, float value) {
  // Fixed notation can be long: the largest float takes 39 digits, and the tiniest ones need just
  // under 50 characters with sign and leading zeros. 64 therefore holds every float.
  char text[64];
  // The shortest digits that read back as the same float, never an exponent.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  // to_chars writes no terminating null, so the text's end is result.ptr.
  out.append(text, result.ptr);
}

// Writes the CSV of `series` on standard output: the date, each quote
// column, and each of the money-flow outputs `flows` (name, field), one row
// per bar within the host options' from and to. The number of rows.
std::size_t WriteSeriesCsv(DaySeries& series, const std::vector<std::pair<std::string, int>>& flows,
                           const HostOptions& options, Console& console) {
  std::string csv = "date";
  for (const auto& column : kColumns) csv += std::string(",") + column.name;
  // Flow names are held in GBK, while console.out() takes only text that is already UTF-8. The
  // fixed names above are plain ASCII and need neither conversion nor quoting.
  for (const auto& flow : flows) csv += "," + CsvQuote(gbk::ToUtf8(flow.first));
  csv += '\n';
  std::size_t shown = 0;
  // A date of 0 marks the end of the series, so no bar count is needed. A series without bars
  // yields the header line alone.
  for (int bar = 0; series.GetDate(bar) != 0; ++bar) {
    const int date = series.GetDate(bar);
    // Both limits are inclusive, and 0 leaves that side open. A bar past `to` is skipped rather
    // than ending the loop, so the filter does not depend on the order of dates.
    if ((options.from != 0 && date < options.from) || (options.to != 0 && date > options.to))
      continue;
    ++shown;
    csv += std::to_string(date);
    for (const auto& column : kColumns) {
      csv += ',';
      AppendFloat(csv, series.GetValue(bar, column.field));
    }
    for (const auto& flow : flows) {
      csv += ',';
      AppendFloat(csv, series.GetValue(bar, flow.second));
    }
    csv += '\n';
    // Passes the text on in pieces of a little over 65,536 bytes, so a long series is not held in
    // memory whole. The test comes after a full row, so a piece always ends at a line break.
    if (csv.size() > (1 << 16)) {
      console.out() << csv;
      csv.clear();
    }
  }
  // Writes what is left since the last piece, which may be nothing, or the whole CSV when it is
  // short.
  console.out() << csv;
  console.out().flush();
  return shown;
}

}  // namespace

int RunSeries(const std::vector<std::string>& args, std::size_t begin, Console& console,
              const HostEnvironment&) {
  std::vector<OptionSpec> specs = {{"root", true}};
  specs.insert(specs.end(), std::begin(kHostOptionSpecs), std::end(kHostOptionSpecs));
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, specs, parsed, error)) return UsageError(console, "series", error);
  // Help is answered before the CODE count is checked, so --help works without a CODE.
  if (parsed.help) {
    console.out() << kSeriesHelp;
    return kExitOk;
  }
  if (parsed.positional.size() != 1) return UsageError(console, "series", "expected one CODE");
  HostOptions options;
  if (!ReadHostOptions(parsed, options, error)) return UsageError(console, "series", error);
  const std::string& code = parsed.positional[0];

  std::string rootPath;
  if (!ResolveRoot(parsed, console, rootPath)) return kExitBadInput;
  SessionOptions setup;
  setup.load = RootOptionsOf(parsed);
  // Asks the session for this one stock instead of all of them, since nothing else is printed.
  setup.load.allStocks = false;
  setup.load.codes = {code};
  setup.host = options;
  HostSession session;
  if (!OpenSession(rootPath, setup, console, session)) return kExitBadInput;
  const DataRoot& data = session.data();
  ReferenceHost& host = session.host();
  Stock* stock = host.quotes()->FindStock(code.c_str());
  if (stock == nullptr) {
    // A file left out for its units is named, with what would fit.
    Reports leftOut;
    // A count above zero means the units account for the missing stock, so those reports replace
    // the "no such quote file" message below. Both cases end with kExitBadInput.
    if (ReportUnitProblems(data, leftOut) > 0) {
      SayReports(console, leftOut);
      return kExitBadInput;
    }
    console.Error(console.ShowPath(data.PathOf("quotes/" + code + ".csv")) +
                  ": no such quote file: the host has no stock " + code);
    return kExitBadInput;
  }
  DaySeries* series = stock->GetDaySeries(0, -1);
  // By now the stock was found, so a missing series counts as a failure of the host (exit code 1),
  // not as bad input (2).
  if (series == nullptr) {
    console.Error("stock " + GbkExcerpt(code) + ": the host gave no series");
    return kExitFailure;
  }

  // The money-flow outputs the OutputTable knows, each at its field.
  std::vector<std::pair<std::string, int>> flows;
  for (const FlowOutput& output : kFlowOutputs) {
    int field = -1;
    // A nonzero result means the table knows the name and `field` holds its number. Unknown names
    // get no column; if none is known, the CSV has the date and the nine quote columns only.
    if (host.registry()->GetOutputTable()->FindOutput(output.name, &field) != 0)
      flows.emplace_back(output.name, field);
  }
  const std::size_t shown = WriteSeriesCsv(*series, flows, options, console);
  // Gives back the series obtained from GetDaySeries; it must not be read after this, so the rows
  // are written first.
  series->Release();

  std::string flowNote = "no money-flow outputs";
  if (!flows.empty()) {
    flowNote = "money-flow outputs at fields";
    for (const auto& flow : flows) flowNote += " " + std::to_string(flow.second);
  }
  // The summary goes to the error stream, which keeps standard output pure CSV when it is
  // redirected. One bar without flows reads "600000: 1 bar (no money-flow outputs)".
  console.Note(code + ": " + CountOf(shown, "bar") + " (" + flowNote +
               ")");
  return kExitOk;
}

}  // namespace qm::refhost
