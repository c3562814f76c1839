// "qmhost avgprice": the average stock price index of a sector, as the
// chart layer of "平均股价" computes it.
//
// No interface of the plug-in hands the index out: the chart layer keeps it
// inside its calculator. So this command links the plug-in's portable core
// and runs that calculator (CAvgPriceCalc) in-process. It first starts the
// plug-in object in this process as the host starts it (HostSession's
// StartInProcess), so that the sector history and the saved parameters
// load exactly as Initialize loads them in the host; then it computes the
// index with that object's core over a
// CalcContext of the sector, the series a chart pane would hand the layer.
// Parameters given on the command line replace the saved ones for this run
// only: the command never calls SetParams, so the plug-in's file keeps what
// it held.
#include <algorithm>
#include <cmath>
#include <memory>

#include "avgprice/avg_price_calc.h"
#include "plugin/avg_price_params.h"
#include "refhost/cli/command_support.h"
#include "refhost/cli/commands.h"
#include "refhost/session/root_reports.h"
#include "refhost/cli/sector_setup.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/dates.h"
#include "refhost/data/host_files.h"
#include "refhost/data/number_text.h"
#include "refhost/session/host_objects.h"
#include "refhost/session/host_session.h"

namespace qm::refhost {
namespace {

constexpr const char kAvgpriceHelp[] =
    "usage: qmhost avgprice --root DIR --sector CODE [--date YYYYMMDD]\n"
    "                       [--price-coef A] [--change-coef K] [--out FILE]\n"
    "                       [--raw-units] [--strict] [--bom | --no-bom]\n"
    "\n"
    "Computes the average stock price index (平均股价) of the sector CODE of\n"
    "sectors.csv in the data root DIR, bar by bar from the initial date on, as\n"
    "the chart layer does.\n"
    "\n"
    "No interface of the plug-in hands these values out, so this command links\n"
    "the plug-in's portable core and runs its own calculator (CAvgPriceCalc)\n"
    "in this process instead of loading Quillmark.dll: it creates the plug-in\n"
    "object, initialises it with the host's HostApp (the sector history and\n"
    "ANALYSE/Data/HisBoard/PJGJParams.dat load as in the host) and computes over\n"
    "a CalcContext of the sector.\n"
    "\n"
    "  --date D         the initial date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or\n"
    "                   yyyymmdd.0)\n"
    "  --price-coef A   the weight of the median price in the initial value\n"
    "  --change-coef K  the weight of the median change in each day's growth\n"
    "  --out FILE       write the CSV to FILE instead of standard output; the\n"
    "                   file begins with a UTF-8 byte-order mark (for spreadsheets)\n"
    "  --bom            begin standard output too with the byte-order mark\n"
    "  --no-bom         write the file without it\n"
    "  --raw-units      keep every quote file's numbers as written\n"
    "  --strict         make the reports below fatal, all but the initial date's:\n"
    "                   exit 3, writing nothing (no file, nothing on standard\n"
    "                   output), also when an index value is not finite\n"
    "\n"
    "Reports on standard error, before computing: a pct_chg column that the quote\n"
    "files of the sector's members lack (the index reads the close and pct_chg),\n"
    "with those members, and its cells left empty (read as 0) with the members\n"
    "and their bars; the quote files left out because their numbers disagree\n"
    "with their units; a sector code without a number; how many member codes\n"
    "HisBoard.dat lists over the days and which of them the quote source does\n"
    "not know (平均股价 leaves them out of its prices and changes); a HisBoard.dat\n"
    "that is missing or does not load. After computing: index values that are not\n"
    "finite (inf or nan, as when the price coefficient makes the initial value\n"
    "overflow), with how many bars and the first date; without --strict a\n"
    "warning, and the values are written as they are. A note, never fatal: an\n"
    "initial date that is not a trading day of the sector (the plug-in then gives\n"
    "0 for every bar), with the trading day that follows it.\n"
    "\n"
    "An option left out takes the saved parameter; without any of the three the\n"
    "saved parameters are used (and the command says so). With none saved, the\n"
    "missing options must be given. Options given are not saved.\n"
    "\n"
    "CSV: bar,date,value, one row per bar of the sector's series, bars numbered\n"
    "from 1 as the chart window counts them, dates yyyymmdd; values are the\n"
    "32-bit floats the calculator stored, each in the fewest digits that read\n"
    "back as the same float, 0 where the index has no value (bars before the\n"
    "initial date).\n"
    "\n"
    "Exit codes: 0 done; 1 the plug-in cannot be initialised or the output file\n"
    "cannot be written (the message says why); 2 a bad command line, a malformed\n"
    "data root, an unknown sector, or parameters neither given nor saved; 3 with\n"
    "--strict, a report above or an index value that is not finite: nothing\n"
    "written.\n";

// `value` as "%.9g" writes it, so that it reads back as the same float.
std::string FloatText(float value) {
  std::string text;
  AppendFloat9(text, value);
  return text;
}

// The words in `words` joined as "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i)
    out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
  return out;
}

// The parameters the command line gives (--date, --price-coef,
// --change-coef) into `given`; false with a GBK `error` for one that does
// not parse.
bool ReadGivenParams(const ParsedArgs& parsed, AvgPriceParams& given, std::string& error) {
  if (parsed.Has("date")) {
    std::uint32_t date = 0;
    if (!ParseDate(parsed.Value("date"), date)) {
      error = "--date '" + parsed.Value("date") +
              "' is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)";
      return false;
    }
    given.initialDate = static_cast<std::int32_t>(date);
  }
  return ReadCoefficientOption(parsed, "price-coef", given.priceMedianCoef, error) &&
         ReadCoefficientOption(parsed, "change-coef", given.changeMedianCoef, error);
}

// The CSV of the index over the bars of `context`: bar, date, value.
std::string IndexCsv(RefCalcContext& context, const CAvgPriceCalc& calc) {
  std::string csv = "bar,date,value\n";
  for (int bar = 0; bar < context.GetBarCount(); ++bar) {
    // Bars are numbered from 1, as the chart window's caption and the
    // render and show options count them.
    csv += std::to_string(bar + 1) + "," + std::to_string(context.GetBarDate(bar)) + ",";
    AppendShortestFloat(csv, calc.GetAvgPrice(bar));
    csv += '\n';
  }
  return csv;
}

// The parameters of the run: each from its option in `given` when the
// command line has it, or else from `saved` (null: nothing saved), saying
// which were taken from `paramsPath`. False, after saying so, when one is
// missing and nothing is saved.
bool ChooseParams(const ParsedArgs& parsed, const AvgPriceParams& given,
                  const AvgPriceParams* saved, const std::string& paramsPath, Console& console,
                  AvgPriceParams& params) {
  // Each parameter from its option, or else from the saved ones.
  struct Choice {
    const char* option;
    bool given;
  };
  const Choice choices[] = {{"--date", parsed.Has("date")},
                            {"--price-coef", parsed.Has("price-coef")},
                            {"--change-coef", parsed.Has("change-coef")}};
  std::vector<std::string> missing;
  for (const Choice& c : choices)
    if (!c.given) missing.push_back(c.option);
  if (!missing.empty() && saved == nullptr) {
    console.Error("no saved parameters in " + paramsPath + ": give " + Listed(missing));
    return false;
  }
  params = given;
  if (!choices[0].given) params.initialDate = saved->initialDate;
  if (!choices[1].given) params.priceMedianCoef = saved->priceMedianCoef;
  if (!choices[2].given) params.changeMedianCoef = saved->changeMedianCoef;
  const std::string shown = "--date " + std::to_string(params.initialDate) + " --price-coef " +
                            FloatText(params.priceMedianCoef) + " --change-coef " +
                            FloatText(params.changeMedianCoef);
  if (missing.size() == 3)
    console.Note("using the saved parameters of " + paramsPath + ": " + shown);
  else if (!missing.empty())
    console.Note(Listed(missing) + " from the saved parameters of " + paramsPath + ": " + shown);
  return true;
}

// The closing note of a run: the bars, where the index starts and at what
// value, or why it is 0 throughout (an initial date off the sector's
// calendar is noted on `console` first, with what `history` tells of the
// members' bars that day); `core` serves the mean-only pass that tells a
// coefficient that cancels the initial value from missing prices.
std::string IndexSummary(const SectorSecurity& sector, RefCalcContext& context,
                         const CAvgPriceCalc& calc, const AvgPriceParams& params,
                         const CoverageCheck& history, const CoreRef& core, Console& console) {
  const int bars = context.GetBarCount();
  std::string summary =
      GbkExcerpt(sector.code) + ": " + CountOf(static_cast<std::size_t>(bars), "bar");
  if (bars == 0) {
    summary += ", no index";
  } else if (context.FindDate(params.initialDate) < 0) {
    console.Note(InitialDateNote(history, sector, context.days(), params.initialDate));
    if (calc.initialValue() == 0.0f) {
      summary += ", the index 0 throughout";
    } else {
      // A member traded on a day the sector's calendar lacks: the index has a value.
      summary += ", the index from bar " + std::to_string(calc.startBar() + 1) + " (" +
                 std::to_string(context.GetBarDate(calc.startBar())) + ") at " +
                 FloatText(calc.initialValue()) + ", priced on " +
                 std::to_string(params.initialDate);
    }
  } else {
    summary += ", the index from bar " + std::to_string(calc.startBar() + 1) + " (" +
               std::to_string(params.initialDate) + ") at " + FloatText(calc.initialValue());
  }
  if (bars > 0 && calc.initialValue() == 0.0f && context.FindDate(params.initialDate) >= 0) {
    // The mean alone (coefficient 0) tells prices that are there from none.
    CAvgPriceCalc meanOnly(core);
    meanOnly.Calculate(&context, params.initialDate, 0.0f, params.changeMedianCoef);
    if (meanOnly.initialValue() != 0.0f)
      summary += "; the price coefficient " + FloatText(params.priceMedianCoef) +
                 " makes the initial value (1 - A) x mean + A x median of the prices on " +
                 std::to_string(params.initialDate) + " (mean " +
                 FloatText(meanOnly.initialValue()) + ") 0, so the index is 0 throughout";
    else
      summary += "; no member has a price on " + std::to_string(params.initialDate) +
                 ", so the index is 0 throughout";
  } else if (bars > 0 && !std::isfinite(calc.initialValue())) {
    summary += "; the price coefficient " + FloatText(params.priceMedianCoef) +
               " makes the initial value overflow a 32-bit float";
  }
  return summary;
}

}  // namespace

int RunAvgprice(const std::vector<std::string>& args, std::size_t begin, Console& console,
                const HostEnvironment&) {
  const std::vector<OptionSpec> specs = {{"root", true},        {"sector", true},
                                         {"date", true},        {"price-coef", true},
                                         {"change-coef", true}, {"out", true},
                                         {"raw-units", false},  {"strict", false},
                                         {"bom", false},        {"no-bom", false}};
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, specs, parsed, error)) return UsageError(console, "avgprice", error);
  if (parsed.help) {
    console.Print(kAvgpriceHelp);
    return kExitOk;
  }
  if (!parsed.positional.empty())
    return UsageError(console, "avgprice", "unexpected '" + parsed.positional[0] + "'");
  std::string sector = parsed.Value("sector");
  if (sector.empty()) return UsageError(console, "avgprice", "expected --sector CODE");
  AvgPriceParams given{};
  if (!ReadGivenParams(parsed, given, error)) return UsageError(console, "avgprice", error);
  bool bom = false;
  if (!ReadBomOption(parsed, parsed.Has("out"), bom, error))
    return UsageError(console, "avgprice", error);

  std::string rootPath;
  if (!ResolveRoot(parsed, console, rootPath)) return kExitBadInput;
  if (parsed.Has("out") &&
      RefuseOutputOverRoot(console, "avgprice", "--out", parsed.Value("out"), rootPath))
    return kExitBadInput;
  HostSession session;
  if (!OpenSession(rootPath, {"", RootOptionsOf(parsed), HostOptions()}, console, session))
    return kExitBadInput;
  const DataRoot& data = session.data();
  const SectorSecurity* security = FindSectorOrSay(data, sector, console);
  if (security == nullptr) return kExitBadInput;
  sector = security->code;

  if (!session.StartInProcess(error)) {
    console.Error("the plug-in does not start: " + error);
    return kExitFailure;
  }
  const CoreRef& core = session.core();
  AvgPriceParams saved{};
  const bool haveSaved = core->GetParams(0, &saved.initialDate, &saved.priceMedianCoef,
                                         &saved.changeMedianCoef) == 1;

  AvgPriceParams params{};
  if (!ChooseParams(parsed, given, haveSaved ? &saved : nullptr,
                    console.ShowPath(data.PathOf(kParamsRelative)), console, params))
    return kExitBadInput;

  Reports reports;
  const std::size_t counted = session.ComputeReports({security}, kAvgPriceResults, reports);
  SayReports(console, reports);
  if (StrictStops(parsed.Has("strict"), counted, console)) return kExitIncomplete;

  ReferenceHost& host = session.host();
  std::unique_ptr<RefCalcContext> context = host.NewContext(sector);
  CAvgPriceCalc calc(core);
  calc.Calculate(context.get(), params.initialDate, params.priceMedianCoef,
                 params.changeMedianCoef);
  std::vector<float> values;
  for (int bar = 0; bar < context->GetBarCount(); ++bar) values.push_back(calc.GetAvgPrice(bar));
  std::vector<NonFiniteOutput> nonFinite;
  FindNonFinite(sector, "平均股价", values, context->days(), nonFinite);
  if (NonFiniteStops(nonFinite, parsed.Has("strict"), console)) return kExitIncomplete;
  const std::string csv = (bom ? kUtf8Bom : "") + IndexCsv(*context, calc);
  if (parsed.Has("out")) {
    std::string reason;
    if (!ReplaceWholeFile(parsed.Value("out"), csv, &reason)) {
      console.Error(CannotBeWritten(console, parsed.Value("out"), reason));
      return kExitFailure;
    }
  } else {
    console.out() << csv;
    console.out().flush();
  }

  console.Note(
      IndexSummary(*security, *context, calc, params, session.history(), core, console));
  return kExitOk;
}

}  // namespace qm::refhost
