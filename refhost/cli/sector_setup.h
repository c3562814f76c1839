// The steps that the sector commands (compute, avgprice, and the chart
// session of render and show) share between loading the data root and
// computing: finding the sector a code names, and what --strict makes of
// the session's reports (root_reports.h): the end of the command.
#ifndef QUILLMARK_REFHOST_CLI_SECTOR_SETUP_H_
#define QUILLMARK_REFHOST_CLI_SECTOR_SETUP_H_

#include <cstddef>
#include <string>
#include <vector>

#include "refhost/data/data_root.h"
#include "refhost/session/root_reports.h"

namespace qm::refhost {

class Console;

// The sector of sectors.csv that `code` names (as served or as written),
// or null after saying on `console` that there is none.
const SectorSecurity* FindSectorOrSay(const DataRoot& data, const std::string& code,
                                      Console& console);

// Writes the notes of ReportNonFinite for `found` on `console`. With
// `strict` and any such output, true after saying that nothing is written:
// the command ends with kExitIncomplete.
// Otherwise false: the notes warn of the values, which are written as they
// are.
bool NonFiniteStops(const std::vector<NonFiniteOutput>& found, bool strict, Console& console,
                    std::size_t shownAtMost = 20);

// True, after saying so, when `strict` holds and `reports` (counted in
// `noun`s) were made: the command then ends with kExitIncomplete, writing
// nothing.
bool StrictStops(bool strict, std::size_t reports, Console& console,
                 const std::string& noun = "report");

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_SECTOR_SETUP_H_
