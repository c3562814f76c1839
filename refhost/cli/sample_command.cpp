// "qmhost sample DIR": writes a synthetic data root.
#include <chrono>
#include <cstdio>

#include "refhost/cli/command_support.h"
#include "refhost/cli/commands.h"
#include "refhost/console/console.h"
#include "refhost/data/host_files.h"
#include "refhost/data/sample_data.h"

namespace qm::refhost {
namespace {

// The defaults and limits stand here as plain text, while RunSample checks against the kMinSample
// and kMaxSample constants and takes its defaults from SampleOptions, so a change to those has to
// be repeated in this text.
constexpr const char kSampleHelp[] =
    "usage: qmhost sample DIR [--stocks N] [--days N] [--sectors N] [--seed S]\n"
    "\n"
    "Writes a complete data root of synthetic but realistic market data into the\n"
    "new folder DIR, the same for the same options on every run:\n"
    "  quotes/<code>.csv          daily bars, random walks within the price limits\n"
    "                             (10%, 20% for 300... and 688...), with listings,\n"
    "                             delistings and suspended days; in the three quote\n"
    "                             dialects, some files with money-flow columns\n"
    "  sectors.csv, calendar.csv  the sector securities (880301, ...) and trading days\n"
    "  ANALYSE/Data/HisBoard/HisBoard.dat\n"
    "                             sectors of very different sizes whose members join\n"
    "                             and leave, a few overlapping intervals, one member\n"
    "                             without a quote file\n"
    "Defaults: 300 stocks, 1500 days, 20 sectors, seed 1 (the sample the quick\n"
    "start and the demo run on). Limits: stocks 10-20000, days 20-10000,\n"
    "sectors 1-600. The root appears only once complete. DIR may not stand where\n"
    "a load of a data root above it reads (in its quotes folder, at its units.csv).\n"
    "\n"
    "Exit codes: 0 written; 1 the files cannot be written; 2 a bad command line, or\n"
    "DIR exists already or is an input of a data root.\n";

}  // namespace

// Checks the command line and the target first and calls WriteSampleRoot last, so a run that ends
// with exit code 2 has not started to write the root. Exit code 1 means that the options were
// accepted and the writing itself failed, for the reason left in `error`.
int RunSample(const std::vector<std::string>& args, std::size_t begin, Console& console) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, {{"stocks", true}, {"days", true}, {"sectors", true}, {"seed", true}},
                 parsed, error))
    return UsageError(console, "sample", error);
  if (parsed.help) {
    console.out() << kSampleHelp;
    return kExitOk;
  }
  if (parsed.positional.size() != 1) return UsageError(console, "sample", "expected one DIR");
  SampleOptions options;
  struct Limit {
    const char* name;
    long long min, max;
    int* value;
  };
  // Each row points into `options`, so a number that passes its check goes straight to the field
  // it belongs to. A further counted option needs a row here and its name in the list given to
  // ParseArgs.
  const Limit limits[] = {{"stocks", kMinSampleStocks, kMaxSampleStocks, &options.stocks},
                          {"days", kMinSampleDays, kMaxSampleDays, &options.days},
                          {"sectors", kMinSampleSectors, kMaxSampleSectors, &options.sectors}};
  for (const Limit& limit : limits) {
    // An option that was not given leaves the default of SampleOptions in place.
    if (!parsed.Has(limit.name)) continue;
    long long v = 0;
    if (!ParseIntIn(parsed.Value(limit.name), limit.min, limit.max, v))
      return UsageError(console, "sample",
                        std::string("--") + limit.name + " '" + parsed.Value(limit.name) +
                            "' is not a number from " + std::to_string(limit.min) + " to " +
                            std::to_string(limit.max));
    *limit.value = static_cast<int>(v);
  }
  if (parsed.Has("seed")) {
    long long seed = 0;
    // Eighteen nines fit in a long long and the lower limit is 0, so the cast to an unsigned
    // 64-bit number below keeps the seed as typed.
    if (!ParseIntIn(parsed.Value("seed"), 0, 999999999999999999LL, seed))
      return UsageError(console, "sample",
                        "--seed '" + parsed.Value("seed") + "' is not a whole number");
    options.seed = static_cast<std::uint64_t>(seed);
  }
  const std::string& folder = parsed.positional[0];
  // Runs before the test for an existing DIR, so that the calendar.csv of a root, for example, is
  // reported as an input of that root and not merely as a name already taken.
  if (RefuseOutputOverAnyRoot(console, "sample", "DIR", folder, true)) return kExitBadInput;
  // An existing folder is refused even when it is empty.
  if (IsDirectory(folder) || IsFile(folder)) {
    console.Error(console.ShowPath(folder) + ": already exists: give a new folder");
    return kExitBadInput;
  }
  // The steady clock does not jump when the system time is set, so the reported duration cannot
  // come out negative.
  const auto start = std::chrono::steady_clock::now();
  if (!WriteSampleRoot(folder, options, &console, error)) {
    console.Error(console.ShowPath(folder) + ": " + error);
    return kExitFailure;
  }
  const std::string took = SecondsText(SecondsSince(start));
  console.Note("wrote " + console.ShowPath(folder) + ": " + CountOf(options.stocks, "stock") +
               ", " + CountOf(options.days, "day") + ", " + CountOf(options.sectors, "sector") +
               " (seed " + std::to_string(options.seed) + ") in " + took);
  return kExitOk;
}

}  // namespace qm::refhost
