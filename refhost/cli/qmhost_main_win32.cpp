// The console program qmhost.exe: the command line as the system gives it
// (code page 936 under the wrapper), UTF-8 on both output streams, the
// plug-in library loaded with LoadLibrary, and the commands of commands.h.
//
// Whatever happens inside a command, the program ends with one of its
// documented exit codes: a failure the commands do not report themselves
// (memory running out, an exception of the runtime) ends it with code 1 and
// one line on standard error.
//
// QMHOST_ALLOCATION_LIMIT=N makes every single request for more than N bytes
// of memory fail as when memory runs out, so that tests can see how qmhost
// ends then.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "refhost/cli/commands.h"
#include "refhost/console/console.h"

namespace {

// The folder of this program, ending in a separator.
std::string ProgramFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  const std::size_t cut = folder.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

// Loads the library as the host does; it stays loaded until the process ends.
qm::refhost::PluginEntry LoadPlugin(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error = "LoadLibrary failed (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  FARPROC entry = GetProcAddress(module, "DllGetPluginObject");
  if (entry == nullptr) {
    error = "the library exports no DllGetPluginObject";
    FreeLibrary(module);
    return nullptr;
  }
  return reinterpret_cast<qm::refhost::PluginEntry>(reinterpret_cast<void*>(entry));
}

// The largest single request for memory that succeeds: QMHOST_ALLOCATION_LIMIT
// when set to a number, no limit otherwise.
std::size_t AllocationLimit() {
  static const std::size_t limit = [] {
    const char* text = std::getenv("QMHOST_ALLOCATION_LIMIT");
    if (text == nullptr || text[0] == '\0') return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(std::strtoul(text, nullptr, 10));
  }();
  return limit;
}

void* Allocate(std::size_t size) {
  if (size <= AllocationLimit()) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  }
  throw std::bad_alloc();
}

// Reports a failure that no command reported, on one line: `what`, then
// `detail` with its line breaks turned into spaces. Allocates nothing, since
// memory may have run out.
void ReportUnexpected(const char* what, const char* detail = "") {
  std::cout.flush();
  std::cerr << "qmhost: " << what;
  for (const char* c = detail; *c != '\0'; ++c) std::cerr.put(*c == '\r' || *c == '\n' ? ' ' : *c);
  std::cerr << '\n';
  std::cerr.flush();
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The wrapper bin/qmhost sets QMHOST_UNIX_PATHS when it turned Unix paths
  // into drive Z: paths; messages then show them as the user typed them.
  const char* unixPaths = std::getenv("QMHOST_UNIX_PATHS");
  // Progress rewrites one line on a terminal and writes plain lines to a
  // log or a pipe.
  qm::refhost::Console console(std::cout, std::cerr,
                               _isatty(_fileno(stderr)) != 0 ? qm::refhost::ProgressMode::kTerminal
                                                            : qm::refhost::ProgressMode::kLines);
  console.SetUnixPaths(unixPaths != nullptr && unixPaths[0] == '1');
  qm::refhost::HostEnvironment env;
  env.programFolder = ProgramFolder();
  env.loadPlugin = &LoadPlugin;
  const int code = qm::refhost::RunQmhost(args, console, env);
  std::cout.flush();
  std::cerr.flush();
  return code;
}

}  // namespace

// Plain malloc underneath, as the runtime's own operator new; the runtime's
// operator delete frees with free().
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }

int main(int argc, char** argv) {
  // Bytes out exactly as written: no CRLF translation; a console shows UTF-8.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  // A crash in the plug-in ends the program instead of opening a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  std::ios::sync_with_stdio(false);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    ReportUnexpected("out of memory");
  } catch (const std::exception& e) {
    ReportUnexpected("unexpected failure: ", e.what());
  } catch (...) {
    ReportUnexpected("unexpected failure");
  }
  return 1;
}
