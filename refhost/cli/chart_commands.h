// The commands that open a chart pane in a window: "qmhost render" (a
// picture of the pane) and "qmhost show" (the pane for a person). Windows
// build only.
#ifndef QUILLMARK_REFHOST_CLI_CHART_COMMANDS_H_
#define QUILLMARK_REFHOST_CLI_CHART_COMMANDS_H_

#include <string>
#include <vector>

#include "refhost/cli/commands.h"

namespace qm::refhost {

class Console;

int RunRender(const std::vector<std::string>& args, std::size_t begin, Console& console,
              const HostEnvironment& env);
int RunShow(const std::vector<std::string>& args, std::size_t begin, Console& console,
            const HostEnvironment& env);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_CHART_COMMANDS_H_
