// The steps that the sector commands (compute, avgprice, and the chart
// session of render and show) share between loading the data root and
// computing: finding the sector a code names, and the reports of what
// leaves outputs 0 although the host computes what it was given, which
// --strict turns into the end of the command.
#ifndef QUILLMARK_REFHOST_CLI_SECTOR_SETUP_H_
#define QUILLMARK_REFHOST_CLI_SECTOR_SETUP_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "refhost/data/data_root.h"

namespace qm::refhost {

class Console;
class ReferenceHost;

// The sector of sectors.csv that `code` names (as served or as written),
// or null after saying on `console` that there is none.
const SectorSecurity* FindSectorOrSay(const DataRoot& data, const std::string& code,
                                      Console& console);

// Writes the reports for `sectors` computed by `host` over its days into
// the results of the bit set `results` (root_reports.h ComputedResults):
// the columns that the quote files of the sectors' members lack, of the
// fields those results read; the quote files left out for their units; the
// sectors without a number; and the members the quote source does not
// know, with what each result does with them. The number of reports, each
// of which --strict makes fatal.
std::size_t ReportWhatReadsZero(const DataRoot& data, ReferenceHost& host,
                                const std::vector<const SectorSecurity*>& sectors,
                                Console& console, std::uint32_t results);

// An output of a sector whose values are not all finite numbers (inf or
// nan), as a division by a float share capital of 0 makes them.
struct NonFiniteOutput {
  std::string sector;          // GBK, as served
  std::string output;          // GBK, the output's name
  std::size_t bars = 0;        // the bars without a finite value
  std::size_t of = 0;          // the output's bars
  std::int32_t firstDate = 0;  // the first of them
  float firstValue = 0;
};

// Appends the output `output` of `sector` to `found` when some of `values`,
// one per day of `days`, is not finite.
void FindNonFinite(const std::string& sector, const std::string& output,
                   const std::vector<float>& values, const std::vector<std::int32_t>& days,
                   std::vector<NonFiniteOutput>& found);

// Writes one note per output of `found` (the first `shownAtMost` of them,
// then how many more). With `strict` and any such output, true after
// saying that nothing is written: the command ends with kExitIncomplete.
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
