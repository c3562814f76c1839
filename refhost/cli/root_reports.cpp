/*
 * Turns what a load of quotes and sector history found into lines a user can read, mostly about
 * results that will be 0 and why. Some functions only build text and leave printing to the caller,
 * while those given a Console write notes themselves and return a count. The coverage check loads
 * the sector history once on construction, and is then asked sector by sector which member codes
 * have no stock in the quote data. Long lists are cut to a fixed number of names followed by a
 * line or mark for the rest, but the returned counts include what was cut.
 */
#include "refhost/cli/root_reports.h"

#include <algorithm>
#include <set>

#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/hisboard_tool.h"
#include "refhost/data/host_files.h"

namespace qm::refhost {
namespace {

// Unknown member codes named in one report.
constexpr std::size_t kCodesNamed = 5;
// Files named in one report.
constexpr std::size_t kFilesNamed = 5;

// What reads 0 when the quote files lack a field's column.
struct MissingEffect {
  // Serves both as the bit number in the caller's field mask and as the index into the report's
  // missing counts.
  int field;
  const char* effect;  // GBK
};
// Table order is the order of the notes. Each text completes a sentence ending in "it reads 0
// there, ", so it has to read on from that.
constexpr MissingEffect kMissingEffects[] = {
    {kOpen, "no output of the plug-in uses it"},
    {kHigh, "the derived money flows then split each bar in halves"},
    {kLow, "the derived money flows then split each bar in halves"},
    {kPctChg, "and so do 涨跌幅中位数, 算术平均涨跌幅 and the growth of 平均股价"},
    {kVolume, "and so do 成交量累计, 增减仓 and the money flows by volume"},
    {kAmount, "and so do 成交额累计 and 资金流向净额累计"},
    {kFloatShares, "and so do 流通盘中位数 and 算术平均流通盘; 增减仓 divides by it"},
    {kTurnover, "and so do 换手率中位数 and 算术平均换手率"},
};

// Joins the first `atMost` words with commas and marks a cut with an ellipsis: 7 words with a
// limit of 5 give five excerpts and then ", ...", while exactly 5 give no mark.
std::string Joined(const std::vector<std::string>& words, std::size_t atMost) {
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < atMost; ++i)
    out += (i == 0 ? "" : ", ") + GbkExcerpt(words[i]);
  if (words.size() > atMost) out += ", ...";
  return out;
}

}  // namespace

// Builds the summary of a load without printing it. The first line is there even when nothing was
// loaded; each later one appears only when its count or list is not empty.
std::vector<std::string> DialectLines(const QuoteLoadReport& report, bool rawUnits) {
  std::vector<std::string> lines;
  std::string counts;
  for (int d = 0; d < kQuoteDialectCount; ++d) {
    const std::size_t n = report.files[static_cast<std::size_t>(d)];
    if (n == 0) continue;
    counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " +
              QuoteDialectName(static_cast<QuoteDialect>(d));
  }
  lines.push_back((counts.empty() ? std::string("no quote files") : counts) +
                  (rawUnits ? " (--raw-units: every number as written)" : ""));
  for (const auto& entry : report.conversions)
    lines.push_back(entry.first + " in " + CountOf(entry.second, "file"));
  if (report.notTradedRows > 0)
    lines.push_back(CountOf(report.notTradedRows, "row") +
                    " marked not traded (tradestatus 0) in " +
                    CountOf(report.notTradedFiles, "file") + ": no bars");
  if (report.emptyRows > 0)
    lines.push_back(CountOf(report.emptyRows, "row") + " with every value empty in " +
                    CountOf(report.emptyRowFiles, "file") + ": days without a bar");
  if (report.longTables > 0)
    lines.push_back(CountOf(report.longTables, "long table") + " (many stocks in a file)");
  if (report.supplements > 0)
    lines.push_back(CountOf(report.supplements, "supplement") +
                    " without prices joined onto the bars by code and date" +
                    (report.supplementRowsWithoutBars > 0
                         ? "; " + CountOf(report.supplementRowsWithoutBars, "row") +
                               " of them match no bar"
                         : std::string()));
  for (std::size_t i = 0; i < report.adjusted.size() && i < kFilesNamed; ++i)
    lines.push_back(report.adjusted[i]);
  // With 7 adjusted files, five get their own line and this one stands for the other 2.
  if (report.adjusted.size() > kFilesNamed)
    lines.push_back("... and " + CountOf(report.adjusted.size() - kFilesNamed, "more file") +
                    " whose prices look adjusted");
  return lines;
}

// Notes each requested field whose column some quote file lacks; bit n of `fields` requests field
// n. Returns the number of fields that affect an output, not the number of files or notes.
std::size_t ReportMissingColumns(const DataRoot& data, Console& console, std::uint32_t fields) {
  const QuoteLoadReport& report = data.quoteReport();
  std::size_t affecting = 0;
  for (const MissingEffect& m : kMissingEffects) {
    if ((fields & (std::uint32_t{1} << m.field)) == 0) continue;
    const std::size_t files = report.missing[static_cast<std::size_t>(m.field)];
    if (files == 0) continue;
    console.Note("quotes: no " + std::string(QuoteFieldName(m.field)) + " column in " +
                 CountOf(files, "file") + " of " + std::to_string(data.stockCount()) +
                 ": it reads 0 there, " + m.effect);
    // A missing open column is still noted but not counted, because no output uses it.
    if (m.field != kOpen) ++affecting;
  }
  return affecting;
}

// Returns the number of all problems, including those past the named ones, so the result can
// exceed the number of notes printed.
std::size_t ReportUnitProblems(const DataRoot& data, Console& console) {
  const std::vector<std::string>& problems = data.quoteReport().unitProblems;
  for (std::size_t i = 0; i < problems.size() && i < kFilesNamed; ++i)
    console.Note("LEFT OUT: " + problems[i] +
                 "; the file is not loaded, so its stock has no bars");
  if (problems.size() > kFilesNamed)
    console.Note("LEFT OUT: ... and " + CountOf(problems.size() - kFilesNamed, "more file") +
                 " whose numbers disagree with their units");
  return problems.size();
}

// Covers the sectors that CoverageCheck::Report passes over in silence because their number is 0,
// so the two together explain an all-zero sector once.
std::size_t ReportSectorsWithoutNumber(const std::vector<const SectorSecurity*>& sectors,
                                       Console& console) {
  std::size_t notes = 0;
  for (const SectorSecurity* s : sectors) {
    if (s->number != 0) continue;
    console.Note("sector " + GbkExcerpt(s->written) +
                 ": its last four characters hold no number, so the plug-in answers it as "
                 "sector 0, which has no members: every output is 0");
    ++notes;
  }
  return notes;
}

// The failure is described only when the file exists; a missing one gets the shorter wording.
std::string HistoryProblemNote(const std::string& path) {
  const bool missing = !Exists(path);
  return std::string(kHistoryRelative) +
         (missing ? " is missing" : " does not load (" + DescribeHistoryFailure(path) + ")") +
         ": the plug-in loads no sector history, so no sector has members and every output is 0";
}

// A history that fails to load does not stop construction: the reason is kept as text, and a
// non-empty text is what later marks the history as unusable.
CoverageCheck::CoverageCheck(const DataRoot& data) : data_(data) {
  const std::string path = data.PathOf(kHistoryRelative);
  if (!history_.LoadHistory(path)) historyProblem_ = HistoryProblemNote(path);
}

// Returns an empty string when there is nothing to say, which includes a failed history load,
// reported elsewhere. `days` must be in ascending order, since it is searched by halving.
std::string CoverageCheck::Report(const SectorSecurity& sector,
                                  const std::vector<std::int32_t>& days) const {
  if (!historyProblem_.empty() || sector.number == 0 || days.empty()) return "";
  const std::string name =
      GbkExcerpt(sector.code) + " (sector " + std::to_string(sector.number) + ")";
  const CSectorMembers* members = history_.FindSector(sector.number);
  // A set, so a code with several membership intervals counts once and the codes are named in
  // sorted order.
  std::set<std::string> codes;
  if (members != nullptr) {
    for (const MembershipRecord& r : members->members()) {
      // A member counts when its interval holds one of the computed days.
      const auto first = std::lower_bound(days.begin(), days.end(),
                                          static_cast<std::int32_t>(r.firstDate));
      // `first` is the earliest computed day on or after the interval's start, so testing it alone
      // is enough. With days 10, 20, 30, an interval 11 to 19 finds 20 and is skipped, while 11 to
      // 20 counts. The end test must come first, as `first` is dereferenced after it.
      if (first == days.end() || static_cast<std::uint32_t>(*first) > r.lastDate) continue;
      codes.insert(std::string(RecordCode(r)));
    }
  }
  // Reached both when the history has no such sector and when none of its intervals covers a
  // computed day.
  if (codes.empty())
    return name + ": HisBoard.dat lists no member over the " +
           CountOf(days.size(), "computed day") + ": every output is 0";
  std::vector<std::string> unknown;
  for (const std::string& code : codes)
    if (data_.FindStock(code) == nullptr) unknown.push_back(code);
  if (unknown.empty()) return "";
  const std::string listed = CountOf(codes.size(), "member code") + " over the " +
                             CountOf(days.size(), "computed day");
  if (unknown.size() == codes.size())
    return name + ": HisBoard.dat lists " + listed + ", and the quote source knows none of them (" +
           Joined(unknown, kCodesNamed) + "): every output is 0 because no member has quotes";
  return name + ": HisBoard.dat lists " + listed + "; " + std::to_string(unknown.size()) +
         " of them the quote source does not know (" + Joined(unknown, kCodesNamed) +
         "), so they count for nothing";
}

// `daysOf[i]` holds the days of `sectors[i]`, so it needs at least as many entries as `sectors`. A
// history problem touches every sector alike, so it gives one note and a result of 1.
std::size_t ReportCoverage(const CoverageCheck& check,
                           const std::vector<const SectorSecurity*>& sectors,
                           const std::vector<std::vector<std::int32_t>>& daysOf, Console& console,
                           std::size_t shownAtMost) {
  if (!check.historyProblem().empty()) {
    console.Note(check.historyProblem());
    return 1;
  }
  std::size_t reported = 0;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    const std::string report = check.Report(*sectors[i], daysOf[i]);
    if (report.empty()) continue;
    // Counts before comparing, so reports past the limit are still counted: 5 reports with a limit
    // of 3 print three notes, one closing line for 2 more, and return 5.
    if (++reported <= shownAtMost) console.Note(report);
  }
  if (reported > shownAtMost)
    console.Note("... and " + CountOf(reported - shownAtMost, "more sector") +
                 " with members the quote source does not know");
  return reported;
}

// Returns an empty string when `date` is one of `days`, which must be ascending. With days 10, 20,
// 30, date 15 names 20 as the next trading day, and date 31 finds none after it.
std::string InitialDateNote(const std::string& sector, const std::vector<std::int32_t>& days,
                            std::int32_t date) {
  const auto next = std::lower_bound(days.begin(), days.end(), date);
  if (next != days.end() && *next == date) return "";
  return std::to_string(date) + " is not a trading day of sector " + GbkExcerpt(sector) +
         ": the plug-in then prices the index on that date, where no member has a bar, and "
         "gives 0 for every bar; " +
         (next == days.end() ? std::string("no trading day of the sector follows it")
                             : "the next trading day is " + std::to_string(*next));
}

}  // namespace qm::refhost
