// The command lines of "qmhost render" and "qmhost show", which open the
// chart pane of the average-price indicator for one sector.
//
// Both take the sector, the pane's size, the screen resolution the host
// reports, the colour scheme and the visible bars; render also takes what a
// user would do before looking (the mouse row, a click on the help icon,
// parameters typed into the bar and the recalculate button pressed) and the
// PNG file to write.
#ifndef QUILLMARK_REFHOST_CLI_CHART_OPTIONS_H_
#define QUILLMARK_REFHOST_CLI_CHART_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "refhost/cli/args.h"
#include "refhost/pane/pane_geometry.h"

namespace qm::refhost {

// Limits of the pane's size and of the resolution.
constexpr int kMinPaneWidth = 200, kMaxPaneWidth = 4096;
constexpr int kMinPaneHeight = 60, kMaxPaneHeight = 4096;
constexpr int kMinDpi = 48, kMaxDpi = 480;

struct ChartOptions {
  std::string sector;  // GBK code of sectors.csv
  int width = 0;       // the pane's client size in pixels; 0: the window's
  int height = 0;      // default at the resolution (ResolvePaneSize)
  int dpi = 96;        // what HostApp::GetScreenDpi answers
  bool light = false;  // the light scheme instead of the dark one
  std::string bars;    // "FIRST:LAST" as given (bars from 1); empty: the default view
  std::string current; // the current bar as given, its number from 1 or its date;
                       // empty: the last visible one

  // render only
  std::string out;        // the PNG file
  int hover = -1;         // the mouse row over the pane; -1: the mouse stays away
  bool clickHelp = false; // click the help icon, which opens the balloon
  bool typeDate = false;  // type the parameter into its field...
  std::int32_t date = 0;
  bool typePriceCoef = false;
  float priceCoef = 0;
  std::string priceCoefText;  // as given, which is what gets typed
  bool typeChangeCoef = false;
  float changeCoef = 0;
  std::string changeCoefText;
  // ...and press the recalculate button when any of the three is typed.
  bool Recalculates() const { return typeDate || typePriceCoef || typeChangeCoef; }
  bool openCalendar = false;  // click the date picker's button: its calendar drops down
  bool typePriceKeys = false; // type priceKeysText into the price field with the keys, then Enter
  std::string priceKeysText;  // GBK, any text: one that is no number gets the field's tip
};

// The options of render (`render` true) or show, the host options included.
std::vector<OptionSpec> ChartOptionSpecs(bool render);

// Reads `parsed` into `options`; false with a GBK `error` for a missing
// --sector (or, for render, --out), a number out of its limits, a date or
// coefficient that does not parse, or a positional word.
bool ReadChartOptions(const ParsedArgs& parsed, bool render, ChartOptions& options,
                      std::string& error);

// The view the pane opens with over the bars dated `dates` and a plot
// `plotWidth` wide: --bars when given, else DefaultView; --current when
// given, a bar number from 1 or the date of a bar (yyyymmdd, yyyy-mm-dd,
// yyyy/mm/dd or yyyymmdd.0), which must lie within --bars when both are
// given (the default view moves to show it). False with a GBK `error` for
// a series without bars, a bar out of range or a date that is no bar's
// (naming the trading days around it).
bool ResolveBarView(const ChartOptions& options, const std::vector<std::int32_t>& dates,
                    int plotWidth, BarView& view, std::string& error);

// "bar N (yyyymmdd)" for bar index `bar` (from 0) of the bars dated `dates`:
// the number as the user reads and types it, counting from 1.
std::string BarText(const std::vector<std::int32_t>& dates, int bar);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_CHART_OPTIONS_H_
