// Fuzzes the quote file reader with arbitrary file contents.
//
// Every input is a whole quote file, in any of the dialects the reader
// takes (the seeds hold the canonical names, the export names and the
// Chinese headers). A file that loads must hold what the callers rely on:
// dates that are real days in strictly ascending order, and every column
// either empty (not in the file) or one finite value per date. A file that
// does not load must say where, within the file's lines. And the bytes
// around a file are no part of it: the same bytes amid digits read the
// same, refusal or bars, bit for bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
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
  const bool loaded = qm::refhost::ParseQuoteCsv(text, bars, error);
  {
    const std::string amid = std::string(32, '9') + std::string(text) + std::string(32, '9');
    qm::refhost::DayBars again;
    qm::refhost::InputError againError;
    Check(qm::refhost::ParseQuoteCsv(std::string_view(amid).substr(32, size), again, againError) == loaded,
          "the bytes around the file changed whether it loads");
    Check(againError.message == error.message && againError.line == error.line &&
              againError.column == error.column,
          "the bytes around the file changed its refusal");
    Check(again.dates == bars.dates, "the bytes around the file changed its dates");
    for (std::size_t f = 0; f < bars.columns.size(); ++f)
      Check(again.columns[f].size() == bars.columns[f].size() &&
                (bars.columns[f].empty() || std::memcmp(again.columns[f].data(), bars.columns[f].data(),
                                                        bars.columns[f].size() * sizeof(float)) == 0),
            "the bytes around the file changed its values");
  }
  if (!loaded) {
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
