// "qmhost show": the average-price pane in a window for a person, until
// the window is closed.
#include <windows.h>

#include "refhost/cli/chart_commands.h"
#include "refhost/cli/chart_options.h"
#include "refhost/cli/chart_session.h"
#include "refhost/cli/command_support.h"
#include "refhost/console/console.h"
#include "refhost/pane/pane_host_win32.h"

namespace qm::refhost {
namespace {

constexpr const char kShowHelp[] =
    "usage: qmhost show --root DIR --sector CODE [--width W] [--height H] [--dpi D]\n"
    "                   [--light] [--bars FIRST:LAST] [--current BAR]\n"
    "                   [--dll PATH] [--no-flow-outputs] [--from D] [--to D]\n"
    "\n"
    "Opens the chart pane of the indicator 平均股价 for the sector CODE of the data\n"
    "root DIR in a window, with the plug-in loaded\n"
    "as the host loads it, and runs it until the window is closed.\n"
    "\n"
    "  Left, Right      move the current bar (the view follows)\n"
    "  Home, End        jump to the first or the last bar\n"
    "  wheel, Up, Down  zoom the visible range around the current bar\n"
    "  the bar          type the initial date and the two coefficients and press\n"
    "                   重新计算 to recalculate; the help icon opens the balloon\n"
    "\n"
    "Resizing the window lays the pane out again. Parameters applied with 重新计算\n"
    "are saved to ANALYSE/Data/HisBoard/PJGJParams.dat when the window closes.\n"
    "The options are those of 'qmhost render'. The window opens on the desktop.\n"
    "\n"
    "Exit codes: 0 closed; 1 the plug-in or the window failed; 2 a bad command\n"
    "line, a malformed data root or an unknown sector.\n";

}  // namespace

int RunShow(const std::vector<std::string>& args, std::size_t begin, Console& console,
            const HostEnvironment& env) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, ChartOptionSpecs(false), parsed, error))
    return UsageError(console, "show", error);
  if (parsed.help) {
    // Print converts from the host's GBK to UTF-8, which matters here because the help contains
    // Chinese words.
    console.Print(kShowHelp);
    return kExitOk;
  }
  ChartOptions options;
  if (!ReadChartOptions(parsed, false, options, error)) return UsageError(console, "show", error);
  // The system's own controls at --dpi too: under wine a child process
  // that starts at that resolution does the rest.
  int rerun = kExitOk;
  std::string dpiNote;
  // True means a child process has already run the whole command and ended, with its exit code in
  // `rerun`. This must come before the session and the window are opened, or both processes would
  // open them.
  if (RerunAtSystemDpi(options.dpi, rerun, dpiNote)) return rerun;
  if (!dpiNote.empty()) console.Note("show: " + dpiNote);
  // Declared ahead of the session, the setup and the window, so it is destroyed after them: the
  // setup is built with its address.
  RefUiService ui(options.dpi);
  if (!ResolvePaneSize(options, &ui, error)) return UsageError(console, "show", error);

  ChartSession session;
  // The code from Open is returned unchanged, so its distinction between bad input and failure
  // reaches the caller.
  if (const int code = session.Open(parsed, options, env, console); code != kExitOk) return code;
  ChartWindow::Setup setup;
  if (!ChartSetupFor(session, options, &ui, setup, error)) return UsageError(console, "show", error);
  {
    // The inner block ends the window's life before session.Close() runs. If Open fails, the early
    // return destroys the window before the session too, and Close is not called here.
    ChartWindow window(setup);
    if (!window.Open(options.width, options.height, ChartWindow::Frame::kNormal, error)) {
      console.Error("show: " + error);
      return kExitFailure;
    }
    console.Note("showing " + setup.title +
                 ": Left/Right move the current bar, Home/End jump, the wheel zooms; "
                 "close the window to end");
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on an error. Testing for more than 0 ends the loop
    // on both; a plain nonzero test would keep running on -1.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      // Turns key presses into the character messages that typing in the bar's fields relies on,
      // so it has to come before the dispatch.
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  session.Close();  // saves the parameters applied in the window
  return kExitOk;
}

}  // namespace qm::refhost
