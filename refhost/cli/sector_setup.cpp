/*
 * Checks that a command can run around computing sectors: looking a sector up, counting data gaps
 * that affect results, and collecting outputs that hold inf or nan. FindNonFinite fills a list,
 * one call per output, and NonFiniteStops reads that list once it is complete. Findings go to the
 * console, and StrictStops turns a count of them into the decision to stop.
 */
#include "refhost/cli/sector_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "refhost/cli/command_support.h"
#include "refhost/cli/root_reports.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/number_text.h"
#include "refhost/session/host_objects.h"

namespace qm::refhost {

// On null the error has already been printed, so the caller need not add its own.
const SectorSecurity* FindSectorOrSay(const DataRoot& data, const std::string& code,
                                      Console& console) {
  const SectorSecurity* sector = data.FindSector(code);
  if (sector == nullptr)
    console.Error(console.ShowPath(data.PathOf("sectors.csv")) + ": no sector " + code);
  return sector;
}

// Returns the sum of the four reports' counts, a number that fits StrictStops. Each pointer in
// sectors must be non-null.
std::size_t ReportWhatReadsZero(const DataRoot& data, ReferenceHost& host,
                                const std::vector<const SectorSecurity*>& sectors,
                                Console& console, std::uint32_t results) {
  const CoverageCheck coverage(data);
  // Kept parallel to sectors: days[i] holds the dates of sectors[i].
  std::vector<std::vector<std::int32_t>> days;
  for (const SectorSecurity* s : sectors) days.push_back(host.NewContext(s->code)->days());
  // Lacking columns count only where they change a result: in the files of
  // the computed sectors' members, for the fields the results read.
  std::size_t reports = ReportMissingMemberColumns(data, coverage, sectors, days, results,
                                                   host.options().flowOutputs, console);
  reports += ReportUnitProblems(data, console);
  reports += ReportSectorsWithoutNumber(sectors, console);
  return reports + ReportCoverage(coverage, sectors, days, results, console);
}

// Appends at most one entry per call, and none if all compared bars are finite. With 5 values, 4
// days and nan at bars 1 and 3, the entry has bars 2, of 4 and firstDate days[1].
void FindNonFinite(const std::string& sector, const std::string& output,
                   const std::vector<float>& values, const std::vector<std::int32_t>& days,
                   std::vector<NonFiniteOutput>& found) {
  NonFiniteOutput bad;
  for (std::size_t bar = 0; bar < values.size() && bar < days.size(); ++bar) {
    if (std::isfinite(values[bar])) continue;
    // The post-increment makes this true only at the earliest bad bar, while still counting the
    // later ones.
    if (bad.bars++ == 0) {
      bad.firstDate = days[bar];
      bad.firstValue = values[bar];
    }
  }
  if (bad.bars == 0) return;
  bad.sector = sector;
  bad.output = output;
  bad.of = std::min(values.size(), days.size());
  found.push_back(std::move(bad));
}

bool NonFiniteStops(const std::vector<NonFiniteOutput>& found, bool strict, Console& console,
                    std::size_t shownAtMost) {
  if (found.empty()) return false;
  for (std::size_t i = 0; i < found.size() && i < shownAtMost; ++i) {
    const NonFiniteOutput& f = found[i];
    std::string value;
    AppendFloat9(value, f.firstValue);
    const std::string note = GbkExcerpt(f.sector) + ": " + f.output +
                             " is not finite (inf or nan) on " + std::to_string(f.bars) + " of " +
                             CountOf(f.of, "bar") + ", the first " + std::to_string(f.firstDate) +
                             " (" + value + ")";
    console.Note(note);
  }
  // The test also keeps the unsigned subtraction from wrapping.
  if (found.size() > shownAtMost)
    console.Note("... and " + CountOf(found.size() - shownAtMost, "more output") + " not finite");
  // Strict mode gets the full count, including outputs beyond shownAtMost.
  return StrictStops(strict, found.size(), console, "non-finite output");
}

// True tells the caller to stop. The message promises that nothing was written, so call this
// before writing output.
bool StrictStops(bool strict, std::size_t reports, Console& console, const std::string& noun) {
  if (!strict || reports == 0) return false;
  console.Error("--strict: " + CountOf(reports, noun) + " above; nothing written");
  return true;
}

}  // namespace qm::refhost
