/*
 * Matches a sector's membership records to a list of bar dates, so that the walk's loops know
 * which bars to look at for each member. The constructor does this matching once and settles the
 * row width; it looks up no series, which waits for Resolve on a member's first use. Dates that
 * ascend give exact runs by binary search, others a coarse selection that the loops refine bar by
 * bar. BarDates fills a date list of the kind a walk is built over.
 */
#include "sectorcalc/sector_walk.h"

#include <algorithm>
#include <utility>

#include "history/sector_history.h"

namespace qm {

MemberSeries::MemberSeries(const MembershipRecord* record, const CoreData::Sector* sector,
                           const CoreData* data)
    : firstDate(record->firstDate), lastDate(record->lastDate), record_(record), sector_(sector),
      data_(data) {}

void MemberSeries::Resolve() {
  // Set even when the lookup gives null, so a member without a series is not looked up again.
  resolved_ = true;
  series_ = data_->SeriesOfMember(*sector_, *record_);
}

SectorWalk::SectorWalk(CoreSnapshot data, SecurityRef* security, const std::vector<int>& dates)
    : data_(std::move(data)), dates_(dates) {
  // After an early return the loops still visit each bar, with a count of 0.
  if (data_ == nullptr || security == nullptr || dates.empty()) return;
  const CoreData::Sector* sector = data_->FindSector(SectorNumberOfCode(security->GetCode()));
  if (sector == nullptr) return;
  const std::vector<MembershipRecord>& records = sector->sector->members();
  const CoreData* snapshot = data_.get();

  // Dates compare as unsigned, as the intervals do.
  const auto at = [&dates](std::size_t i) { return static_cast<std::uint32_t>(dates[i]); };
  std::uint32_t low = at(0);
  std::uint32_t high = at(0);
  for (std::size_t i = 1; i < dates.size(); ++i) {
    if (at(i) < at(i - 1)) ascending_ = false;
    low = std::min(low, at(i));
    high = std::max(high, at(i));
  }

  const auto bars = static_cast<int>(dates.size());
  if (!ascending_) {
    // Every record that meets the dates' range, looked at on every bar.
    for (const MembershipRecord& record : records)
      if (record.firstDate <= high && record.lastDate >= low) members_.emplace_back(&record, sector, snapshot);
    begin_.assign(members_.size(), 0);
    end_.assign(members_.size(), bars);
    width_ = members_.size();
    return;
  }

  // Each record's run of bars; a record listed on no bar is left out. The
  // widest bar follows from where the runs start and end.
  const auto before = [](int date, std::uint32_t bound) { return static_cast<std::uint32_t>(date) < bound; };
  const auto after = [](std::uint32_t bound, int date) { return bound < static_cast<std::uint32_t>(date); };
  // Runs [0,3) and [2,5) over five bars give the changes 1, 0, 1, -1, 0, -1 and the running totals
  // 1, 1, 2, 1, 1, so the width is 2. The extra slot takes the end of runs that reach the last
  // bar.
  std::vector<int> change(dates.size() + 1, 0);
  for (const MembershipRecord& record : records) {
    if (record.firstDate > record.lastDate) continue;
    // Dates 10, 20, 20, 30 and the interval 20 to 29 give begin 1 and end 3.
    const int begin = static_cast<int>(
        std::lower_bound(dates.begin(), dates.end(), record.firstDate, before) - dates.begin());
    const int end = static_cast<int>(
        std::upper_bound(dates.begin(), dates.end(), record.lastDate, after) - dates.begin());
    if (begin >= end) continue;
    members_.emplace_back(&record, sector, snapshot);
    begin_.push_back(begin);
    end_.push_back(end);
    ++change[static_cast<std::size_t>(begin)];
    --change[static_cast<std::size_t>(end)];
  }
  int listed = 0;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    listed += change[i];
    width_ = std::max(width_, static_cast<std::size_t>(listed));
  }
}

void BarDates(CalcContext* context, int begin, int end, std::vector<int>& dates) {
  dates.resize(static_cast<std::size_t>(end - begin));
  for (int i = begin; i < end; ++i) dates[static_cast<std::size_t>(i - begin)] = context->GetBarDate(i);
}

}  // namespace qm
