/*
 * Sorts command words in one left-to-right pass into positionals, flags and values, with the
 * caller's specs deciding which options take a value. The first error ends the pass and leaves the
 * result partly filled. Lookups afterwards use option names without dashes.
 */
#include "refhost/cli/args.h"

namespace qm::refhost {

std::string ParsedArgs::Value(const std::string& name, const std::string& fallback) const {
  const auto it = values.find(name);
  return it == values.end() ? fallback : it->second;
}

bool ParseArgs(const std::vector<std::string>& args, std::size_t begin,
               const std::vector<OptionSpec>& specs, ParsedArgs& parsed, std::string& error) {
  parsed = ParsedArgs();
  bool optionsEnded = false;
  for (std::size_t i = begin; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Parsing continues after help, so a later bad option still fails the call.
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      continue;
    }
    if (arg.compare(0, 2, "--") != 0) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    const std::size_t eq = arg.find('=');
    // For "--date=2024", eq is 6 and the name is the 4 characters from index 2; the leading "--"
    // keeps eq at least 2, so eq - 2 cannot wrap.
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs)
      if (name == s.name) spec = &s;
    if (spec == nullptr) {
      error = "unknown option '--" + name + "'";
      return false;
    }
    if (parsed.Has(name)) {
      error = "option '--" + name + "' given twice";
      return false;
    }
    if (!spec->takesValue) {
      if (eq != std::string::npos) {
        error = "option '--" + name + "' takes no value";
        return false;
      }
      parsed.flags.insert(name);
    } else if (eq != std::string::npos) {
      parsed.values[name] = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next word even if it starts with a dash, so "--change-coef -0.5" works; the
      // increment keeps it from being parsed again.
      parsed.values[name] = args[++i];
    } else {
      error = "option '--" + name + "' needs a value";
      return false;
    }
  }
  return true;
}

}  // namespace qm::refhost
