#include "refhost/console/console.h"

#include <utility>

#include "platform/gbk.h"

namespace qm::refhost {

std::string CountOf(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

Console::Console(std::ostream& out, std::ostream& err, bool progress)
    : Console(out, err, progress ? ProgressMode::kTerminal : ProgressMode::kOff) {}

Console::Console(std::ostream& out, std::ostream& err, ProgressMode progress)
    : out_(out), err_(err), progress_(progress) {}

void Console::Print(std::string_view text) { out_ << gbk::ToUtf8(text); }

// Messages show bytes of their input that are not text as \xHH
// (gbk::ToShownUtf8): a code or a cell holding ESC or a line break never
// reaches the terminal as such.
void Console::Error(std::string_view text) {
  err_ << "qmhost: " << Unalias(gbk::ToShownUtf8(text)) << '\n';
  err_.flush();
}

void Console::Note(std::string_view text) {
  err_ << Unalias(gbk::ToShownUtf8(text)) << '\n';
  err_.flush();
}

void Console::AddPathAlias(const std::string& alias, const std::string& utf8) {
  aliases_.emplace_back(alias, utf8);
}

std::string Console::ShowUtf8Path(std::string utf8) const {
  if (!unixPaths_) return utf8;
  // UTF-8 has no trail bytes that look like backslashes.
  if (utf8.size() >= 3 && (utf8[0] == 'Z' || utf8[0] == 'z') && utf8[1] == ':' && utf8[2] == '\\')
    utf8.erase(0, 2);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}

std::string Console::Unalias(std::string text) const {
  for (const auto& alias : aliases_) {
    // The alias is ASCII, so its shown form is the same in GBK and UTF-8.
    const std::string from = ShowPath(alias.first);
    const std::string to = ShowUtf8Path(alias.second);
    if (from.empty()) continue;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

std::string Console::ShowPath(const std::string& path) const {
  if (!unixPaths_) return path;
  // Drive Z: is the Unix root; every backslash a separator (GBK trail bytes aside).
  const bool driveZ =
      path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' && path[2] == '\\';
  std::string shown;
  for (std::size_t i = driveZ ? 2 : 0; i < path.size(); ++i) {
    if (gbk::IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      shown.push_back(path[i]);
      shown.push_back(path[++i]);
    } else {
      shown.push_back(path[i] == '\\' ? '/' : path[i]);
    }
  }
  return shown;
}

Progress::Progress(Console& console, std::string label, std::uint64_t total,
                   std::uint64_t worthShowing, std::chrono::steady_clock::duration quietFor)
    : console_(console),
      label_(std::move(label)),
      total_(total),
      active_(console.progress() && total >= worthShowing && total > 0),
      quietFor_(quietFor),
      start_(std::chrono::steady_clock::now()),
      lastLine_(start_) {}

namespace {
// Plain progress lines come at least this often while percentages stall.
constexpr std::chrono::seconds kLineEvery{10};
}  // namespace

Progress::~Progress() {
  if (active_ && shown_ >= 0 && console_.progressMode() == ProgressMode::kTerminal) {
    console_.err() << '\r' << std::string(label_.size() + 6, ' ') << '\r';
    console_.err().flush();
  }
}

void Progress::Update(std::uint64_t done) {
  if (!active_) return;
  const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
  if (console_.progressMode() == ProgressMode::kLines) {
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < quietFor_) return;
    const bool step = percent / 10 != (shown_ < 0 ? -1 : shown_ / 10);
    if (!step && now - lastLine_ < kLineEvery) return;
    shown_ = percent;
    lastLine_ = now;
    console_.err() << gbk::ToShownUtf8(label_) << ": " << percent << "% (" << done << " of " << total_
                   << ")\n";
    console_.err().flush();
    return;
  }
  if (percent == shown_) return;
  shown_ = percent;
  console_.err() << '\r' << gbk::ToShownUtf8(label_) << ' ' << percent << '%';
  console_.err().flush();
}

}  // namespace qm::refhost
