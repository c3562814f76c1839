// Fuzzes the quote file reader with arbitrary file contents.
//
// Every input is a whole quote file, in any of the dialects the reader
// takes (the seeds hold the canonical names, the export names and the
// Chinese headers). A file that loads must hold what the callers rely on:
// dates that are real days in strictly ascending order, and every column
// either empty (not in the file) or one finite value per date. A file that
// does not load must say where, within the file's lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "refhost/data/dates.h"
#include "refhost/data/quote_csv.h"

namespace {

void Check(bool condition, const char* what) { qm::fuzz::Check(condition, "quote_csv_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qm::refhost::DayBars bars;
  qm::refhost::InputError error;
  if (!qm::refhost::ParseQuoteCsv(text, bars, error)) {
    Check(!error.message.empty(), "a refusal without a message");
    const auto lines = std::count(text.begin(), text.end(), '\n') +
                       std::count(text.begin(), text.end(), '\r') + 1;
    Check(error.line >= 0 && error.line <= lines, "a line outside the file");
    Check(error.message.size() < 1000, "a message longer than its quoted cells allow");
    return 0;
  }
  const auto& dates = bars.dates;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    Check(qm::refhost::IsValidDate(static_cast<std::uint32_t>(dates[i])), "a date that is no day");
    if (i > 0) Check(dates[i - 1] < dates[i], "dates not strictly ascending");
  }
  for (const auto& column : bars.columns) {
    Check(column.empty() || column.size() == dates.size(), "a column of another length");
    for (const float v : column) Check(std::isfinite(v), "a value that is not finite");
  }
  return 0;
}
