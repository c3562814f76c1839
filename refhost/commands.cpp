/*
 * Picks the command by the first word and returns its exit code. The whole argument list is passed
 * on with the index of the next word, so "hisboard dump F" reaches RunHisboard with index 1, at
 * "dump".
 */
#include "refhost/commands.h"

#include "refhost/console.h"

namespace qm::refhost {
namespace {

constexpr const char kHelp[] =
    "usage: qmhost COMMAND [ARGS...]\n"
    "\n"
    "The reference host of the Quillmark plug-in.\n"
    "\n"
    "commands:\n"
    "  hisboard dump FILE                          print a HisBoard.dat as CSV\n"
    "  hisboard query FILE --sector CODE --date D  a sector's members on a date\n"
    "  hisboard build CSV OUT                      write a HisBoard.dat from CSV rows\n"
    "\n"
    "Every command takes --help. Exit codes: 0 done; 1 a file failed to load or\n"
    "could not be written; 2 bad input (the command line or an input file).\n";

}  // namespace

int RunQmhost(const std::vector<std::string>& args, Console& console) {
  if (args.empty()) {
    // A missing command is an error, so the help goes to the error stream with a failing code;
    // help asked for is data on standard output.
    console.err() << kHelp;
    return kExitBadInput;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    console.out() << kHelp;
    return kExitOk;
  }
  if (command == "hisboard") return RunHisboard(args, 1, console);
  console.Error("unknown command '" + command + "' (see 'qmhost --help')");
  return kExitBadInput;
}

}  // namespace qm::refhost
