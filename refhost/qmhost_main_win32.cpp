// The console program qmhost.exe: the command line as the system gives it
// (code page 936 under the wrapper), UTF-8 on both output streams, and the
// commands of commands.h.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "refhost/commands.h"
#include "refhost/console.h"

int main(int argc, char** argv) {
  // Bytes out exactly as written: no CRLF translation; a console shows UTF-8.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  std::ios::sync_with_stdio(false);

  std::vector<std::string> args(argv + 1, argv + argc);
  // The wrapper bin/qmhost sets QMHOST_UNIX_PATHS when it turned Unix paths
  // into drive Z: paths; messages then show them as the user typed them.
  const char* unixPaths = std::getenv("QMHOST_UNIX_PATHS");
  qm::refhost::Console console(std::cout, std::cerr, _isatty(_fileno(stderr)) != 0);
  console.SetUnixPaths(unixPaths != nullptr && unixPaths[0] == '1');
  const int code = qm::refhost::RunQmhost(args, console);
  std::cout.flush();
  std::cerr.flush();
  return code;
}
