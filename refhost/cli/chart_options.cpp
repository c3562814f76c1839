/*
 * Turns the parsed command line of a chart command into a ChartOptions, then into the range of
 * bars a pane shows. The work has two stages. ReadChartOptions checks what the text alone can tell
 * and keeps --bars and --current as given. ResolveBarView interprets those two later, once the
 * dates of the sector's series are known. Each option read here must also stand in
 * ChartOptionSpecs, or the parser refuses it as unknown.
 */
#include "refhost/cli/chart_options.h"

#include <algorithm>
#include <cmath>

#include "refhost/cli/command_support.h"
#include "refhost/data/dates.h"
#include "refhost/data/number_text.h"

namespace qm::refhost {
namespace {

// A whole number option in [min, max] into `value`; true when absent.
bool ReadNumber(const ParsedArgs& parsed, const char* name, long long min, long long max,
                int& value, std::string& error) {
  // An absent option leaves `value` untouched, so the default the caller put there stands.
  if (!parsed.Has(name)) return true;
  long long v = 0;
  if (!ParseIntIn(parsed.Value(name), min, max, v)) {
    error = std::string("--") + name + " '" + parsed.Value(name) + "' is not a whole number from " +
            std::to_string(min) + " to " + std::to_string(max);
    return false;
  }
  // The narrowing loses nothing as long as the caller's bounds fit an int.
  value = static_cast<int>(v);
  return true;
}

// A coefficient option into `value`, `given` set when present and `text`
// to what was given.
bool ReadCoefficient(const ParsedArgs& parsed, const char* name, bool& given, float& value,
                     std::string& text, std::string& error) {
  // `given` is set either way, but `text` changes only when the option is present.
  given = parsed.Has(name);
  if (given) text = parsed.Value(name);
  return ReadCoefficientOption(parsed, name, value, error);
}

}  // namespace

// The render-only options are left out of the list for show, so there the parser reports them as
// unknown instead of ignoring them.
std::vector<OptionSpec> ChartOptionSpecs(bool render) {
  std::vector<OptionSpec> specs = {{"root", true},  {"dll", true},   {"sector", true},
                                   {"width", true}, {"height", true}, {"dpi", true},
                                   {"light", false}, {"bars", true},  {"current", true}};
  if (render) {
    const OptionSpec more[] = {{"out", true},           {"hover", true},
                               {"click-help", false},   {"date", true},
                               {"price-coef", true},    {"change-coef", true},
                               {"open-calendar", false}, {"type-price-coef", true}};
    specs.insert(specs.end(), std::begin(more), std::end(more));
  }
  specs.insert(specs.end(), std::begin(kHostOptionSpecs), std::end(kHostOptionSpecs));
  return specs;
}

bool ReadChartOptions(const ParsedArgs& parsed, bool render, ChartOptions& options,
                      std::string& error) {
  // Starts from the defaults, so nothing from an earlier use of `options` survives. After a
  // failure it may be partly filled.
  options = ChartOptions();
  if (!parsed.positional.empty()) {
    error = "unexpected '" + parsed.positional[0] + "'";
    return false;
  }
  options.sector = parsed.Value("sector");
  if (options.sector.empty()) {
    error = "expected --sector CODE";
    return false;
  }
  if (!ReadNumber(parsed, "width", kMinPaneWidth, kMaxPaneWidth, options.width, error) ||
      !ReadNumber(parsed, "height", kMinPaneHeight, kMaxPaneHeight, options.height, error) ||
      !ReadNumber(parsed, "dpi", kMinDpi, kMaxDpi, options.dpi, error))
    return false;
  options.current = parsed.Value("current");
  // ResolveBarView takes an empty text to mean the option was not given, so an explicit empty
  // value has to be refused here or it would be ignored silently. The same holds for --bars below.
  if (parsed.Has("current") && options.current.empty()) {
    error = "--current needs a bar number or a date";
    return false;
  }
  options.light = parsed.Has("light");
  options.bars = parsed.Value("bars");
  if (parsed.Has("bars") && options.bars.empty()) {
    error = "--bars needs FIRST:LAST";
    return false;
  }
  if (!render) return true;

  options.out = parsed.Value("out");
  if (options.out.empty()) {
    error = "expected --out FILE.png";
    return false;
  }
  // Without --height the pane's default height bounds the row later.
  const int lowest = options.height > 0 ? options.height - 1 : kMaxPaneHeight - 1;
  // Rows count from 0, so with --height 600 the last one accepted is 599.
  if (!ReadNumber(parsed, "hover", 0, lowest, options.hover, error)) return false;
  options.clickHelp = parsed.Has("click-help");
  options.openCalendar = parsed.Has("open-calendar");
  // The flag is kept beside the text because an empty value and an absent option both read as an
  // empty text.
  options.typePriceKeys = parsed.Has("type-price-coef");
  options.priceKeysText = parsed.Value("type-price-coef");
  options.typeDate = parsed.Has("date");
  if (options.typeDate) {
    std::uint32_t date = 0;
    if (!ParseDate(parsed.Value("date"), date)) {
      error = "--date '" + parsed.Value("date") + "' "
          "is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)";
      return false;
    }
    options.date = static_cast<std::int32_t>(date);
  }
  return ReadCoefficient(parsed, "price-coef", options.typePriceCoef, options.priceCoef,
                         options.priceCoefText, error) &&
         ReadCoefficient(parsed, "change-coef", options.typeChangeCoef, options.changeCoef,
                         options.changeCoefText, error);
}

namespace {

// The bar index (from 0) that --current `text` names among the bars dated
// `dates`: a date or a bar number from 1. False with a GBK `error`.
bool ResolveCurrent(const std::string& text, const std::vector<std::int32_t>& dates, int& bar,
                    std::string& error) {
  const int count = static_cast<int>(dates.size());
  std::uint32_t date = 0;
  if (text.size() >= 8 && ParseDate(text, date)) {
    // The search needs `dates` in ascending order. With bars on 20240102, 20240104 and 20240105,
    // the date 20240103 lands on index 1, which does not match, and the error names bar 2
    // (20240104) as the next one.
    const auto at = std::lower_bound(dates.begin(), dates.end(), static_cast<std::int32_t>(date));
    if (at != dates.end() && *at == static_cast<std::int32_t>(date)) {
      bar = static_cast<int>(at - dates.begin());
      return true;
    }
    error = "--current " + text + " is not a trading day of the sector";
    // front() and back() need at least one bar; ResolveBarView has turned away an empty series
    // before calling.
    if (at == dates.begin()) {
      error += " (its bars start at " + std::to_string(dates.front()) + ")";
    } else if (at == dates.end()) {
      error += " (its bars end at " + std::to_string(dates.back()) + ")";
    } else {
      error += " (the next one is " + BarText(dates, static_cast<int>(at - dates.begin())) + ")";
    }
    return false;
  }
  long long number = 0;
  // Reached by texts shorter than eight characters and by longer ones that do not parse as a date.
  if (!ParseIntIn(text, 1, count, number)) {
    error = "--current '" + text + "' is neither a bar number from 1 to " + std::to_string(count) +
            " nor a date of one";
    return false;
  }
  bar = static_cast<int>(number - 1);
  return true;
}

}  // namespace

std::string BarText(const std::vector<std::int32_t>& dates, int bar) {
  std::string text = "bar " + std::to_string(bar + 1);
  // The sign is tested before the cast, since a negative index would become a huge unsigned one.
  // Outside the series only the number is given, without a date.
  if (bar >= 0 && static_cast<std::size_t>(bar) < dates.size())
    text += " (" + std::to_string(dates[static_cast<std::size_t>(bar)]) + ")";
  return text;
}

// Use `view` only when this returns true: a --current outside --bars fails after the range has
// been stored in it.
bool ResolveBarView(const ChartOptions& options, const std::vector<std::int32_t>& dates,
                    int plotWidth, BarView& view, std::string& error) {
  const int barCount = static_cast<int>(dates.size());
  if (barCount <= 0) {
    error = "the sector's series has no bars";
    return false;
  }
  // -1 stands for no --current; resolved indexes start at 0.
  int current = -1;
  if (!options.current.empty() && !ResolveCurrent(options.current, dates, current, error))
    return false;
  if (options.bars.empty()) {
    view = DefaultView(barCount, plotWidth, options.dpi);
    if (current >= 0) view = MoveCurrentTo(view, barCount, current);
    return true;
  }
  int first = 0, last = 0;
  if (!ParseBarRange(options.bars, barCount, first, last, error)) return false;
  view = {first, last, last};
  if (current >= 0) {
    // Both ends belong to the range, and all three are indexes from 0. With first 9 and last 19,
    // --current 10 becomes 9 and passes, while --current 9 becomes 8 and is refused. A range given
    // by --bars is not shifted to reach the current bar.
    if (current < first || current > last) {
      error = "--current " + options.current + " (" + BarText(dates, current) +
              ") lies outside --bars " + options.bars;
      return false;
    }
    view.current = current;
  }
  return true;
}

}  // namespace qm::refhost
