// The console program qmhost.exe: the command line read in UTF-16 and
// turned into the host's GBK, both output streams UTF-8 bytes to a file or
// a pipe and UTF-16 text to a console (WriteConsoleW, in any code page),
// the plug-in library loaded with LoadLibrary, and the commands of
// commands.h.
//
// Inside the host every path is GBK, as the plug-in takes it. A path that
// GBK cannot hold (an emoji, a character outside code page 936) still works
// for the files qmhost opens itself: it is replaced by the system's short
// form of its existing part, which is plain ASCII, and messages show the
// path as it was given. The data root is refused instead, since the
// plug-in receives it as GBK text.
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
#include <shellapi.h>
#include <winver.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "refhost/cli/command_support.h"
#include "refhost/cli/commands.h"
#include "refhost/console/console.h"
#include "refhost/console/console_stream_win32.h"
#include "refhost/data/host_files.h"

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
    const DWORD code = GetLastError();
    error = qm::refhost::LibraryLoadFailure(code, qm::refhost::Exists(path));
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

// The file version of the version record of the library at `path`, as
// "major.minor.patch"; empty when it has none (or is missing).
std::string LibraryVersion(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return std::string();
  std::vector<char> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
    return std::string();
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
         "." + std::to_string(HIWORD(fixed->dwFileVersionLS));
}

// True when QMHOST_ALLOCATION_LIMIT is unset, empty or a number of bytes
// (ParseByteCount), with that number (or no limit) in `limit`.
bool ReadAllocationLimit(std::size_t& limit) {
  limit = static_cast<std::size_t>(-1);
  const char* text = std::getenv("QMHOST_ALLOCATION_LIMIT");
  if (text == nullptr || text[0] == '\0') return true;
  std::uint64_t bytes = 0;
  if (!qm::refhost::ParseByteCount(text, bytes)) return false;
  if (bytes < limit) limit = static_cast<std::size_t>(bytes);
  return true;
}

// The largest single request for memory that succeeds: QMHOST_ALLOCATION_LIMIT
// when set to a number of bytes, no limit otherwise (main refuses any other
// text before the first command runs).
std::size_t AllocationLimit() {
  static const std::size_t limit = [] {
    std::size_t value = 0;
    ReadAllocationLimit(value);
    return value;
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
// `detail` with its line breaks turned into spaces. Written through the C
// stream after flushing the C++ ones, and allocating nothing: memory may
// have run out, even before the C++ streams had their buffers.
void ReportUnexpected(const char* what, const char* detail = "") {
  std::cout.flush();
  std::cerr.flush();
  std::fputs("qmhost: ", stderr);
  std::fputs(what, stderr);
  for (const char* c = detail; *c != '\0'; ++c) std::fputc(*c == '\r' || *c == '\n' ? ' ' : *c, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// `wide` in code page 936 in `gbk`; false when a character has no GBK form.
bool ToGbk(const std::wstring& wide, std::string& gbk) {
  gbk.clear();
  if (wide.empty()) return true;
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) return false;
  gbk.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &gbk[0], n,
                      nullptr, &lossy);
  return !lossy;
}

std::string ToUtf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr,
                        nullptr);
  return out;
}

// The short form of `path` when it exists, or of its folder followed by
// its last name when only the folder does; empty when there is none.
std::wstring ShortForm(const std::wstring& path) {
  wchar_t buffer[32768];
  DWORD n = GetShortPathNameW(path.c_str(), buffer, 32768);
  if (n > 0 && n < 32768) return std::wstring(buffer, n);
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut == 0) return std::wstring();
  n = GetShortPathNameW(path.substr(0, cut).c_str(), buffer, 32768);
  if (n == 0 || n >= 32768) return std::wstring();
  return std::wstring(buffer, n) + path.substr(cut);
}

// The command line's arguments after the program's name, in GBK. False,
// after saying why, when one cannot be given to the host.
bool Arguments(qm::refhost::Console& console, std::vector<std::string>& args) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return false;
  bool ok = true;
  for (int i = 1; i < count && ok; ++i) {
    std::wstring arg = wide[i];
    std::string gbk;
    if (!ToGbk(arg, gbk)) {
      // "--name=value" carries its path after the '='.
      std::wstring prefix;
      if (arg.compare(0, 2, L"--") == 0 && arg.find(L'=') != std::wstring::npos) {
        prefix = arg.substr(0, arg.find(L'=') + 1);
        arg.erase(0, prefix.size());
      }
      const bool root = prefix == L"--root=" || (prefix.empty() && !args.empty() && args.back() == "--root");
      std::string shortGbk, prefixGbk;
      const std::wstring shortForm = root ? std::wstring() : ShortForm(arg);
      if (root) {
        ok = false;
      } else if (!shortForm.empty() && ToGbk(shortForm, shortGbk) && ToGbk(prefix, prefixGbk)) {
        console.AddPathAlias(shortGbk, ToUtf8(arg));
        gbk = prefixGbk + shortGbk;
      } else {
        ok = false;
      }
      if (!ok) {
        // Written directly: the message holds text that GBK cannot hold.
        console.err() << "qmhost: " << console.ShowUtf8Path(ToUtf8(arg))
                      << (root ? ": the data root holds characters outside code page 936 (GBK), "
                                 "in which the plug-in receives it\n"
                               : ": the path holds characters outside code page 936 (GBK) and "
                                 "has no short form (only what exists has one: a new file's "
                                 "own name must be GBK)\n");
      }
    }
    args.push_back(gbk);
  }
  LocalFree(wide);
  return ok;
}

int Run() {
  // The wrapper bin/qmhost sets QMHOST_UNIX_PATHS when it turned Unix paths
  // into drive Z: paths; messages then show them as the user typed them.
  const char* unixPaths = std::getenv("QMHOST_UNIX_PATHS");
  // Progress rewrites one line on a terminal and writes plain lines to a
  // log or a pipe.
  qm::refhost::Console console(std::cout, std::cerr,
                               _isatty(_fileno(stderr)) != 0 ? qm::refhost::ProgressMode::kTerminal
                                                            : qm::refhost::ProgressMode::kLines);
  console.SetUnixPaths(unixPaths != nullptr && unixPaths[0] == '1');
  std::vector<std::string> args;
  if (!Arguments(console, args)) return qm::refhost::kExitBadInput;
  qm::refhost::HostEnvironment env;
  env.programFolder = ProgramFolder();
  env.loadPlugin = &LoadPlugin;
  env.libraryVersion = &LibraryVersion;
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

int main() {
  // Bytes out exactly as written to a file or a pipe: no CRLF translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A crash in the plug-in ends the program instead of opening a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  std::size_t limit = 0;
  if (!ReadAllocationLimit(limit)) {
    // Read as 0 or 1 byte, it would end every command with "out of memory".
    std::fputs("qmhost: QMHOST_ALLOCATION_LIMIT '", stderr);
    for (const char* c = std::getenv("QMHOST_ALLOCATION_LIMIT"); *c != '\0'; ++c) {
      const unsigned char byte = static_cast<unsigned char>(*c);
      if (byte >= 0x20 && byte < 0x7F)
        std::fputc(byte, stderr);
      else
        std::fprintf(stderr, "\\x%02X", byte);
    }
    std::fputs("' is not a whole number of bytes (digits, optionally followed by K, M or G)\n",
               stderr);
    return qm::refhost::kExitBadInput;
  }
  try {
    // Inside the handler: the unsynchronised streams allocate their buffers.
    std::ios::sync_with_stdio(false);
    // A stream that is a console gets UTF-16 text in whatever code page the
    // console has; the others get the UTF-8 bytes.
    qm::refhost::ConsoleStreams consoleStreams;
    return Run();
  } catch (const std::bad_alloc&) {
    ReportUnexpected("out of memory");
  } catch (const std::exception& e) {
    ReportUnexpected("unexpected failure: ", e.what());
  } catch (...) {
    ReportUnexpected("unexpected failure");
  }
  return 1;
}
