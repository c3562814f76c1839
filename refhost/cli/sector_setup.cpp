/*
 * Looks up a sector and turns report counts into a decision to stop; the reason is said on the
 * console here, so callers only test the result. NonFiniteStops says its notes first, then leaves
 * the verdict to StrictStops.
 */
#include "refhost/cli/sector_setup.h"

#include "refhost/cli/command_support.h"
#include "refhost/console/console.h"

namespace qm::refhost {

const SectorSecurity* FindSectorOrSay(const DataRoot& data, const std::string& code,
                                      Console& console) {
  const SectorSecurity* sector = data.FindSector(code);
  if (sector == nullptr)
    console.Error(console.ShowPath(data.PathOf("sectors.csv")) + ": no sector " + code);
  return sector;
}

bool NonFiniteStops(const std::vector<NonFiniteOutput>& found, bool strict, Console& console,
                    std::size_t shownAtMost) {
  if (found.empty()) return false;
  Reports notes;
  ReportNonFinite(found, notes, shownAtMost);
  SayReports(console, notes);
  // The count covers everything found, whatever shownAtMost is: 50 entries give "50 non-finite
  // outputs above".
  return StrictStops(strict, found.size(), console, "non-finite output");
}

bool StrictStops(bool strict, std::size_t reports, Console& console, const std::string& noun) {
  if (!strict || reports == 0) return false;
  console.Error("--strict: " + CountOf(reports, noun) + " above; nothing written");
  return true;
}

}  // namespace qm::refhost
