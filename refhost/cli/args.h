// The command lines of qmhost: positional words and --options, with values
// given as "--name value" or "--name=value".
#ifndef QUILLMARK_REFHOST_CLI_ARGS_H_
#define QUILLMARK_REFHOST_CLI_ARGS_H_

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qm::refhost {

// One option a command accepts.
struct OptionSpec {
  const char* name;  // without the leading dashes
  bool takesValue;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // options that take a value
  std::set<std::string> flags;                // options that do not
  bool help = false;                          // --help or -h was given

  // True when the option was given (with or without a value).
  bool Has(const std::string& name) const {
    return values.count(name) != 0 || flags.count(name) != 0;
  }
  // The value of option `name`, or `fallback` when it was not given.
  std::string Value(const std::string& name, const std::string& fallback = "") const;
};

// Parses `args` from position `begin` against `specs`. False with a GBK
// `error` for an unknown option, a missing value or a repeated option.
// "--" ends the options; a lone "-" is positional.
bool ParseArgs(const std::vector<std::string>& args, std::size_t begin,
               const std::vector<OptionSpec>& specs, ParsedArgs& parsed, std::string& error);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_ARGS_H_
