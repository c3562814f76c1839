// The commands that open a chart pane in a window: "qmhost render" (a
// picture of the pane) and "qmhost show" (the pane for a person), and the
// pane set-up they share. Windows build only.
#ifndef QUILLMARK_REFHOST_CLI_CHART_COMMANDS_H_
#define QUILLMARK_REFHOST_CLI_CHART_COMMANDS_H_

#include <string>
#include <vector>

#include "refhost/cli/commands.h"
#include "refhost/pane/pane_host_win32.h"

namespace qm::refhost {

class Console;
class ChartSession;
struct ChartOptions;

int RunRender(const std::vector<std::string>& args, std::size_t begin, Console& console,
              const HostEnvironment& env);
int RunShow(const std::vector<std::string>& args, std::size_t begin, Console& console,
            const HostEnvironment& env);

// The resolution at which the system draws its own controls (the date
// picker, its calendar, tooltips) in this process.
int SystemDpi();

// Makes the system's own controls of a render or show at `dpi` look as on
// a desktop at that resolution (system_dpi_win32.cpp). Under wine, when
// SystemDpi() is not `dpi`, runs this command again in a child process
// that starts at `dpi`, waits for it and puts its exit code in `code`:
// true then, and the caller ends with `code`. False when this process goes
// on: its resolution is `dpi` already, it is that child, or the resolution
// cannot be chosen (Windows fixes it for the session), in which case
// `note` (GBK) says at which resolution the system draws its controls.
bool RerunAtSystemDpi(int dpi, int& code, std::string& note);

// Gives `options` the default pane size at its resolution, the one the
// show window opens with (ChartWindow::DefaultSize with `ui`'s font), where
// --width or --height was not given. False with a GBK `error` when
// render's --hover lies below the pane.
bool ResolvePaneSize(ChartOptions& options, HostUiService* ui, std::string& error);

// The setup of a pane showing the sector of the open `session` as
// `options` ask, with `ui`'s font; false with a GBK `error` when the
// options' bars do not fit the sector's series.
bool ChartSetupFor(const ChartSession& session, const ChartOptions& options, HostUiService* ui,
                   ChartWindow::Setup& setup, std::string& error);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_CHART_COMMANDS_H_
