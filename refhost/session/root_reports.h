// The reports that say why outputs may read 0 although the host computed
// what it was given: columns the quote files lack, quote files left out for
// their units, sectors without a number, members of a sector's history that
// the quote source does not know, and outputs that are not finite. Each is
// one line of text (GBK) appended to a Reports list: qmhost writes them on
// standard error, the Python package passes them on as they are. The
// commands that compute sectors report only what changes the results they
// compute (ComputedResults), and with --strict any such report ends the
// command before anything is written.
#ifndef QUILLMARK_REFHOST_SESSION_ROOT_REPORTS_H_
#define QUILLMARK_REFHOST_SESSION_ROOT_REPORTS_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "history/sector_history.h"
#include "refhost/data/data_root.h"

namespace qm::refhost {

// Report lines in the order they were made, GBK.
using Reports = std::vector<std::string>;

// The sector history under the data root, as the reports name it.
constexpr const char kHistoryRelative[] = "ANALYSE/Data/HisBoard/HisBoard.dat";
// The average-price parameters under the data root, which the plug-in
// reads at Initialize and writes when it ends.
constexpr const char kParamsRelative[] = "ANALYSE/Data/HisBoard/PJGJParams.dat";

// The results a command computes, as a bit set: each reads its own quote
// fields (FieldsRead) and does its own thing with a member that has no bar
// on a day.
enum ComputedResults : std::uint32_t {
  kBasicResults = 1u << 0,      // 板块基本指标: such a member is left out
  kPriceStatResults = 1u << 1,  // 日期成分股股价: its price counts as 0
  kAvgPriceResults = 1u << 2,   // 平均股价: such a member is left out
};

// The quote fields (a bit set of QuoteField) that `results` read. The high
// and the low count only with `flowOutputs`: the money flows that the host
// derives from them are all they change.
std::uint32_t FieldsRead(std::uint32_t results, bool flowOutputs);

// The dialects of the loaded quote files and the conversions applied, as
// "2 canonical, 1 tushare-style" and one line per conversion.
std::vector<std::string> DialectLines(const QuoteLoadReport& report, bool rawUnits);

// Adds one note per field that some quote files of the root lack:
// how many files, and what reads 0 for them. The money-flow columns, which
// the host derives, are not reported. Only the fields of the bit set
// `fields` are reported. The count of notes about fields that change an
// output.
std::size_t ReportMissingColumns(const DataRoot& data, Reports& reports,
                                 std::uint32_t fields = ~std::uint32_t{0});

// Adds a note for each name in quotes/ that the load skipped because the
// host's code page cannot hold it (none are skipped with --strict).
void ReportUnheldNames(const DataRoot& data, Reports& reports);

// Adds a note for the quote files the load left out because their
// numbers disagree with their units (the first few, and how many more);
// the number of files left out, which --strict makes fatal.
std::size_t ReportUnitProblems(const DataRoot& data, Reports& reports);

// Adds a note for each sector of `sectors` whose code holds no number;
// the count of notes.
std::size_t ReportSectorsWithoutNumber(const std::vector<const SectorSecurity*>& sectors,
                                       Reports& reports);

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

  // The distinct member codes that the history lists for `sector` over
  // `days` (ascending): those whose interval holds one of the days.
  std::set<std::string> MemberCodes(const SectorSecurity& sector,
                                    const std::vector<std::int32_t>& days) const;

  // The report for `sector` over the computed `days` (ascending): the
  // distinct member codes its history lists over those days and those the
  // quote source does not know, with what each of the computed `results`
  // does with members that have no bars; or that it lists none. Empty when
  // every member is known.
  std::string Report(const SectorSecurity& sector, const std::vector<std::int32_t>& days,
                     std::uint32_t results) const;

  // The days of `days` (ascending) on which each membership record of
  // `sector` lists its stock, summed over the records: the member-bars a
  // computation over those days reads.
  std::size_t ListedDays(const SectorSecurity& sector, const std::vector<std::int32_t>& days) const;

  // The members of `sector` listed on `date` whose stock has a bar of that
  // very date in the root, counted once per record.
  std::size_t MembersWithBarOn(const SectorSecurity& sector, std::int32_t date) const;

  // The report for `sector` over `days` (ascending) when some stock is
  // listed by two or more of its membership records on one day (a record
  // and its overlapping copy, or the same stock under two forms of its
  // code): every computation counts such a stock once per record, so it
  // weighs twice in every total, median and mean of those days. How many
  // stocks on how many of the days, and the first such stock and day.
  // Empty when no stock is listed twice.
  std::string RepeatReport(const SectorSecurity& sector,
                           const std::vector<std::int32_t>& days) const;

 private:
  const DataRoot& data_;
  CSectorHistory history_;
  std::string historyProblem_;
};

// Adds one note per field that the computed `results` read
// (FieldsRead, with `flowOutputs`) and that the quote files of some members
// of `sectors` (over each one's days, given by `daysOf`) lack: how many of
// the members with quotes, the first few, and what of those results reads 0
// for them. A member whose file has its own money flows does not need the
// high and the low. The count of notes, each a field that changes an
// output.
std::size_t ReportMissingMemberColumns(const DataRoot& data, const CoverageCheck& check,
                                       const std::vector<const SectorSecurity*>& sectors,
                                       const std::vector<std::vector<std::int32_t>>& daysOf,
                                       std::uint32_t results, bool flowOutputs,
                                       Reports& reports);

// Adds the coverage reports of `sectors` over each one's days (given by
// `daysOf`) for the computed `results`, at most `shownAtMost` of them and a
// count of the rest; the number of sectors reported (the history problem
// counts once).
std::size_t ReportCoverage(const CoverageCheck& check,
                           const std::vector<const SectorSecurity*>& sectors,
                           const std::vector<std::vector<std::int32_t>>& daysOf,
                           std::uint32_t results, Reports& reports, std::size_t shownAtMost = 20);

// Adds the repeat reports of `sectors` over each one's days (given by
// `daysOf`), at most `shownAtMost` of them and a count of the rest; the
// number of sectors reported. They are notes: the repetition is what the
// plug-in computes, so --strict does not count them.
std::size_t ReportRepeatedMembers(const CoverageCheck& check,
                                  const std::vector<const SectorSecurity*>& sectors,
                                  const std::vector<std::vector<std::int32_t>>& daysOf,
                                  Reports& reports, std::size_t shownAtMost = 20);

// The note for an initial date of 平均股价 that is not one of the trading
// `days` (ascending) of `sector`: the plug-in prices the index on that
// date, so it gives 0 for every bar unless a member listed that day (in
// `check`'s history) has a bar of it in the root; then the index starts
// at the sector's first bar with the value priced that day. Which of the
// two, and the trading day that follows the date. Empty when `date` is a trading day.
std::string InitialDateNote(const CoverageCheck& check, const SectorSecurity& sector,
                            const std::vector<std::int32_t>& days, std::int32_t date);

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

// Adds one note per output of `found` (the first `shownAtMost` of them,
// then how many more).
void ReportNonFinite(const std::vector<NonFiniteOutput>& found, Reports& reports,
                     std::size_t shownAtMost = 20);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_SESSION_ROOT_REPORTS_H_
