// Dates as users write them, turned into the yyyymmdd integers of the host
// (year x 10000 + month x 100 + day).
#ifndef QUILLMARK_REFHOST_DATA_DATES_H_
#define QUILLMARK_REFHOST_DATA_DATES_H_

#include <cstdint>
#include <string_view>

namespace qm::refhost {

// Parses `text` written as yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd
// with a zero fraction ("20230926.0"; surrounding spaces allowed). True,
// with `date` set, only for a real calendar day of the years 1000 to 9999;
// `date` is untouched otherwise.
bool ParseDate(std::string_view text, std::uint32_t& date);

// True when `date` (yyyymmdd) names a real calendar day of the years 1000 to 9999.
bool IsValidDate(std::uint32_t date);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_DATES_H_
