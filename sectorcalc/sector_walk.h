// Folder sectorcalc/ (library qm_sectorcalc): what every sector computation
// shares: this walk over a sector's members, the reductions (reduction.h:
// median, mean, total) and a group's name record. Used by both indicator
// groups and the average price; uses plugin/ and what it uses.
//
// What the sector computations read from the plug-in core: the members of
// a sector on each day and each member's daily series.
//
// Both come from one snapshot of the core that the computing part was made
// with (plugin/core_data.h: its sector history model and its stock series
// cache), which the walk holds for its whole life, so that neither a
// second Initialize nor the plug-in object's end changes or frees what it
// reads. Without a snapshot every sector has no members.
//
// A computation walks one sector over many bars. SectorWalk reads the
// sector's membership records once per computation and gives, for each
// bar, the values of the records whose interval holds the bar's date, in
// stored order: exactly the list that GetConstituents gives for that date,
// a stock once per interval. Each record looks its series up in the cache
// the first time it is listed (a record listed on no bar is never looked
// up, and the snapshot remembers it for later walks). A member's bar on a
// date is what the series' FindDate answers, and only when GetDate of that
// bar gives the date back: the host promises nothing about the order of a
// series' bars, so no answer is guessed from a neighbouring bar.
//
// The walk goes member after member through blocks of bars: it streams
// through one series at a time instead of touching every member's series on
// every bar. Sums still take each bar's values in list order, since the
// members come in that order; the values for a median are gathered a block
// of bars at a time, each bar's row in list order. When the bars' dates
// ascend, as a chart's do, each record is listed on one run of bars, found
// once by binary search; otherwise each record that meets the dates' range
// is looked at on every bar, and its interval decides.
#ifndef QUILLMARK_SECTORCALC_SECTOR_WALK_H_
#define QUILLMARK_SECTORCALC_SECTOR_WALK_H_

#include <cstdint>
#include <vector>

#include "interface/market_data.h"
#include "plugin/core_data.h"
#include "sectorcalc/reduction.h"

namespace qm {

// One membership record of the sector during one computation.
class MemberSeries {
 public:
  // The member of `record`, one of `sector`'s records in snapshot `data`,
  // which looks its series up; all must outlive it.
  MemberSeries(const MembershipRecord* record, const CoreData::Sector* sector, const CoreData* data);

  // The member's series, looked up in the cache on the first call; null
  // when the host has none.
  DaySeries* series() {
    if (!resolved_) Resolve();
    return series_;
  }

  // True with `*bar` the bar that FindDate of the member's series (not
  // null) answers for `date`, when GetDate of that bar gives `date`; false
  // when FindDate answers -1 or a bar of another date.
  bool BarOn(int date, int* bar) {
    const int found = series_->FindDate(date);
    if (found == -1 || series_->GetDate(found) != date) return false;
    *bar = found;
    return true;
  }

  // What FindDate of the member's series (not null) answers for `date`.
  int FindDate(int date) { return series_->FindDate(date); }

  // True when the member's interval holds `date` (compared as unsigned, as
  // the intervals are).
  bool ListedOn(int date) const {
    const auto day = static_cast<std::uint32_t>(date);
    return firstDate <= day && day <= lastDate;
  }

  std::uint32_t firstDate;  // the interval, both ends included
  std::uint32_t lastDate;

 private:
  void Resolve();

  const MembershipRecord* record_;
  const CoreData::Sector* sector_;
  const CoreData* data_;
  DaySeries* series_ = nullptr;
  bool resolved_ = false;
};

// What collect fills for a row of element type T: a float for the values
// and their median keys, the record itself for RunRecords.
template <class T>
struct Collected {
  using Type = T;
};
template <>
struct Collected<std::uint32_t> {
  using Type = float;
};
template <class T>
using CollectedOf = typename Collected<T>::Type;

class SectorWalk {
 public:
  // The members of the sector named by `security` (its code read once) in
  // the history of snapshot `data`, which the walk holds to its end, over
  // the bars whose dates are `dates`, which must outlive the walk. None
  // without a snapshot, a security or such a sector.
  SectorWalk(CoreSnapshot data, SecurityRef* security, const std::vector<int>& dates);
  SectorWalk(const SectorWalk&) = delete;
  SectorWalk& operator=(const SectorWalk&) = delete;

  // For every bar i in ascending order, calls reduce(i, values, count) with
  // the values that collect(member, date, value) gave for the members
  // listed on the bar's date, in list order; collect returns false for a
  // member that contributes nothing. `values` is valid during the call.
  template <class Collect, class Reduce>
  void RunLists(Collect&& collect, Reduce&& reduce) {
    RunRows(valueRows_, [](float value) { return value; }, collect, reduce);
  }

  // As RunLists, but reduce(i, keys, count) is given the values' median
  // keys (reduction.h) instead of the values.
  template <class Collect, class Reduce>
  void RunKeys(Collect&& collect, Reduce&& reduce) {
    RunRows(keyRows_, [](float value) { return MedianKey(value); }, collect, reduce);
  }

  // As RunLists for values of any type T that collect(member, date, value)
  // fills (a record of several of a member's values on the date): one
  // look at each member's bar serves every value of the record.
  // reduce(i, records, count) is given the bar's records in list order.
  template <class T, class Collect, class Reduce>
  void RunRecords(std::vector<T>& rows, Collect&& collect, Reduce&& reduce) {
    RunRows(rows, [](const T& value) -> const T& { return value; }, collect, reduce);
  }

  // For every bar i in ascending order, calls finish(i, sum, count) with
  // the number of values that collect gave for the bar (as for RunLists)
  // and their sum, formed in double in list order from 0.
  template <class Collect, class Finish>
  void RunSums(Collect&& collect, Finish&& finish);

  // Calls visit(MemberSeries&) for every member whose interval holds
  // `date`, in stored order.
  template <class Visit>
  void ForEachOn(std::uint32_t date, Visit&& visit) {
    for (MemberSeries& member : members_)
      if (member.ListedOn(static_cast<int>(date))) visit(member);
  }

  // The most members listed on one bar (an upper bound when the dates do
  // not ascend): the room each row of values needs.
  std::size_t width() const { return width_; }

 private:
  // Bars per block: long runs of each series, while a block's values stay
  // in the faster caches.
  static constexpr int kBlockBars = 128;

  // RunLists and RunKeys: the rows of each bar, kept as store(value).
  template <class T, class Store, class Collect, class Reduce>
  void RunRows(std::vector<T>& rows, Store&& store, Collect&& collect, Reduce&& reduce);
  // The one loop of RunRows, a block of kBlockBars rows of width_ at
  // `block` at a time; and of RunSums, into sums_ and counts_. Both look at
  // member k on bars begin_[k] to end_[k] - 1 only, and with
  // kCheckIntervals (dates that do not ascend) only where its interval
  // holds the bar's date.
  template <bool kCheckIntervals, class T, class Store, class Collect, class Reduce>
  void RunBlocks(T* block, Store& store, Collect& collect, Reduce& reduce);
  template <bool kCheckIntervals, class Collect>
  void AddMembers(Collect& collect);

  const CoreSnapshot data_;
  const std::vector<int>& dates_;
  bool ascending_ = true;
  std::vector<MemberSeries> members_;
  // Member k is listed on no bar before begin_[k] or from end_[k] on: with
  // ascending dates on exactly the bars between, otherwise on those whose
  // date its interval holds.
  std::vector<int> begin_;
  std::vector<int> end_;
  std::size_t width_ = 0;
  std::vector<float> valueRows_;          // a block's values, a row of width_ per bar
  std::vector<std::uint32_t> keyRows_;   // the same, as median keys
  std::vector<std::size_t> counts_;      // the values of each row, or of each bar
  std::vector<double> sums_;         // the sum of each bar
};

template <class T, class Store, class Collect, class Reduce>
void SectorWalk::RunRows(std::vector<T>& rows, Store&& store, Collect&& collect, Reduce&& reduce) {
  rows.resize(static_cast<std::size_t>(kBlockBars) * width_);
  counts_.resize(kBlockBars);
  if (ascending_) {
    RunBlocks<false>(rows.data(), store, collect, reduce);
  } else {
    RunBlocks<true>(rows.data(), store, collect, reduce);
  }
}

template <bool kCheckIntervals, class T, class Store, class Collect, class Reduce>
void SectorWalk::RunBlocks(T* const block, Store& store, Collect& collect, Reduce& reduce) {
  const int bars = static_cast<int>(dates_.size());
  // Plain pointers held in locals: the host calls in between could change
  // anything reachable through `this` as far as the compiler knows, so
  // members would be read again on every value.
  const std::size_t width = width_;
  const int* const dates = dates_.data();
  std::size_t* const counts = counts_.data();
  const std::size_t memberCount = members_.size();
  MemberSeries* const members = members_.data();
  const int* const begins = begin_.data();
  const int* const ends = end_.data();
  for (int first = 0; first < bars; first += kBlockBars) {
    const int last = bars - first < kBlockBars ? bars : first + kBlockBars;
    for (int i = first; i < last; ++i) counts[i - first] = 0;
    for (std::size_t k = 0; k < memberCount; ++k) {
      const int from = begins[k] > first ? begins[k] : first;
      const int to = ends[k] < last ? ends[k] : last;
      MemberSeries& member = members[k];
      std::size_t* count = counts + (from - first);
      T* row = block + static_cast<std::size_t>(from - first) * width;
      for (int i = from; i < to; ++i, ++count, row += width) {
        CollectedOf<T> value;
        if (kCheckIntervals && !member.ListedOn(dates[i])) continue;
        if (!collect(member, dates[i], value)) continue;
        row[(*count)++] = store(value);
      }
    }
    for (int i = first; i < last; ++i) {
      const auto row = static_cast<std::size_t>(i - first);
      reduce(i, block + row * width, counts[row]);
    }
  }
}

template <class Collect, class Finish>
void SectorWalk::RunSums(Collect&& collect, Finish&& finish) {
  sums_.assign(dates_.size(), 0.0);
  counts_.assign(dates_.size(), 0);
  if (ascending_) {
    AddMembers<false>(collect);
  } else {
    AddMembers<true>(collect);
  }
  const int bars = static_cast<int>(dates_.size());
  for (int i = 0; i < bars; ++i)
    finish(i, sums_[static_cast<std::size_t>(i)], counts_[static_cast<std::size_t>(i)]);
}

template <bool kCheckIntervals, class Collect>
void SectorWalk::AddMembers(Collect& collect) {
  // Member after member through all its bars: each bar's sum still takes
  // its values in list order, since the members come in that order.
  for (std::size_t k = 0; k < members_.size(); ++k) {
    MemberSeries& member = members_[k];
    for (int i = begin_[k]; i < end_[k]; ++i) {
      const auto bar = static_cast<std::size_t>(i);
      float value;
      if (kCheckIntervals && !member.ListedOn(dates_[bar])) continue;
      if (!collect(member, dates_[bar], value)) continue;
      sums_[bar] += static_cast<double>(value);
      ++counts_[bar];
    }
  }
}

// The dates of bars `begin` to `end` - 1 of `context` into `dates`, one
// GetBarDate each, in bar order.
void BarDates(CalcContext* context, int begin, int end, std::vector<int>& dates);

}  // namespace qm

#endif  // QUILLMARK_SECTORCALC_SECTOR_WALK_H_
