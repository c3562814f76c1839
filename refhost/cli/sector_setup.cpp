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
                                Console& console, std::uint32_t results) {
  const CoverageCheck coverage(data);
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

bool StrictStops(bool strict, std::size_t reports, Console& console, const std::string& noun) {
  if (!strict || reports == 0) return false;
  console.Error("--strict: " + CountOf(reports, noun) + " above; nothing written");
  return true;
}

}  // namespace qm::refhost
