/*
 * Turns the quote loader's counters, the sector history and the computed values into text lines
 * that explain zero, absent or non-finite outputs. Most functions append to the caller's Reports
 * and return the number of cases found, which can exceed the lines shown. CoverageCheck loads the
 * history once in its constructor; if that fails it keeps one problem text and its per-sector
 * queries answer empty or 0. Callers pass sectors and daysOf as parallel lists, index i being the
 * same sector in both, with the days ascending because they are searched by bisection. A mask of
 * result bits picks the fields and clauses that matter from the constant tables.
 */
#include "refhost/session/root_reports.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "refhost/console/console.h"
#include "refhost/data/codes.h"
#include "refhost/data/csv.h"
#include "refhost/data/hisboard_tool.h"
#include "refhost/data/host_files.h"
#include "refhost/data/number_text.h"

namespace qm::refhost {
namespace {

// Unknown member codes named in one report.
constexpr std::size_t kCodesNamed = 5;
// Files named in one report.
constexpr std::size_t kFilesNamed = 5;

// What reads 0 when the quote files lack a field's column (GBK): for every
// result, and where they differ, for the basic group alone and for the
// average-price index alone (null: the same as for every result; for the
// index, that it does not read the field).
struct MissingEffect {
  // Also the index into the loader's per-field counters and into DayBars::columns, and the bit
  // position in a fields mask.
  int field;
  const char* effect;
  const char* onBasic;
  const char* onIndex;
};
// The order of the rows is the order in which the fields are reported.
constexpr MissingEffect kMissingEffects[] = {
    {kOpen, "no output of the plug-in uses it", nullptr, nullptr},
    {kHigh, "the derived money flows then split each bar in halves", nullptr, nullptr},
    {kLow, "the derived money flows then split each bar in halves", nullptr, nullptr},
    {kPctChg, "and so do 涨跌幅中位数, 算术平均涨跌幅 and the growth of 平均股价",
     "and so do 涨跌幅中位数 and 算术平均涨跌幅", "and so does the growth of 平均股价"},
    {kVolume, "and so do 成交量累计, 增减仓 and the money flows by volume", nullptr, nullptr},
    {kAmount, "and so do 成交额累计 and 资金流向净额累计", nullptr, nullptr},
    {kFloatShares, "and so do 流通盘中位数 and 算术平均流通盘; 增减仓 divides by it", nullptr,
     nullptr},
    {kTurnover, "and so do 换手率中位数 and 算术平均换手率", nullptr, nullptr},
};

// What reads 0 for the computed `results` when a file lacks m's field.
const char* EffectOn(const MissingEffect& m, std::uint32_t results) {
  // The price statistics do not influence the choice: basic plus price statistics still takes
  // onBasic. With both the basic group and the index selected, or neither, the general text is
  // used.
  const bool basic = (results & kBasicResults) != 0, index = (results & kAvgPriceResults) != 0;
  if (basic && !index && m.onBasic != nullptr) return m.onBasic;
  if (index && !basic && m.onIndex != nullptr) return m.onIndex;
  return m.effect;
}

// The quote fields each computed result reads. The close is left out: no
// quote file loads without one.
struct ResultFields {
  std::uint32_t result;
  std::uint32_t fields;
};
constexpr std::uint32_t Bit(int field) { return std::uint32_t{1} << field; }
// The open is in no row, so a mask from FieldsRead passes over its entry in kMissingEffects.
constexpr ResultFields kResultFields[] = {
    // The money flows of 增减仓 and 资金流向净额累计 derive from the volume
    // and the amount, split by where the close lies in the bar's range.
    {kBasicResults, Bit(kHigh) | Bit(kLow) | Bit(kPctChg) | Bit(kVolume) | Bit(kAmount) |
                        Bit(kFloatShares) | Bit(kTurnover)},
    {kPriceStatResults, 0},
    {kAvgPriceResults, Bit(kPctChg)},
};

// What the computed results do with members without bars, each as a
// clause of a report.
struct WithoutBars {
  std::uint32_t result;
  const char* clause;  // GBK
};
// Each text has to read on after "so they have no bars: ", where Report joins the ones whose
// result was computed.
constexpr WithoutBars kWithoutBars[] = {
    {kBasicResults, "板块基本指标 leaves them out"},
    {kPriceStatResults, "日期成分股股价 counts each as price 0 in its price median and mean"},
    {kAvgPriceResults, "平均股价 leaves them out of its prices and changes"},
};

std::string Joined(const std::vector<std::string>& words, std::size_t atMost) {
  // Seven words with atMost 5 give five words and ", ..."; exactly five give no ellipsis.
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < atMost; ++i)
    out += (i == 0 ? "" : ", ") + GbkExcerpt(words[i]);
  if (words.size() > atMost) out += ", ...";
  return out;
}

// The clauses joined as "a", "a and b", "a, b and c".
std::string Clauses(const std::vector<std::string>& clauses) {
  std::string out;
  for (std::size_t i = 0; i < clauses.size(); ++i)
    out += (i == 0 ? "" : i + 1 == clauses.size() ? " and " : ", ") + clauses[i];
  return out;
}

// Whether a stock with `bars` reads `field` as 0 where a result uses it:
// its file lacks the column, and for the high and the low, its money flows
// are derived from the bar's range (the file has neither flow of a pair).
bool LacksField(const DayBars& bars, int field) {
  const auto has = [&bars](int f) { return !bars.columns[static_cast<std::size_t>(f)].empty(); };
  if (has(field)) return false;
  if (field != kHigh && field != kLow) return true;
  // One flow of a pair is enough, but both pairs must be covered. A file without a high column
  // that has kBullVolume and no amount flow still needs the range for its amount flows, so it
  // lacks the field; with kBullVolume and kBearAmount it does not.
  return !(has(kBullVolume) || has(kBearVolume)) || !(has(kBullAmount) || has(kBearAmount));
}

// Adds report(i) of each of `count` sectors that has one (not empty), the
// first `shownAtMost` of them, then how many more there are ("... and N more
// sectors" and `rest`); the number of sectors with a report.
template <class Report>
std::size_t AddPerSector(std::size_t count, Report&& report, const char* rest, Reports& reports,
                         std::size_t shownAtMost) {
  std::size_t reported = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The report is built even past the limit, because the returned total and the "more" line need
    // the full count. With 8 reporting sectors and a limit of 5, five texts are added, then a line
    // for 3 more, and 8 is returned.
    std::string text = report(i);
    if (text.empty()) continue;
    if (++reported <= shownAtMost) reports.push_back(std::move(text));
  }
  if (reported > shownAtMost)
    reports.push_back("... and " + CountOf(reported - shownAtMost, "more sector") + rest);
  return reported;
}

// The days of `days` (ascending) that the interval of record `r` holds, as
// the indices [first, end) into them.
std::pair<std::size_t, std::size_t> DaysOfRecord(const MembershipRecord& r,
                                                 const std::vector<std::int32_t>& days) {
  // For days 20100104 to 20100108 without gaps, a record from 20100105 to 20100106 gives [1, 3):
  // the first day not before firstDate, and the first day after lastDate, so the last date itself
  // is included.
  const auto first =
      std::lower_bound(days.begin(), days.end(), static_cast<std::int32_t>(r.firstDate));
  // The unsigned last date is capped at the largest signed value. Without the cap, a larger one
  // would turn negative in the cast and the record would seem to end before the first day.
  const auto end = std::upper_bound(
      days.begin(), days.end(),
      static_cast<std::int32_t>(std::min<std::uint32_t>(r.lastDate, 0x7FFFFFFF)));
  const auto at = [&](auto it) { return static_cast<std::size_t>(it - days.begin()); };
  // A record whose last date precedes its first can put end before first. It becomes an empty
  // range here, so callers can subtract the two unsigned indices without wrapping.
  return first < end ? std::make_pair(at(first), at(end)) : std::make_pair(at(first), at(first));
}

}  // namespace

std::uint32_t FieldsRead(std::uint32_t results, bool flowOutputs) {
  std::uint32_t fields = 0;
  for (const ResultFields& r : kResultFields)
    if ((results & r.result) != 0) fields |= r.fields;
  // The high and the low matter only for deriving money flows from a bar's range, so they drop out
  // when the host offers no flow outputs. The volume and the amount stay, as other outputs read
  // them.
  if (!flowOutputs) fields &= ~(Bit(kHigh) | Bit(kLow));
  return fields;
}

// The first line is there even when no file was loaded; each later one depends on a nonzero count
// or a non-empty list, so a root with nothing unusual gives a single line.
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
                    " (turnover or float shares, no volume or amount) joined onto the bars by code and date" +
                    (report.supplementRowsWithoutBars > 0
                         ? "; " + CountOf(report.supplementRowsWithoutBars, "row") +
                               " of them match no bar"
                         : std::string()));
  for (std::size_t i = 0; i < report.supplementUnused.size() && i < kFilesNamed; ++i)
    lines.push_back(report.supplementUnused[i]);
  if (report.supplementUnused.size() > kFilesNamed)
    lines.push_back("... and " + CountOf(report.supplementUnused.size() - kFilesNamed, "more supplement") +
                    " with columns not read");
  for (std::size_t i = 0; i < report.adjusted.size() && i < kFilesNamed; ++i)
    lines.push_back(report.adjusted[i]);
  if (report.adjusted.size() > kFilesNamed)
    lines.push_back("... and " + CountOf(report.adjusted.size() - kFilesNamed, "more file") +
                    " whose prices look adjusted");
  return lines;
}

// Works on the loader's totals for the whole data root, whether or not a stock belongs to a
// computed sector; ReportMissingMemberColumns is the counterpart limited to members. The texts are
// the general ones, since only a fields mask is known here. A field with both absent columns and
// empty cells adds two lines and counts twice.
std::size_t ReportMissingColumns(const DataRoot& data, Reports& reports, std::uint32_t fields) {
  const QuoteLoadReport& report = data.quoteReport();
  std::size_t affecting = 0;
  for (const MissingEffect& m : kMissingEffects) {
    if ((fields & Bit(m.field)) == 0) continue;
    const std::size_t files = report.missing[static_cast<std::size_t>(m.field)];
    if (files != 0) {
      reports.push_back("quotes: no " + std::string(QuoteFieldName(m.field)) + " column for " +
                   CountOf(files, "stock") + " of " + std::to_string(data.stockCount()) +
                   ": it reads 0 there, " + m.effect);
      // The open is reported when the mask asks for it but not counted, as no output depends on
      // it.
      if (m.field != kOpen) ++affecting;
    }
    const std::size_t cells = report.emptyCells[static_cast<std::size_t>(m.field)];
    if (cells != 0) {
      reports.push_back("quotes: " + CountOf(cells, "empty " + std::string(QuoteFieldName(m.field)) + " cell") +
                   " in " + CountOf(report.emptyCellFiles[static_cast<std::size_t>(m.field)], "file") +
                   ": " + (cells == 1 ? "it reads" : "they read") + " 0 there, " + m.effect);
      if (m.field != kOpen) ++affecting;
    }
  }
  return affecting;
}

void ReportUnheldNames(const DataRoot& data, Reports& reports) {
  for (const std::string& name : data.unheldQuoteNames())
    reports.push_back("quotes: " + name + ": " + kUnheldNameText + "; skipped");
}

// Returns the number of problems, not of lines: 7 problems give five named lines, one line for 2
// more, and the result 7.
std::size_t ReportUnitProblems(const DataRoot& data, Reports& reports) {
  const std::vector<std::string>& problems = data.quoteReport().unitProblems;
  for (std::size_t i = 0; i < problems.size() && i < kFilesNamed; ++i)
    reports.push_back("LEFT OUT: " + problems[i]);
  if (problems.size() > kFilesNamed)
    reports.push_back("LEFT OUT: ... and " + std::to_string(problems.size() - kFilesNamed) +
                 " more whose numbers disagree with their units");
  return problems.size();
}

std::size_t ReportSectorsWithoutNumber(const std::vector<const SectorSecurity*>& sectors,
                                       Reports& reports) {
  std::size_t notes = 0;
  for (const SectorSecurity* s : sectors) {
    // Number 0 marks a code without a usable number. The CoverageCheck queries answer empty or 0
    // for such a sector, so they do not explain its zeros; this note does.
    if (s->number != 0) continue;
    reports.push_back("sector " + GbkExcerpt(s->written) +
                 ": its last four characters hold no number, so the plug-in answers it as "
                 "sector 0, which has no members: every output is 0");
    ++notes;
  }
  return notes;
}

std::string HistoryProblemNote(const std::string& path) {
  // Runs after a failed load, so existence only decides the wording: an absent file is called
  // missing, and the failure is described just for a file that is there.
  const bool missing = !Exists(path);
  return std::string(kHistoryRelative) +
         (missing ? " is missing" : " does not load (" + DescribeHistoryFailure(path) + ")") +
         ": the plug-in loads no sector history, so no sector has members and every output is 0";
}

CoverageCheck::CoverageCheck(const DataRoot& data) : data_(data) {
  const std::string path = data.PathOf(kHistoryRelative);
  // An empty historyProblem_ is the sign that history_ can be used; each query below tests it
  // before it looks up a sector.
  if (!history_.LoadHistory(path)) historyProblem_ = HistoryProblemNote(path);
}

std::set<std::string> CoverageCheck::MemberCodes(const SectorSecurity& sector,
                                                 const std::vector<std::int32_t>& days) const {
  // A set, so a stock with several records in the period counts once and the codes come out
  // sorted.
  std::set<std::string> codes;
  if (!historyProblem_.empty() || sector.number == 0 || days.empty()) return codes;
  const CSectorMembers* members = history_.FindSector(sector.number);
  if (members == nullptr) return codes;
  for (const MembershipRecord& r : members->members()) {
    // A member counts when its interval holds one of the computed days.
    const auto first =
        std::lower_bound(days.begin(), days.end(), static_cast<std::int32_t>(r.firstDate));
    // The first day not before firstDate decides alone: if it is already past lastDate, no later
    // day can fit. With days 20100105 and 20100108, a record from 20100106 to 20100107 finds
    // 20100108 and is skipped. The comparison is unsigned so that a very large last date still
    // works.
    if (first == days.end() || static_cast<std::uint32_t>(*first) > r.lastDate) continue;
    codes.insert(std::string(RecordCode(r)));
  }
  return codes;
}

// An empty string means nothing to report, which is what AddPerSector skips. Otherwise one of
// three texts results: no member listed, no listed member known to the quotes, or some unknown.
// The first two make every output 0; the third depends on the results computed.
std::string CoverageCheck::Report(const SectorSecurity& sector,
                                  const std::vector<std::int32_t>& days,
                                  std::uint32_t results) const {
  if (!historyProblem_.empty() || sector.number == 0 || days.empty()) return "";
  const std::string name =
      GbkExcerpt(sector.code) + " (sector " + std::to_string(sector.number) + ")";
  const std::set<std::string> codes = MemberCodes(sector, days);
  if (codes.empty())
    return name + ": HisBoard.dat lists no member over the " +
           CountOf(days.size(), "computed day") + ": every output is 0";
  std::vector<std::string> unknown;
  for (const std::string& code : codes)
    if (data_.FindStock(code) == nullptr) unknown.push_back(code);
  if (unknown.empty()) return "";
  const std::string listed = CountOf(codes.size(), "member code") + " over the " +
                             CountOf(days.size(), "computed day");
  // Tested before the per-result clauses, because with no known member there is nothing left to
  // compute from. With 4 codes, 4 unknown ends here, while 2 unknown goes on to the clauses.
  if (unknown.size() == codes.size())
    return name + ": HisBoard.dat lists " + listed + ", and the quote source knows none of them (" +
           Joined(unknown, kCodesNamed) + "): every output is 0 because no member has quotes";
  std::vector<std::string> clauses;
  for (const WithoutBars& w : kWithoutBars)
    if ((results & w.result) != 0) clauses.push_back(w.clause);
  return name + ": HisBoard.dat lists " + listed + "; " + std::to_string(unknown.size()) +
         " of them the quote source does not know (" + Joined(unknown, kCodesNamed) +
         "), so they have no bars: " + Clauses(clauses);
}

// Sums days per record, not distinct days: two records that both cover the same 3 days give 6.
// Empty days need no test of their own, since each record then has an empty range.
std::size_t CoverageCheck::ListedDays(const SectorSecurity& sector,
                                      const std::vector<std::int32_t>& days) const {
  if (!historyProblem_.empty() || sector.number == 0) return 0;
  const CSectorMembers* members = history_.FindSector(sector.number);
  if (members == nullptr) return 0;
  std::size_t listed = 0;
  for (const MembershipRecord& r : members->members()) {
    const auto [first, end] = DaysOfRecord(r, days);
    listed += end - first;
  }
  return listed;
}

// The date need not be one of the sector's trading days, which is what InitialDateNote relies on.
// Members are counted per record, so a stock with two records covering the date counts twice.
std::size_t CoverageCheck::MembersWithBarOn(const SectorSecurity& sector,
                                            std::int32_t date) const {
  if (!historyProblem_.empty() || sector.number == 0) return 0;
  const CSectorMembers* members = history_.FindSector(sector.number);
  if (members == nullptr) return 0;
  std::size_t count = 0;
  for (const MembershipRecord& r : members->members()) {
    const auto day = static_cast<std::uint32_t>(date);
    if (day < r.firstDate || day > r.lastDate) continue;
    const DayBars* bars = data_.FindStock(std::string(RecordCode(r)));
    if (bars != nullptr && bars->FindDate(date) >= 0) ++count;
  }
  return count;
}

// Finds days on which one stock lies in two or more records. Records that merely follow each
// other, such as [0, 2) and [2, 5), do not count as a repeat.
std::string CoverageCheck::RepeatReport(const SectorSecurity& sector,
                                        const std::vector<std::int32_t>& days) const {
  if (!historyProblem_.empty() || sector.number == 0 || days.empty()) return "";
  const CSectorMembers* members = history_.FindSector(sector.number);
  if (members == nullptr) return "";
  // Each stock's records as ranges of day indices.
  std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> ranges;
  for (const MembershipRecord& r : members->members()) {
    const auto [first, end] = DaysOfRecord(r, days);
    // Records that hold no computed day are dropped, so they cannot make a stock look repeated.
    if (first < end) ranges[StockKey(std::string(RecordCode(r)))].emplace_back(first, end);
  }
  // Shared by the stocks, so a day repeated for several of them counts once in the total of days.
  std::vector<bool> repeatedDay(days.size(), false);
  std::size_t stocks = 0;
  std::string firstCode;
  std::size_t firstDay = days.size();
  std::vector<int> listed;
  for (const auto& stock : ranges) {
    if (stock.second.size() < 2) continue;
    // One slot more than there are days, because a range may end at days.size() and its end is
    // written too.
    listed.assign(days.size() + 1, 0);
    for (const auto& range : stock.second) {
      // Marks +1 where a range starts and -1 where it ends; the running sum below is then the
      // number of records covering each day. Over 5 days, [0, 3) and [2, 5) give the counts 1, 1,
      // 2, 1, 1, so only day 2 is repeated.
      ++listed[range.first];
      --listed[range.second];
    }
    bool repeated = false;
    int count = 0;
    for (std::size_t d = 0; d < days.size(); ++d) {
      count += listed[d];
      if (count < 2) continue;
      repeated = repeatedDay[d] = true;
      // Strictly earlier, so when two stocks first repeat on the same day, the one first in key
      // order is named.
      if (d < firstDay) {
        firstDay = d;
        firstCode = stock.first;
      }
    }
    stocks += repeated ? 1 : 0;
  }
  // Past this point at least one day was repeated, so firstDay has left its starting value
  // days.size() and is a valid index.
  if (stocks == 0) return "";
  const std::size_t repeatedDays =
      static_cast<std::size_t>(std::count(repeatedDay.begin(), repeatedDay.end(), true));
  return GbkExcerpt(sector.code) + " (sector " + std::to_string(sector.number) +
         "): HisBoard.dat lists " + CountOf(stocks, "stock") + " twice or more on " +
         std::to_string(repeatedDays) + " of the " + CountOf(days.size(), "computed day") +
         " (the first " + GbkExcerpt(firstCode) + " on " + std::to_string(days[firstDay]) +
         "), in overlapping records: each counts once per record there, in every output";
}

std::size_t ReportMissingMemberColumns(const DataRoot& data, const CoverageCheck& check,
                                       const std::vector<const SectorSecurity*>& sectors,
                                       const std::vector<std::vector<std::int32_t>>& daysOf,
                                       std::uint32_t results, bool flowOutputs,
                                       Reports& reports) {
  const std::uint32_t fields = FieldsRead(results, flowOutputs);
  // The members with quotes, over all the sectors computed.
  std::map<std::string, const DayBars*> members;
  // Keyed by code, so a stock that belongs to several sectors is examined and counted once. Codes
  // without quotes are left to ReportCoverage.
  for (std::size_t i = 0; i < sectors.size(); ++i)
    for (const std::string& code : check.MemberCodes(*sectors[i], daysOf[i]))
      if (const DayBars* bars = data.FindStock(code)) members.emplace(code, bars);
  std::size_t notes = 0;
  for (const MissingEffect& m : kMissingEffects) {
    if ((fields & Bit(m.field)) == 0) continue;
    std::vector<std::string> lacking;
    for (const auto& member : members)
      if (LacksField(*member.second, m.field)) lacking.push_back(member.first);
    // Members whose files have the column with cells left empty (NaN as
    // pandas writes it, a day a daily_basic export lacks) read 0 on those
    // bars: said the same way, the bars counted.
    std::vector<std::string> gaps;
    std::size_t gapBars = 0;
    for (const auto& member : members) {
      const std::uint32_t empty = member.second->emptyCells[static_cast<std::size_t>(m.field)];
      // A member that lacks the field as a whole is already in the other list; skipping it here
      // keeps it from being named twice for one field.
      if (empty == 0 || LacksField(*member.second, m.field)) continue;
      gaps.push_back(member.first + ": " + CountOf(empty, "bar"));
      gapBars += empty;
    }
    if (!gaps.empty()) {
      reports.push_back("quotes: " + CountOf(gaps.size(), "member") + " with quotes " +
                   (gaps.size() == 1 ? "has " : "have ") +
                   CountOf(gapBars, "empty " + std::string(QuoteFieldName(m.field)) + " cell") +
                   " (" + Joined(gaps, kCodesNamed) + "): " +
                   (gapBars == 1 ? "it reads" : "they read") + " 0 there, " + EffectOn(m, results));
      ++notes;
    }
    // Also covers the case of no members at all, so the wording below can assume at least one. A
    // field with both gaps and absent columns adds two notes.
    if (lacking.empty()) continue;
    // Three wordings: "2 of the 5 members with quotes have" when some lack the column, "the member
    // with quotes has" when the sole member does, and "all 5 members with quotes have" otherwise.
    const std::string who =
        lacking.size() < members.size()
            ? std::to_string(lacking.size()) + " of the " + CountOf(members.size(), "member") +
                  " with quotes " + (lacking.size() == 1 ? "has" : "have")
        : members.size() == 1 ? std::string("the member with quotes has")
                              : "all " + CountOf(members.size(), "member") + " with quotes have";
    reports.push_back("quotes: " + who + " no " + QuoteFieldName(m.field) + " column (" +
                 Joined(lacking, kCodesNamed) + "): it reads 0 there, " + EffectOn(m, results));
    ++notes;
  }
  return notes;
}

std::size_t ReportCoverage(const CoverageCheck& check,
                           const std::vector<const SectorSecurity*>& sectors,
                           const std::vector<std::vector<std::int32_t>>& daysOf,
                           std::uint32_t results, Reports& reports, std::size_t shownAtMost) {
  // A history that did not load affects each sector alike, so it is said once and counts as one
  // report.
  if (!check.historyProblem().empty()) {
    reports.push_back(check.historyProblem());
    return 1;
  }
  return AddPerSector(
      sectors.size(), [&](std::size_t i) { return check.Report(*sectors[i], daysOf[i], results); },
      " with members the quote source does not know", reports, shownAtMost);
}

// Stays silent when the history did not load, since RepeatReport is then empty for each sector;
// ReportCoverage is the one that says so.
std::size_t ReportRepeatedMembers(const CoverageCheck& check,
                                  const std::vector<const SectorSecurity*>& sectors,
                                  const std::vector<std::vector<std::int32_t>>& daysOf,
                                  Reports& reports, std::size_t shownAtMost) {
  return AddPerSector(
      sectors.size(), [&](std::size_t i) { return check.RepeatReport(*sectors[i], daysOf[i]); },
      " listing a stock twice on a day", reports, shownAtMost);
}

std::string InitialDateNote(const CoverageCheck& check, const SectorSecurity& sector,
                            const std::vector<std::int32_t>& days, std::int32_t date) {
  // The days must be ascending. An exact hit needs no note; otherwise next is the following
  // trading day. For days 20100108 and 20100111, the date 20100109 gives 20100111, and 20100112
  // gives the end of the list.
  const auto next = std::lower_bound(days.begin(), days.end(), date);
  if (next != days.end() && *next == date) return "";
  const std::string head = std::to_string(date) + " is not a trading day of sector " +
                           GbkExcerpt(sector.code) + ": the plug-in then prices the index on that date, ";
  const std::string following = next == days.end()
                                    ? std::string("no trading day of the sector follows it")
                                    : "the next trading day is " + std::to_string(*next);
  // A day missing from the sector's calendar can still have bars of single members, so the count
  // decides between two outcomes: zeros throughout, or a start at bar 1 with the value of that
  // date.
  const std::size_t priced = check.MembersWithBarOn(sector, date);
  if (priced == 0) return head + "where no member has a bar, and gives 0 for every bar; " + following;
  return head + "where " + CountOf(priced, "member") + (priced == 1 ? " has" : " have") +
         " a bar, and starts it at bar 1, the sector's first trading day, with that value; " +
         following;
}

void FindNonFinite(const std::string& sector, const std::string& output,
                   const std::vector<float>& values, const std::vector<std::int32_t>& days,
                   std::vector<NonFiniteOutput>& found) {
  NonFiniteOutput bad;
  // Stops at the shorter of the two lists, so a bar always has a date; the total in `of` below
  // uses the same bound.
  for (std::size_t bar = 0; bar < values.size() && bar < days.size(); ++bar) {
    if (std::isfinite(values[bar])) continue;
    // The increment doubles as the test for the first hit. Values 1, inf, nan over three days give
    // 2 bars of 3, with the second day and inf kept as the first.
    if (bad.bars++ == 0) {
      bad.firstDate = days[bar];
      bad.firstValue = values[bar];
    }
  }
  // An output with finite values throughout adds no entry, so the size of found is the number of
  // outputs affected.
  if (bad.bars == 0) return;
  bad.sector = sector;
  bad.output = output;
  bad.of = std::min(values.size(), days.size());
  found.push_back(std::move(bad));
}

// One line per output, however many of its bars are affected; outputs beyond the limit are only
// counted.
void ReportNonFinite(const std::vector<NonFiniteOutput>& found, Reports& reports,
                     std::size_t shownAtMost) {
  for (std::size_t i = 0; i < found.size() && i < shownAtMost; ++i) {
    const NonFiniteOutput& f = found[i];
    std::string value;
    AppendFloat9(value, f.firstValue);
    reports.push_back(GbkExcerpt(f.sector) + ": " + f.output + " is not finite (inf or nan) on " +
                      std::to_string(f.bars) + " of " + CountOf(f.of, "bar") + ", the first " +
                      std::to_string(f.firstDate) + " (" + value + ")");
  }
  if (found.size() > shownAtMost)
    reports.push_back("... and " + CountOf(found.size() - shownAtMost, "more output") +
                      " not finite");
}

}  // namespace qm::refhost
