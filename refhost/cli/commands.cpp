/*
 * Turns the first word of the command line into one call of a command's function and hands that
 * function's exit code back unchanged. Help and version requests are answered here, without
 * loading the plug-in. The other words are passed on unparsed, so each command checks its own
 * options. No state is kept between calls.
 */
#include "refhost/cli/commands.h"

#include "refhost/cli/build_info.h"
#include "refhost/data/host_files.h"
#include "refhost/console/console.h"
#if defined(_WIN32)
#include "refhost/cli/chart_commands.h"
#endif

namespace qm::refhost {
namespace {

// Kept by hand apart from the dispatch in RunQmhost: a command added, renamed or dropped there
// needs its line changed here too, and so do the exit codes if their meaning changes.
constexpr const char kHelp[] =
    "usage: qmhost COMMAND [ARGS...]\n"
    "\n"
    "The reference host of the Quillmark plug-in: it serves a data root on disk\n"
    "(quotes, sectors, the sector history) and loads Quillmark.dll as the host does.\n"
    "\n"
    "commands:\n"
    "  info --root DIR                             the data root and what the plug-in files\n"
    "  series --root DIR CODE                      a stock's bars as the plug-in reads them\n"
    "  compute --root DIR --sector CODE            the indicator groups' values for a sector\n"
    "  avgprice --root DIR --sector CODE           a sector's average stock price index\n"
    "  render --root DIR --sector CODE --out F     a PNG of the sector's average-price chart pane\n"
    "  show --root DIR --sector CODE               that chart pane in a window\n"
    "  sample DIR                                  write a synthetic data root\n"
    "  hisboard dump FILE                          print a HisBoard.dat as CSV\n"
    "  hisboard query FILE --sector CODE --date D  a sector's members on a date\n"
    "  hisboard build CSV OUT                      write a HisBoard.dat from CSV rows\n"
    "  --version                                   qmhost's and the library's versions\n"
    "\n"
    "info, series, compute, avgprice, render and show need --root: nothing is\n"
    "written beside the program unless asked (qmhost sample DIR writes a sample\n"
    "data root to try them on).\n"
    "Every command takes --help. Exit codes: 0 done; 1 a file failed to load or\n"
    "could not be written, or another failure such as memory running out; 2 bad\n"
    "input (the command line or an input file); 3 with --strict of compute and\n"
    "avgprice, a report was made (on the data, its coverage or an output that is\n"
    "not finite) and nothing written.\n";

}  // namespace

int RunQmhost(const std::vector<std::string>& args, Console& console, const HostEnvironment& env) {
  // This test must come first, since args[0] below needs at least one word. The help goes to the
  // error stream here, so that redirected standard output stays empty when no command was given.
  if (args.empty()) {
    console.err() << kHelp;
    return kExitBadInput;
  }
  const std::string& command = args[0];
  // Only the first word is compared: "compute --help" goes on to RunCompute, while "--help
  // compute" prints this general text and ignores the rest.
  if (command == "--help" || command == "-h" || command == "help") {
    console.out() << kHelp;
    return kExitOk;
  }
  if (command == "--version" || command == "version") {
    if (args.size() > 1) {
      console.Error("--version: unexpected '" + args[1] + "' (see 'qmhost --help')");
      return kExitBadInput;
    }
    console.out() << "qmhost " << BuildVersion() << " (commit " << BuildCommit() << ")\n";
    // The library beside the program, which the commands load: its own
    // version record says which one it is.
    if (env.libraryVersion != nullptr) {
      // Only a path is built here, so a library that is missing or unreadable gives an empty
      // version. That is printed as such and the exit code stays kExitOk.
      const std::string dll = JoinPath(env.programFolder, "Quillmark.dll");
      const std::string version = env.libraryVersion(dll);
      console.Print("Quillmark.dll " + (version.empty() ? "missing, or without a version record" : version) +
                    " (" + console.ShowPath(dll) + ")\n");
    }
    return kExitOk;
  }
  // The 1 is the index of the first word after the command's name: for "sample DIR", args[1] is
  // DIR. This command and sample get no env, so they have no plug-in loader.
  if (command == "hisboard") return RunHisboard(args, 1, console);
  if (command == "sample") return RunSample(args, 1, console);
  if (command == "info") return RunInfo(args, 1, console, env);
  if (command == "series") return RunSeries(args, 1, console, env);
  if (command == "compute") return RunCompute(args, 1, console, env);
  if (command == "avgprice") return RunAvgprice(args, 1, console, env);
#if defined(_WIN32)
  // In a build for another platform these two words fall through to the unknown-command error.
  if (command == "render") return RunRender(args, 1, console, env);
  if (command == "show") return RunShow(args, 1, console, env);
#endif
  console.Error("unknown command '" + command + "' (see 'qmhost --help')");
  return kExitBadInput;
}

}  // namespace qm::refhost
