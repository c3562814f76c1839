// refhost/cli: qmhost's command line. Argument parsing (args.h), what the
// commands share (command_support.h), one file per command, the chart
// commands' session and options, and the Windows main. It uses every other
// folder of refhost; nothing uses it.
//
// The commands of qmhost, the reference host.
//
// Every command reads its words after the program name, writes data to the
// console's standard output and messages to its error stream, and returns
// an exit code of console.h. Paths are host paths (GBK); the Windows main
// hands them over as the system gave them.
#ifndef QUILLMARK_REFHOST_CLI_COMMANDS_H_
#define QUILLMARK_REFHOST_CLI_COMMANDS_H_

#include <string>
#include <vector>

#include "refhost/session/plugin_session.h"

namespace qm::refhost {

class Console;

// What the commands need from the program around them.
struct HostEnvironment {
  // The folder of the program (ending in a separator): Quillmark.dll lies
  // there. Nothing is written into it.
  std::string programFolder;
  // Loads the plug-in library at `path` and returns its DllGetPluginObject,
  // or null with a GBK `error`. The library stays loaded until the program
  // ends. Null when the program cannot load libraries.
  PluginEntry (*loadPlugin)(const std::string& path, std::string& error) = nullptr;
  // The file version of the version record of the library at `path`
  // ("1.2.3"), or empty when there is none to read. Null when the program
  // cannot read version records.
  std::string (*libraryVersion)(const std::string& path) = nullptr;
};


// Runs the command line `args` (the words after the program name).
int RunQmhost(const std::vector<std::string>& args, Console& console, const HostEnvironment& env);

// The commands, each with `args[begin]` the first word after its name.
int RunHisboard(const std::vector<std::string>& args, std::size_t begin, Console& console);
int RunSample(const std::vector<std::string>& args, std::size_t begin, Console& console);
int RunInfo(const std::vector<std::string>& args, std::size_t begin, Console& console,
            const HostEnvironment& env);
int RunSeries(const std::vector<std::string>& args, std::size_t begin, Console& console,
              const HostEnvironment& env);
int RunCompute(const std::vector<std::string>& args, std::size_t begin, Console& console,
               const HostEnvironment& env);
int RunAvgprice(const std::vector<std::string>& args, std::size_t begin, Console& console,
                const HostEnvironment& env);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_COMMANDS_H_
