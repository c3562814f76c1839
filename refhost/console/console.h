// refhost/console: the reference host's edges towards its user (exit
// codes, messages, progress). It uses only the portable core; every other
// folder of refhost may use it.
//
// Console: the reference host's edges towards its user.
//
// Inside the host every text is GBK, as the plug-in keeps it. The console
// is where text turns into UTF-8: standard output carries data (CSV, code
// lists) already in UTF-8, and messages on the error stream are converted
// as they are written. Under wine the host sees Unix paths as drive Z:;
// the console can show them in their Unix form again, so that messages
// name files as the user typed them.
#ifndef QUILLMARK_REFHOST_CONSOLE_CONSOLE_H_
#define QUILLMARK_REFHOST_CONSOLE_CONSOLE_H_

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::refhost {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // a file that fails to load, a write that fails
constexpr int kExitBadInput = 2;  // a bad command line, a malformed input file
constexpr int kExitIncomplete = 3;  // --strict: the data leaves outputs 0 (nothing written)

// "1 member", "2 members": `count` and the noun in its number.
std::string CountOf(std::size_t count, const std::string& noun);

// How progress shows on the error stream: not at all, as one line rewritten
// in place (a terminal), or as plain lines (a log file or a pipe).
enum class ProgressMode { kOff, kLines, kTerminal };

class Console {
 public:
  // `out` and `err` must outlive the console; `progress` enables the
  // progress line on `err` (a terminal is watching).
  Console(std::ostream& out, std::ostream& err, bool progress);
  Console(std::ostream& out, std::ostream& err, ProgressMode progress);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Standard output; whatever is written there must already be UTF-8.
  std::ostream& out() { return out_; }
  // Writes the GBK `text` to standard output as UTF-8.
  void Print(std::string_view text);
  // Writes "qmhost: " and the GBK `text` as one line on the error stream.
  void Error(std::string_view text);
  // Writes the GBK `text` as one line on the error stream, without prefix.
  void Note(std::string_view text);

  // Makes ShowPath turn the wine forms of paths (drive Z:, backslashes) back
  // into Unix paths.
  void SetUnixPaths(bool on) { unixPaths_ = on; }
  // The form of the host path `path` (GBK) that messages show.
  std::string ShowPath(const std::string& path) const;

  // ShowPath for a path in UTF-8 (one that GBK cannot hold).
  std::string ShowUtf8Path(std::string utf8) const;

  // Makes messages on the error stream show the path `alias` (a host form
  // that stands in for a path GBK cannot hold, such as its short name) as
  // `utf8`, the path the user gave, wherever it appears.
  void AddPathAlias(const std::string& alias, const std::string& utf8);

  bool progress() const { return progress_ != ProgressMode::kOff; }
  ProgressMode progressMode() const { return progress_; }
  std::ostream& err() { return err_; }

 private:
  std::ostream& out_;
  std::ostream& err_;
  // The UTF-8 `text` with every alias's shown form replaced by its path's.
  std::string Unalias(std::string text) const;

  ProgressMode progress_;
  bool unixPaths_ = false;
  std::vector<std::pair<std::string, std::string>> aliases_;  // alias, UTF-8 path
};

// A progress display for long work. On a terminal, "label 42%" rewritten in
// place on the error stream and erased when the work ends; on any other
// error stream, plain lines "label: 40% (8 of 20)", one per 10 % or per
// 10 s, once the work has run for 2 s (shorter work shows none). Silent
// for totals below `worthShowing`, which finish too fast to watch.
class Progress {
 public:
  // `quietFor`: how long plain lines wait before the first one.
  Progress(Console& console, std::string label, std::uint64_t total,
           std::uint64_t worthShowing = std::uint64_t{1} << 20,
           std::chrono::steady_clock::duration quietFor = std::chrono::seconds(2));
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Reports that `done` of the total units are finished.
  void Update(std::uint64_t done);

 private:
  Console& console_;
  std::string label_;
  std::uint64_t total_;
  int shown_ = -1;
  bool active_;
  std::chrono::steady_clock::duration quietFor_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastLine_;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CONSOLE_CONSOLE_H_
