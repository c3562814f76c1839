/*
 * Turns parsed command-line words into checked values, an open data root and a started plug-in.
 * Option readers such as ReadHostOptions hand an error text back to the caller, while steps such
 * as ResolveRoot, OpenSession and StartPlugin print it themselves, so their callers only have to
 * return an exit code. The two RefuseOutput functions answer the other way round from the rest:
 * true means that the command must stop. They have to run before anything is written.
 */
#include "refhost/cli/command_support.h"

#include <cstdio>

#include "refhost/cli/commands.h"
#include "refhost/cli/root_inputs.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/dates.h"
#include "refhost/data/host_files.h"
#include "refhost/data/number_text.h"

namespace qm::refhost {

// The flag marks an option that takes a value: --from and --to are followed by a date, the other
// two stand alone.
const OptionSpec kHostOptionSpecs[4] = {
    {"no-flow-outputs", false}, {"from", true}, {"to", true}, {"raw-units", false}};

// --strict is read here too but is not among kHostOptionSpecs, so a command that offers it has to
// list it in its own specs.
DataRootOptions RootOptionsOf(const ParsedArgs& parsed) {
  DataRootOptions options;
  options.rawUnits = parsed.Has("raw-units");
  options.strictNames = parsed.Has("strict");
  return options;
}

// The steady clock is not moved by changes to the system time, so the difference cannot turn
// negative.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// Returns the exit code so that a command can print and leave in one return statement.
int UsageError(Console& console, const std::string& command, const std::string& message) {
  console.Error(command + ": " + message + " (see 'qmhost " + command + " --help')");
  return kExitBadInput;
}

bool ReadHostOptions(const ParsedArgs& parsed, HostOptions& options, std::string& error) {
  options.flowOutputs = !parsed.Has("no-flow-outputs");
  for (const char* name : {"from", "to"}) {
    // An absent option leaves its field as the caller passed it; the range check below reads 0 as
    // "no limit given".
    if (!parsed.Has(name)) continue;
    std::uint32_t date = 0;
    if (!ParseDate(parsed.Value(name), date)) {
      error = std::string("--") + name + " '" + parsed.Value(name) +
              "' is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)";
      return false;
    }
    (std::string(name) == "from" ? options.from : options.to) = static_cast<std::int32_t>(date);
  }
  // Compared only when both ends are set. Equal dates pass and select a single day.
  if (options.from != 0 && options.to != 0 && options.from > options.to) {
    error =
        "--from " + std::to_string(options.from) + " is after --to " + std::to_string(options.to);
    return false;
  }
  return true;
}

// Reads the suffix first, as a shift, then the digits before it: "64K" gives shift 10 and 64 << 10
// = 65536. `bytes` is written only on success.
bool ParseByteCount(std::string_view text, std::uint64_t& bytes) {
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: break;
    }
  }
  // A suffix alone, such as "K", leaves nothing here and is refused by the next test.
  if (shift != 0) text.remove_suffix(1);
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With v =
    // 1844674407370955161 a further digit 5 still fits, giving 2⁶⁴ − 1, and a 6 is refused.
    if (v > (~std::uint64_t{0} - digit) / 10) return false;
    v = v * 10 + digit;
  }
  // The shift could push high bits out. With G the largest count is 2³⁴ − 1 = 17179869183; one
  // more is refused.
  if (shift != 0 && v > (~std::uint64_t{0} >> shift)) return false;
  bytes = v << shift;
  return true;
}

bool ParseIntIn(const std::string& text, long long min, long long max, long long& value) {
  // At most 18 digits keep v below 10¹⁸, well inside a long long, so the loop needs no overflow
  // test. Leading zeros count towards the 18, and a sign is refused as a non-digit.
  if (text.empty() || text.size() > 18) return false;
  long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  value = v;
  return true;
}

bool ReadCoefficientOption(const ParsedArgs& parsed, const char* name, float& value,
                           std::string& error) {
  // True covers absence as well, so a caller that must know whether the option was given has to
  // ask parsed.Has itself.
  if (!parsed.Has(name)) return true;
  const std::string& text = parsed.Value(name);
  switch (ParseFloatArg(text, value)) {
    case FloatArg::kNumber:
      return true;
    case FloatArg::kTooLarge:
      // Infinity would reach the calculation (and, typed into a field, the
      // saved parameters): refuse it, saying what the limit is.
      error = std::string("--") + name + " '" + text + "' is too large for a 32-bit float (at most " +
              kFloatLimitText + ")";
      return false;
    case FloatArg::kNotANumber:
      break;
  }
  error = std::string("--") + name + " '" + text + "' is not a number";
  return false;
}

bool ResolveRoot(const ParsedArgs& parsed, Console& console, std::string& root) {
  if (parsed.Has("root")) {
    // Taken as given; whether a data root lies there shows only when OpenSession reads it.
    root = parsed.Value("root");
    return true;
  }
  // Nothing is written beside the program unless asked: a sample root is
  // made only by 'qmhost sample'.
  console.Error("no data root: give --root DIR (qmhost sample DIR writes a sample data root)");
  return false;
}

bool OpenSession(const std::string& root, SessionOptions options, Console& console,
                 HostSession& session) {
  // `options` is the function's own copy, so setting these fields does not reach the caller's.
  options.root = root;
  options.load.console = &console;
  InputError error;
  if (session.Open(options, error)) return true;
  console.Error(error.Format(console.ShowPath(error.path)));
  return false;
}

namespace {

// What `hit` says of an output, as a refusal words it ("is the sector list
// /r/sectors.csv of the data root"); `inUse` for the root the command runs on.
std::string InputHitText(const Console& console, const InputHit& hit, bool inUse) {
  using Relation = InputHit::Relation;
  // A null `input` means that the output hit the root folder itself. This has to be settled first,
  // because the lines below dereference `input`.
  if (hit.input == nullptr)
    return hit.relation == Relation::kHolds
               ? "holds the data root " + console.ShowPath(hit.root)
               : "is the data root " + console.ShowPath(hit.root) + " itself";
  const std::string where = std::string(hit.input->what) + " " +
                            console.ShowPath(JoinPath(hit.root, hit.input->relative)) +
                            (inUse ? " of the data root" : " of a data root");
  // A quote file is named by itself, with `where` telling the place it is in, so this goes before
  // the wording by relation.
  if (!hit.quoteFile.empty())
    return "is the quote file '" + GbkExcerpt(hit.quoteFile) + "' in " + where;
  switch (hit.relation) {
    case Relation::kLiesIn: return "lies in " + where;
    case Relation::kHolds: return "holds " + where;
    // kNone would also end up here, so callers rule it out before asking for a refusal.
    default: return "is " + where;
  }
}

// Prints the refusal of `out`, which `hit` found among a root's inputs, and
// returns true.
bool RefuseForInput(Console& console, const std::string& command, const std::string& option,
                    const std::string& out, const InputHit& hit, bool inUse, bool folder) {
  console.Error(command + ": " + option + " " + console.ShowPath(out) + " " +
                InputHitText(console, hit, inUse) +
                (inUse ? ", an input of this command" : ", an input of that root") +
                ": nothing written; give " + (folder ? "a folder" : "a file") +
                " outside the root's inputs");
  return true;
}

}  // namespace

bool RefuseOutputOverRoot(Console& console, const std::string& command, const std::string& option,
                          const std::string& out, const std::string& root, bool folder) {
  // Three tests in order: the output's own name, the inputs of this command's root, then those of
  // any root above the output. Only the last part of the path is checked as a name; for a folder,
  // "." and ".." pass because they name existing folders.
  std::string parent, name;
  SplitPath(out, parent, name);
  // A device name opens the device, not a file, and only the write would tell.
  if (!(folder && (name == "." || name == ".."))) {
    const std::string why = FileNameProblem(name);
    if (!why.empty()) {
      console.Error(command + ": " + option + " " + console.ShowPath(out) + ": the name '" +
                    GbkExcerpt(name) + "' " + why + ": nothing written");
      return true;
    }
  }
  // Asked before the wider search, so that an input of the command's own root is reported as such
  // and not as one of "a data root".
  const InputHit hit = FindInputOfRoot(out, folder, root);
  if (hit.relation != InputHit::Relation::kNone)
    return RefuseForInput(console, command, option, out, hit, true, folder);
  return RefuseOutputOverAnyRoot(console, command, option, out, folder);
}

bool RefuseOutputOverAnyRoot(Console& console, const std::string& command,
                             const std::string& option, const std::string& out, bool folder,
                             const char* allowed) {
  // `allowed` exempts one input by its relative path; RefuseOutputOverRoot leaves it null, which
  // exempts none.
  const InputHit hit = FindInputOfRootAbove(out, folder, allowed);
  if (hit.relation == InputHit::Relation::kNone) return false;
  return RefuseForInput(console, command, option, out, hit, false, folder);
}

std::string CannotBeWritten(const Console& console, const std::string& path,
                            const std::string& reason) {
  return console.ShowPath(path) + ": cannot be written: " +
         WriteFailureReason(path, reason, &console);
}

bool ReadBomOption(const ParsedArgs& parsed, bool toFile, bool& bom, std::string& error) {
  if (parsed.Has("bom") && parsed.Has("no-bom")) {
    error = "give either --bom or --no-bom";
    return false;
  }
  // Each target has one option that changes its default; the other is accepted without effect, as
  // --no-bom is on standard output.
  bom = toFile ? !parsed.Has("no-bom") : parsed.Has("bom");
  return true;
}

std::string PluginPath(const ParsedArgs& parsed, const HostEnvironment& env) {
  return parsed.Value("dll", JoinPath(env.programFolder, "Quillmark.dll"));
}

// The code is a parameter, so the caller must fetch it right after the failed load, before another
// system call replaces it.
std::string LibraryLoadFailure(unsigned long code, bool exists) {
  const std::string number = " (error " + std::to_string(code) + ")";
  // The system's codes: 126 a module not found, 193, 11 and 216 a file
  // that is no image for this machine, 5 access denied, 1114 a DllMain
  // that returned FALSE.
  if (!exists)
    return "no such file" + number +
           ": give the plug-in library with --dll, or keep Quillmark.dll beside qmhost.exe";
  switch (code) {
    case 193:
    case 11:
    case 216:
      return "not a 32-bit Windows DLL (a 64-bit, damaged or truncated file" + number +
             "): use the Quillmark.dll of the release";
    // LoadLibrary reports 126 for a missing library file as well. That case was answered above
    // through `exists`, which leaves a missing dependency.
    case 126:
      return "a library it needs is missing" + number;
    case 5:
      return "access denied" + number;
    case 1114:
      return "its start-up (DllMain) failed" + number;
    default:
      return "LoadLibrary failed" + number;
  }
}

PluginEntry LoadPluginEntry(const std::string& dll, const HostEnvironment& env, Console& console) {
  // The loader comes from the environment as a function that may be null; this is tested before
  // the call.
  if (env.loadPlugin == nullptr) {
    console.Error("this qmhost cannot load plug-in libraries");
    return nullptr;
  }
  std::string error;
  const PluginEntry entry = env.loadPlugin(dll, error);
  if (entry == nullptr) console.Error(console.ShowPath(dll) + ": " + error);
  return entry;
}

bool StartPlugin(const std::string& dll, const HostEnvironment& env, Console& console,
                 HostSession& session) {
  const PluginEntry entry = LoadPluginEntry(dll, env, console);
  // LoadPluginEntry has already printed the reason, so nothing is added here.
  if (entry == nullptr) return false;
  std::string error;
  if (session.Start(entry, error)) return true;
  console.Error(console.ShowPath(dll) + ": " + error);
  return false;
}

void SayReports(Console& console, const Reports& reports) {
  for (const std::string& line : reports) console.Note(line);
}

}  // namespace qm::refhost
