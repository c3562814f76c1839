// The reports that say, on standard error, why outputs may read 0 although
// the host computed what it was given: columns the quote files lack,
// sectors without a number, and members of a sector's history that the
// quote source does not know. With --strict, a report of the coverage
// kind ends the command with kExitIncomplete before anything is written.
#ifndef QUILLMARK_REFHOST_CLI_ROOT_REPORTS_H_
#define QUILLMARK_REFHOST_CLI_ROOT_REPORTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "history/sector_history.h"
#include "refhost/data/data_root.h"

namespace qm::refhost {

class Console;

// The sector history under the data root, as the reports name it.
constexpr const char kHistoryRelative[] = "ANALYSE/Data/HisBoard/HisBoard.dat";

// The dialects of the loaded quote files and the conversions applied, as
// "2 canonical, 1 tushare-style" and one line per conversion.
std::vector<std::string> DialectLines(const QuoteLoadReport& report, bool rawUnits);

// Writes, once, one note per field that some quote files lack: how many
// files, and what reads 0 for them. The money-flow columns, which the host
// derives, are not reported.
// Only the fields of the bit set `fields` are reported, those a command's
// results use. The count of notes about fields that change an output,
// which --strict makes fatal.
std::size_t ReportMissingColumns(const DataRoot& data, Console& console,
                                 std::uint32_t fields = ~std::uint32_t{0});

// Writes a note for the quote files the load left out because their
// numbers disagree with their units (the first few, and how many more);
// the number of files left out, which --strict makes fatal.
std::size_t ReportUnitProblems(const DataRoot& data, Console& console);

// Writes a note for each sector of `sectors` whose code holds no number;
// the count of notes.
std::size_t ReportSectorsWithoutNumber(const std::vector<const SectorSecurity*>& sectors,
                                       Console& console);

// The note for the root's HisBoard.dat at `path` when it does not load:
// that it is missing, or the failure at which the plug-in's reader stops,
// and that every sector is then without members.
std::string HistoryProblemNote(const std::string& path);

// What the sector history and the quote source know of a sector's members.
class CoverageCheck {
 public:
  // Reads the root's HisBoard.dat as the plug-in reads it.
  explicit CoverageCheck(const DataRoot& data);
  CoverageCheck(const CoverageCheck&) = delete;
  CoverageCheck& operator=(const CoverageCheck&) = delete;

  // The report for the whole root when HisBoard.dat does not load (every
  // sector then has no members); empty when it loads.
  const std::string& historyProblem() const { return historyProblem_; }

  // The report for `sector` over the computed `days` (ascending): the
  // distinct member codes its history lists over those days and those the
  // quote source does not know, or that it lists none. Empty when every
  // member is known.
  std::string Report(const SectorSecurity& sector, const std::vector<std::int32_t>& days) const;

 private:
  const DataRoot& data_;
  CSectorHistory history_;
  std::string historyProblem_;
};

// Writes the coverage reports of `sectors` over each one's days (given by
// `daysOf`), at most `shownAtMost` of them and a count of the rest; the
// number of sectors reported (the history problem counts once).
std::size_t ReportCoverage(const CoverageCheck& check,
                           const std::vector<const SectorSecurity*>& sectors,
                           const std::vector<std::vector<std::int32_t>>& daysOf, Console& console,
                           std::size_t shownAtMost = 20);

// The note for an initial date of 平均股价 that is not one of the sector's
// trading `days` (ascending): the plug-in prices the index on that date,
// so without a member's bar there it gives 0 for every bar; and the
// trading day that follows. Empty when `date` is a trading day.
std::string InitialDateNote(const std::string& sector, const std::vector<std::int32_t>& days,
                            std::int32_t date);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_ROOT_REPORTS_H_
