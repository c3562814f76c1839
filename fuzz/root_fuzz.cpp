// Fuzzes the whole intake road with small data roots carved from the input.
//
// The input is split at NUL bytes into files; each file's first byte picks
// its name from kNames (sectors.csv, units.csv, calendar.csv and quote files
// of every layout: per stock, a long table, per trade date, daily_basic
// supplements by stock and for the market) and the rest is its contents. A
// later file of the same name replaces an earlier one. The root is written
// to a folder of this process's own and loaded as qmhost loads it, on one
// thread, so that reading, the units proof, the merge of each stock's
// pieces and the join of the supplements all run on what the fuzzer makes.
//
// A root that loads must hold what the host objects rely on: every stock's
// dates real days in strictly ascending order, every column empty or one
// finite value per date (a supplement's empty cell never leaks as NaN), no
// more empty cells counted than bars; a calendar in ascending order. A root
// that does not load must say why in a message of bounded length, within
// the file's lines.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "refhost/data/data_root.h"
#include "refhost/data/dates.h"
#include "refhost/data/host_files.h"

namespace {

void Check(bool condition, const char* what) { qm::fuzz::Check(condition, "root_fuzz", what); }

constexpr const char* kNames[] = {
    "sectors.csv",
    "units.csv",
    "calendar.csv",
    "quotes/600000.SH.csv",
    "quotes/000001.SZ.csv",
    "quotes/daily.csv",
    "quotes/daily_basic.csv",
    "quotes/daily_basic (1).csv",
    "quotes/20230926.csv",
    "quotes/20230927.csv",
    "quotes/600000.SH_daily_basic.csv",
    "quotes/market.csv",
};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr std::size_t kMaxFiles = 8;

// The folder this process writes its roots to, made once.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/root_fuzz." +
                       std::to_string(static_cast<long>(getpid()));
    return path;
  }();
  static const bool cleared = [] { return std::atexit([] { qm::refhost::RemoveTree(Folder()); }) == 0; }();
  (void)cleared;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The files, by name index; a sectors.csv of one sector unless given.
  std::vector<std::string> files(kNameCount);
  std::vector<bool> given(kNameCount, false);
  files[0] = "code,name\n801050.SI,sector\n";
  given[0] = true;
  std::size_t start = 0, carved = 0;
  while (start < input.size() && carved < kMaxFiles) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    if (end > start) {
      const auto name = static_cast<unsigned char>(input[start]) % kNameCount;
      files[name].assign(input.data() + start + 1, end - start - 1);
      given[name] = true;
      ++carved;
    }
    start = end + 1;
  }
  const std::string& root = Folder();
  qm::refhost::RemoveTree(root);
  Check(qm::refhost::MakeDirectories(root + "/quotes"), "the root's folder cannot be made");
  for (std::size_t i = 0; i < kNameCount; ++i)
    if (given[i]) Check(qm::refhost::WriteWholeFile(root + "/" + kNames[i], files[i]), "a file cannot be written");

  qm::refhost::DataRoot loaded;
  qm::refhost::DataRootOptions options;
  options.threads = 1;
  qm::refhost::InputError error;
  if (!loaded.Load(root, options, error)) {
    Check(!error.message.empty(), "a refusal without a message");
    Check(error.message.size() < 2000, "a message longer than its quoted cells allow");
    Check(error.line >= 0 && static_cast<std::size_t>(error.line) <= size + 1, "a line outside the files");
    return 0;
  }
  for (const std::string& code : loaded.Codes()) {
    const qm::refhost::DayBars* bars = loaded.FindStock(code);
    Check(bars != nullptr, "a listed stock that cannot be found");
    const auto& dates = bars->dates;
    for (std::size_t i = 0; i < dates.size(); ++i) {
      Check(qm::refhost::IsValidDate(static_cast<std::uint32_t>(dates[i])), "a date that is no day");
      if (i > 0) Check(dates[i - 1] < dates[i], "dates not strictly ascending");
    }
    for (std::size_t f = 0; f < bars->columns.size(); ++f) {
      const auto& column = bars->columns[f];
      Check(column.empty() || column.size() == dates.size(), "a column of another length");
      for (const float v : column) Check(std::isfinite(v), "a value that is not finite");
      Check(bars->emptyCells[f] <= dates.size(), "more empty cells than bars");
    }
  }
  const auto& calendar = loaded.calendar();
  for (std::size_t i = 1; i < calendar.size(); ++i) Check(calendar[i - 1] < calendar[i], "a calendar out of order");
  return 0;
}
