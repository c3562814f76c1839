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
