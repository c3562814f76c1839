// What several commands share: usage errors, the data root and its
// options, numbers from the command line.
#ifndef QUILLMARK_REFHOST_CLI_COMMAND_SUPPORT_H_
#define QUILLMARK_REFHOST_CLI_COMMAND_SUPPORT_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "refhost/cli/args.h"
#include "refhost/data/data_root.h"
#include "refhost/session/host_objects.h"
#include "refhost/session/host_session.h"
#include "refhost/session/plugin_session.h"

namespace qm::refhost {

class Console;
struct HostEnvironment;

// Prints "qmhost: COMMAND: MESSAGE (see 'qmhost COMMAND --help')" and returns kExitBadInput.
int UsageError(Console& console, const std::string& command, const std::string& message);

// The seconds since `start`, and seconds as the commands' notes write them
// ("1.23 s").
double SecondsSince(std::chrono::steady_clock::time_point start);
std::string SecondsText(double seconds);

// The options that shape the host: --no-flow-outputs, --from DATE, --to DATE,
// --raw-units.
extern const OptionSpec kHostOptionSpecs[4];

// The load options that `parsed` asks for (--raw-units).
DataRootOptions RootOptionsOf(const ParsedArgs& parsed);

// Reads the host options out of `parsed`; false with a GBK `error` for a
// date that does not parse or --from after --to.
bool ReadHostOptions(const ParsedArgs& parsed, HostOptions& options, std::string& error);

// Parses a number of bytes: decimal digits, optionally followed by K, M or
// G (in either case) for 1024, 1024² or 1024³ of them, with nothing else
// around; false for any other text and for a count beyond 2⁶⁴ − 1. Allocates
// nothing (it runs while memory is being asked for).
bool ParseByteCount(std::string_view text, std::uint64_t& bytes);

// Parses a whole decimal number in [min, max]; false otherwise.
bool ParseIntIn(const std::string& text, long long min, long long max, long long& value);

// The coefficient option --`name` of `parsed` into `value`: true when it is
// absent (`value` unchanged) or a decimal number whose 32-bit float is
// finite (ParseFloatArg); false with a GBK `error` otherwise, which says
// "too large" with the limit for a number beyond that range.
bool ReadCoefficientOption(const ParsedArgs& parsed, const char* name, float& value,
                           std::string& error);

// The data root that --root names. False after saying that none was given:
// the command then ends with kExitBadInput.
bool ResolveRoot(const ParsedArgs& parsed, Console& console, std::string& root);

// Opens `session` on the data root `root` with `options` (whose root and
// console it sets: the console shows the load's progress); on failure
// prints the file, line and column and returns false.
bool OpenSession(const std::string& root, SessionOptions options, Console& console,
                 HostSession& session);

// Whether the output `out` that option `option` of `command` names would
// replace or mix with an input of the data root `root`, the root the command
// runs on (root_inputs.h FindInputOfRoot), by whatever path it is named: a
// file (or, with `folder`, the folder of --all-sectors) that is sectors.csv,
// calendar.csv, units.csv or the same file as one of them or as a quote
// file, or lies in the quote folder (at any depth) or the sector history's
// folder; a folder that is or holds the root or its quote folder; an input
// of any other data root above `out` (RefuseOutputOverAnyRoot); or whose own
// name no file can have (FileNameProblem: a device such as CONIN$ or NUL, a
// trailing dot). Then it prints which input or why, and that nothing was
// written, and returns true; the caller ends with kExitBadInput before
// writing anything.
bool RefuseOutputOverRoot(Console& console, const std::string& command, const std::string& option,
                          const std::string& out, const std::string& root, bool folder = false);

// The same for a command that runs on no root (sample DIR, hisboard build
// OUT): whether `out` would be an input of a data root above it
// (root_inputs.h FindInputOfRootAbove), the input whose relative path is
// `allowed` aside; then it prints which and returns true.
bool RefuseOutputOverAnyRoot(Console& console, const std::string& command,
                             const std::string& option, const std::string& out, bool folder,
                             const char* allowed = nullptr);

// The message for the file `path` that a write could not make, the
// system's `reason` given: "PATH: cannot be written: WHY", WHY as
// WriteFailureReason (host_files.h) tells it.
std::string CannotBeWritten(const Console& console, const std::string& path,
                            const std::string& reason);

// The UTF-8 byte-order mark that CSV files begin with, so that a
// spreadsheet shows their Chinese headers right; pandas reads past it.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Whether a CSV begins with kUtf8Bom: a file (`toFile`) unless --no-bom,
// standard output only with --bom. False with `error` when both are given.
bool ReadBomOption(const ParsedArgs& parsed, bool toFile, bool& bom, std::string& error);

// The plug-in library that --dll names, or else Quillmark.dll beside qmhost.
std::string PluginPath(const ParsedArgs& parsed, const HostEnvironment& env);

// Why the system's loader did not load the plug-in library: its error
// `code` (GetLastError after LoadLibrary) in words a user can act on, the
// code kept in brackets; `exists` tells whether a file lies at the path.
std::string LibraryLoadFailure(unsigned long code, bool exists);

// Loads the library at `dll` and finds its DllGetPluginObject; null after
// printing why it could not.
PluginEntry LoadPluginEntry(const std::string& dll, const HostEnvironment& env, Console& console);

// Starts the plug-in library at `dll` in the open `session`; false after
// printing why the library does not load or the plug-in does not start.
bool StartPlugin(const std::string& dll, const HostEnvironment& env, Console& console,
                 HostSession& session);

// Writes each of `reports` as a note on `console`.
void SayReports(Console& console, const Reports& reports);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_COMMAND_SUPPORT_H_
