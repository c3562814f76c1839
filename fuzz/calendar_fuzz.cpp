// Fuzzes the calendar reader (calendar.csv of a data root) with arbitrary
// file contents.
//
// The reader works on a data root on disk, so each process makes one root
// in the temporary folder (a sector list and an empty quotes folder) and
// each input becomes its calendar.csv. A calendar that loads must be real
// days in strictly ascending order; a refusal must name calendar.csv.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "refhost/data/data_root.h"
#include "refhost/data/dates.h"
#include "refhost/data/host_files.h"

namespace {

void Check(bool condition, const char* what) { qm::fuzz::Check(condition, "calendar_fuzz", what); }

// Kept for the life of the process (never destroyed: the exit handler that
// removes the folder runs after static objects are gone).
const std::string& Root() {
  static const std::string* const root = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/calendar_fuzz.XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    Check(qm::refhost::MakeDirectories(pattern + "/quotes"), "no quotes folder");
    Check(qm::refhost::WriteWholeFile(pattern + "/sectors.csv", "code,name\n880301,x\n"),
          "no sectors.csv");
    std::atexit([] { qm::refhost::RemoveTree(Root()); });
    return new std::string(pattern);
  }();
  return *root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = Root();
  Check(qm::refhost::WriteWholeFile(root + "/calendar.csv",
                                    std::string(reinterpret_cast<const char*>(data), size)),
        "calendar.csv cannot be written");
  qm::refhost::DataRoot dataRoot;
  qm::refhost::DataRootOptions options;
  options.allStocks = false;
  qm::refhost::InputError error;
  if (!dataRoot.Load(root, options, error)) {
    Check(error.path.find("calendar.csv") != std::string::npos, "a refusal of another file");
    Check(!error.message.empty() && error.message.size() < 1000, "a refusal without a short message");
    return 0;
  }
  Check(dataRoot.calendarFromFile(), "the calendar not taken from the file");
  const auto& days = dataRoot.calendar();
  for (std::size_t i = 0; i < days.size(); ++i) {
    Check(qm::refhost::IsValidDate(static_cast<std::uint32_t>(days[i])), "a day that is no date");
    if (i > 0) Check(days[i - 1] < days[i], "days not strictly ascending");
  }
  return 0;
}
