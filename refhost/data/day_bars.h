// DayBars: one stock's daily bars as the reference host keeps them, and
// the field numbers under which DaySeries::GetValue hands them out.
//
// Each column the quote file has is one array of 32-bit floats, one value
// per bar, so a loaded root costs about four bytes per value; a column the
// file lacks costs nothing and reads as 0. The money-flow fields (bull and
// bear volume and amount) are the file's own when it has them; otherwise
// they are derived per bar from volume or amount and the bar's range.
#ifndef QUILLMARK_REFHOST_DATA_DAY_BARS_H_
#define QUILLMARK_REFHOST_DATA_DAY_BARS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::refhost {

// DaySeries field numbers. 8 is not a field: it reads as 0.
enum QuoteField : int {
  kOpen = 0,
  kHigh = 1,
  kLow = 2,
  kClose = 3,
  kPctChg = 4,
  kVolume = 5,
  kAmount = 6,
  kFloatShares = 7,
  kTurnover = 9,
  // The formula outputs "多方资金量(1)", "空方资金量(1)", "多方资金额(1)"
  // and "空方资金额(1)" of the OutputTable, at numbers of the host's choosing.
  kBullVolume = 10,
  kBearVolume = 11,
  kBullAmount = 12,
  kBearAmount = 13,
};
constexpr int kFieldCount = 14;  // field numbers 0 to 13

struct DayBars {
  std::vector<std::int32_t> dates;                      // yyyymmdd, strictly ascending
  std::array<std::vector<float>, kFieldCount> columns;  // empty: the file lacks it
  // The bars whose cell of each field was empty in the file: read as 0.
  std::array<std::uint32_t, kFieldCount> emptyCells{};

  int barCount() const { return static_cast<int>(dates.size()); }
  // The value of `field` at `bar`; 0 for a bar or field outside the series
  // and for a column the file lacks (money flows: derived, see above).
  float Value(int bar, int field) const;
  // The bar holding exactly `date`, or -1.
  int FindDate(std::int32_t date) const;
  // The number of values held (dates included) and the bytes that hold them.
  std::size_t StoredValues() const;
  std::size_t StorageBytes() const;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_DAY_BARS_H_
