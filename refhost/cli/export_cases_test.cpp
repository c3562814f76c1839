// The table of export cases (testdata/exports/cases.txt) run in one
// process: fixture roots shaped as market-data exports write them, each
// command with the exit code and the value or message it must give. The
// same table runs end to end through bin/qmhost (e2e/export_e2e_test.sh).
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "entry/sector_plugin.h"
#include "refhost/cli/commands.h"
#include "testing/qmhost_in_process.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/host_files.h"
#include "refhost/data/text_file.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm::refhost {
namespace {

using qm::testing::TempDir;

const std::string kCases = QM_EXPORT_CASES;

struct Case {
  int line;
  std::string name, root, check;
  int code;
  std::vector<std::string> words;
};

std::string Trimmed(std::string_view text) { return std::string(Trim(text)); }

std::vector<Case> ReadCases() {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(JoinPath(kCases, "cases.txt"), text));
  std::vector<Case> cases;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t bar = line.find(" | ", start);
      fields.push_back(Trimmed(line.substr(start, bar - start)));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
    EXPECT_EQ(fields.size(), 5u) << "cases.txt:" << number;
    if (fields.size() != 5) continue;
    Case c{number, fields[0], fields[1], fields[3], std::stoi(fields[2]), {}};
    std::istringstream words(fields[4]);
    for (std::string word; words >> word;) c.words.push_back(word);
    cases.push_back(std::move(c));
  }
  return cases;
}

// A copy of the fixture root `name` in `dir`, its HisBoard.dat built from
// members.csv when it has one, or the fixture's own HisBoard.dat (a damaged
// history) put in its place.
std::string PrepareRoot(const TempDir& dir, const std::string& name) {
  const std::string from = JoinPath(kCases, name);
  for (const char* folder : {"", "quotes"}) {
    const std::string source = *folder ? JoinPath(from, folder) : from;
    std::vector<std::string> files;
    if (!ListFiles(source, files)) continue;
    for (const std::string& file : files) {
      std::string bytes;
      EXPECT_TRUE(ReadWholeFile(JoinPath(source, file), bytes)) << name << "/" << file;
      dir.WriteFile(*folder ? std::string(folder) + kPathSeparator + file : file, bytes);
    }
  }
  if (dir.Exists("HisBoard.dat")) {
    dir.MakeDir("ANALYSE/Data/HisBoard");
    EXPECT_TRUE(RenamePath(dir.Path("HisBoard.dat"), dir.Path("ANALYSE/Data/HisBoard/HisBoard.dat")))
        << name;
  }
  if (dir.Exists("members.csv")) {
    dir.MakeDir("ANALYSE/Data/HisBoard");
    const Outcome built = Qmhost({"hisboard", "build", dir.Path("members.csv"),
                                  dir.Path("ANALYSE/Data/HisBoard/HisBoard.dat")});
    EXPECT_EQ(built.code, kExitOk) << name << ": " << built.err;
  }
  return dir.root();
}

// The cell of the CSV `csv` in the row whose first cell is `key`, under
// the header `column`; "(none)" when there is no such row or column.
std::string Cell(const std::string& csv, const std::string& key, const std::string& column) {
  std::istringstream lines(csv);
  std::string line;
  std::vector<std::string> header;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    for (std::size_t start = 0;;) {
      const std::size_t comma = line.find(',', start);
      cells.push_back(line.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (header.empty()) {
      header = cells;
      continue;
    }
    if (cells[0] != key) continue;
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i)
      if (header[i] == column) return cells[i];
  }
  return "(none)";
}

// Whether the cell `got` is the `expected` one: the same text, or, when both
// are whole decimal numbers, the same 32-bit float (the CSV holds each value
// in its fewest digits; the table may spell it with more).
bool SameCell(const std::string& got, const std::string& expected) {
  if (got == expected) return true;
  float a = 0, b = 0;
  const auto readA = std::from_chars(got.data(), got.data() + got.size(), a);
  const auto readB = std::from_chars(expected.data(), expected.data() + expected.size(), b);
  return readA.ec == std::errc() && readA.ptr == got.data() + got.size() &&
         readB.ec == std::errc() && readB.ptr == expected.data() + expected.size() &&
         std::memcmp(&a, &b, sizeof a) == 0;
}

// The checks of a case: its check field split at " && ".
std::vector<std::string> Checks(const std::string& field) {
  std::vector<std::string> checks;
  for (std::size_t start = 0;;) {
    const std::size_t cut = field.find(" && ", start);
    checks.push_back(field.substr(start, cut - start));
    if (cut == std::string::npos) return checks;
    start = cut + 4;
  }
}

// `text` with every ROOT replaced by `root`.
std::string WithRoot(std::string text, const std::string& root) {
  for (std::size_t at = text.find("ROOT"); at != std::string::npos;
       at = text.find("ROOT", at + root.size()))
    text.replace(at, 4, root);
  return text;
}

// Checks `run` of case `c` for `check` (KIND:TEXT, ROOT in TEXT standing
// for `root`); `runOn(name)` runs the case's command on the fixture root
// `name`, for the check same:NAME.
template <typename RunOn>
void Check(const std::string& check, const Case& c, const std::string& root, const Outcome& run,
           const RunOn& runOn, const std::string& where) {
  const std::size_t colon = check.find(':');
  const std::string kind = check.substr(0, colon), text = WithRoot(check.substr(colon + 1), root);
  if (kind == "out") {
    EXPECT_NE(run.out.find(text), std::string::npos) << where << "\n" << run.out;
  } else if (kind == "err") {
    EXPECT_NE(run.err.find(text), std::string::npos) << where << "\n" << run.err;
  } else if (kind == "noerr") {
    EXPECT_EQ(run.err.find(text), std::string::npos) << where << "\n" << run.err;
  } else if (kind == "quiet") {
    EXPECT_EQ(run.out, "") << where;
    EXPECT_NE(run.err.find(text), std::string::npos) << where << "\n" << run.err;
  } else if (kind == "cell") {
    const std::size_t comma = text.find(','), equals = text.find('=');
    ASSERT_TRUE(comma != std::string::npos && equals > comma) << where;
    const std::string got =
        Cell(run.out, text.substr(0, comma), text.substr(comma + 1, equals - comma - 1));
    EXPECT_TRUE(SameCell(got, text.substr(equals + 1)))
        << where << ": " << got << " against " << text.substr(equals + 1) << "\n"
        << run.out << run.err;
  } else if (kind == "same") {
    const Outcome twin = runOn(text);
    EXPECT_EQ(twin.code, c.code) << where << " on " << text << "\n" << twin.err;
    EXPECT_FALSE(run.out.empty()) << where;
    EXPECT_EQ(run.out, twin.out) << where << ": not the output of the same command on " << text;
  } else if (kind == "file") {
    EXPECT_TRUE(IsFile(text)) << where << ": no file " << text << "\n" << run.err;
  } else if (kind == "nofile") {
    EXPECT_FALSE(Exists(text)) << where << ": " << text << " was written\n" << run.err;
  } else {
    ADD_FAILURE() << where << ": unknown check '" << kind << "'";
  }
}

TEST(ExportCases, EachGivesItsValueOrMessage) {
  const std::vector<Case> cases = ReadCases();
  ASSERT_GE(cases.size(), 40u);
  std::map<std::string, std::unique_ptr<TempDir>> roots;
  // The path of the copy of the fixture root `name`, made on first use.
  const auto rootOf = [&roots](const std::string& name) {
    std::unique_ptr<TempDir>& dir = roots[name];
    if (!dir) {
      dir = std::make_unique<TempDir>();
      PrepareRoot(*dir, name);
    }
    std::string root = dir->root();
    if (!root.empty() && root.back() == kPathSeparator) root.pop_back();
    return root;
  };
  for (const Case& c : cases) {
    // The case's command on the copy of the fixture root `name`.
    const auto runOn = [&c, &rootOf](const std::string& name) {
      const std::string root = rootOf(name);
      std::vector<std::string> args;
      for (const std::string& word : c.words) args.push_back(WithRoot(word, root));
      return Qmhost(args);
    };
    const Outcome run = runOn(c.root);
    const std::string where = "cases.txt:" + std::to_string(c.line) + " " + c.name;
    EXPECT_EQ(run.code, c.code) << where << "\n" << run.err;
    for (const std::string& check : Checks(c.check))
      Check(check, c, rootOf(c.root), run, runOn, where);
  }
}

}  // namespace
}  // namespace qm::refhost
