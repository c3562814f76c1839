// The commands of qmhost, the reference host.
//
// Every command reads its words after the program name, writes data to the
// console's standard output and messages to its error stream, and returns
// an exit code of console.h. Paths are host paths (GBK); the Windows main
// hands them over as the system gave them.
#ifndef QUILLMARK_REFHOST_COMMANDS_H_
#define QUILLMARK_REFHOST_COMMANDS_H_

#include <string>
#include <vector>

namespace qm::refhost {

class Console;

// Runs the command line `args` (the words after the program name).
int RunQmhost(const std::vector<std::string>& args, Console& console);

// Runs "hisboard ..." with `args[begin]` the word after "hisboard".
int RunHisboard(const std::vector<std::string>& args, std::size_t begin, Console& console);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_COMMANDS_H_
