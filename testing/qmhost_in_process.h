// Test support for the command tests: qmhost run in this process, as a new
// process would run it, with its standard output and error captured.
#ifndef QUILLMARK_TESTING_QMHOST_IN_PROCESS_H_
#define QUILLMARK_TESTING_QMHOST_IN_PROCESS_H_

#include <sstream>
#include <string>
#include <vector>

#include "entry/sector_plugin.h"
#include "refhost/cli/command_support.h"
#include "refhost/cli/commands.h"
#include "refhost/console/console.h"
#include "testing/fake_host.h"

namespace qm::refhost {

// What a run of qmhost ended with.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// The plug-in's portable core, linked into the test, as the library that
// qmhost loads.
inline PluginEntry LoadCore(const std::string&, std::string&) { return &CreatePluginObject; }

// A library that is not there.
inline PluginEntry LoadNothing(const std::string&, std::string& error) {
  error = LibraryLoadFailure(126, false);
  return nullptr;
}

// Runs qmhost's words `args` with `env`, in a module reset before and after
// as a new process would find it; progress is off.
inline Outcome Qmhost(const std::vector<std::string>& args, const HostEnvironment& env) {
  std::ostringstream out, err;
  Console console(out, err, false);
  const int code = RunQmhost(args, console, env);
  return {code, out.str(), err.str()};
}

// The same with `load` as the way qmhost loads its plug-in library.
inline Outcome Qmhost(const std::vector<std::string>& args,
                      PluginEntry (*load)(const std::string&, std::string&) = &LoadCore) {
  HostEnvironment env;
  env.loadPlugin = load;
  return Qmhost(args, env);
}

}  // namespace qm::refhost

#endif  // QUILLMARK_TESTING_QMHOST_IN_PROCESS_H_
