// qmhost's reference for its users, docs/qmhost.md, names every option that
// qmhost's help texts name. The commands are read from 'qmhost help', each
// command's text from '<command> --help' (and each hisboard tool's from
// 'hisboard <tool> --help'), all run in this process; an option is a token
// --name, and the document names it when the same token stands there with
// no letter, digit or hyphen joined to either end.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "refhost/cli/commands.h"
#include "refhost/console/console.h"
#include "refhost/data/text_file.h"
#include "testing/qmhost_in_process.h"

namespace qm::refhost {
namespace {

const std::string kDoc = QM_QMHOST_DOC;

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The option tokens of `text` (--name, the name a lower-case letter and then
// letters, digits and inner hyphens), each once, in order of appearance.
std::vector<std::string> OptionTokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::set<std::string> seen;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 1)) {
    if (at > 0 && IsNameChar(text[at - 1])) continue;
    std::size_t end = at + 2;
    if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    while (text[end - 1] == '-') --end;
    const std::string token = text.substr(at, end - at);
    if (seen.insert(token).second) tokens.push_back(token);
    at = end - 1;
  }
  return tokens;
}

// Whether `doc` holds `token` with no name character joined to either end.
bool Names(const std::string& doc, const std::string& token) {
  for (std::size_t at = doc.find(token); at != std::string::npos; at = doc.find(token, at + 1)) {
    const std::size_t end = at + token.size();
    if ((at == 0 || !IsNameChar(doc[at - 1])) && (end == doc.size() || !IsNameChar(doc[end])))
      return true;
  }
  return false;
}

// The commands that the main help's list names, as the words before the
// first placeholder or option ("hisboard dump FILE" is {hisboard, dump});
// a command of two words also gives its first word alone.
std::vector<std::vector<std::string>> ListedCommands(const std::string& help) {
  std::vector<std::vector<std::string>> commands;
  std::istringstream lines(help);
  std::string line;
  bool inList = false;
  while (std::getline(lines, line)) {
    if (line == "commands:") {
      inList = true;
      continue;
    }
    if (!inList) continue;
    if (line.empty()) break;
    std::istringstream words(line);
    std::vector<std::string> command;
    for (std::string word; words >> word;) {
      bool lower = true;
      for (char c : word) lower = lower && c >= 'a' && c <= 'z';
      if (!lower) break;
      command.push_back(word);
    }
    if (command.empty()) continue;  // --version, an option of qmhost itself
    if (command.size() > 1) {
      const std::vector<std::string> first{command[0]};
      bool listed = false;
      for (const auto& c : commands) listed = listed || c == first;
      if (!listed) commands.push_back(first);
    }
    commands.push_back(command);
  }
  return commands;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

#if !defined(_WIN32)
// The window commands are built into the Windows program only.
bool WindowsOnly(const std::vector<std::string>& command) {
  return command.size() == 1 && (command[0] == "render" || command[0] == "show");
}
#endif

TEST(QmhostDocs, NamesEveryOptionOfTheHelpTexts) {
  std::string doc;
  ASSERT_TRUE(ReadWholeFile(kDoc, doc)) << kDoc;

  const Outcome main = Qmhost({"help"});
  ASSERT_EQ(main.code, kExitOk) << main.err;
  const std::vector<std::vector<std::string>> commands = ListedCommands(main.out);
  std::set<std::string> listed;
  for (const auto& command : commands) listed.insert(Joined(command));
  for (const char* expected : {"info", "series", "compute", "avgprice", "render", "show", "sample",
                               "hisboard", "hisboard dump", "hisboard query", "hisboard build"})
    EXPECT_EQ(listed.count(expected), 1u) << "'qmhost help' lists no command " << expected << ":\n"
                                          << main.out;

  // Each option with the first help text that names it.
  std::map<std::string, std::string> source;
  std::vector<std::string> order;
  auto take = [&](const std::string& text, const std::string& where) {
    for (const std::string& token : OptionTokens(text))
      if (source.emplace(token, where).second) order.push_back(token);
  };
  take(main.out, "qmhost help");
  for (const auto& command : commands) {
    std::vector<std::string> words = command;
    words.push_back("--help");
    const Outcome help = Qmhost(words);
#if !defined(_WIN32)
    if (WindowsOnly(command)) {
      EXPECT_EQ(help.code, kExitBadInput) << Joined(command) << " now builds natively";
      EXPECT_NE(help.err.find("unknown command '" + command[0] + "'"), std::string::npos) << help.err;
      continue;
    }
#endif
    EXPECT_EQ(help.code, kExitOk) << Joined(words) << ": " << help.err;
    EXPECT_EQ(help.out.rfind("usage: qmhost " + Joined(command), 0), 0u) << Joined(words) << ":\n"
                                                                         << help.out;
    take(help.out, "qmhost " + Joined(words));
  }
  // The tokens are read at all: a few that the help texts certainly name.
  for (const char* expected : {"--help", "--root", "--sector", "--all-sectors", "--keep-suffix"})
    EXPECT_EQ(source.count(expected), 1u) << "no " << expected << " read from the help texts";

  for (const std::string& token : order)
    EXPECT_TRUE(Names(doc, token)) << token << " (in '" << source[token] << "') is missing from "
                                   << kDoc;
}

TEST(QmhostDocs, ReadsOptionTokensWhole) {
  EXPECT_EQ(OptionTokens("  --from D, --to D  within --from/--to; --no-flow-outputs."),
            (std::vector<std::string>{"--from", "--to", "--no-flow-outputs"}));
  EXPECT_EQ(OptionTokens("a--b -- --1 --- --Upper x---y --end-"),
            (std::vector<std::string>{"--end"}));
  EXPECT_TRUE(Names("`--to D`", "--to"));
  EXPECT_FALSE(Names("--top, --to-date, x--to", "--to"));
  EXPECT_FALSE(Names("", "--to"));
}

}  // namespace
}  // namespace qm::refhost
