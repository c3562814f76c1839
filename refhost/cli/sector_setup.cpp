#include "refhost/cli/sector_setup.h"

#include <cstdint>

#include "refhost/cli/command_support.h"
#include "refhost/cli/root_reports.h"
#include "refhost/console/console.h"
#include "refhost/session/host_objects.h"

namespace qm::refhost {

const SectorSecurity* FindSectorOrSay(const DataRoot& data, const std::string& code,
                                      Console& console) {
  const SectorSecurity* sector = data.FindSector(code);
  if (sector == nullptr)
    console.Error(console.ShowPath(data.PathOf("sectors.csv")) + ": no sector " + code);
  return sector;
}

std::size_t ReportWhatReadsZero(const DataRoot& data, ReferenceHost& host,
                                const std::vector<const SectorSecurity*>& sectors,
                                Console& console, std::uint32_t fields) {
  // Lacking columns are noted, not counted: a file outside the sectors
  // computed would make them fatal where they change nothing.
  ReportMissingColumns(data, console, fields);
  std::size_t reports = ReportUnitProblems(data, console);
  reports += ReportSectorsWithoutNumber(sectors, console);
  const CoverageCheck coverage(data);
  std::vector<std::vector<std::int32_t>> days;
  for (const SectorSecurity* s : sectors) days.push_back(host.NewContext(s->code)->days());
  return reports + ReportCoverage(coverage, sectors, days, console);
}

bool StrictStops(bool strict, std::size_t reports, Console& console) {
  if (!strict || reports == 0) return false;
  console.Error("--strict: " + CountOf(reports, "coverage report") + " above; nothing written");
  return true;
}

}  // namespace qm::refhost
