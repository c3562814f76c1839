#include "refhost/data/dates.h"

#include <cstring>

#include "refhost/data/csv.h"

namespace qm::refhost {
namespace {

bool AllDigits(std::string_view text) {
  // Without this an empty text would count as all digits.
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Callers run AllDigits first and pass at most eight characters, so the value cannot overflow.
std::uint32_t Digits(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// The days of each month of a year that is not a leap year.
constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Whether `year`, `month` and `day` name a real calendar day of the years
// 1000 to 9999.
bool IsRealDay(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  if (day <= kDays[month - 1]) return true;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && day == 29 && leap;
}

// ParseDate of the eight bytes at `text` as yyyymmdd: each a digit, and
// together a real day. The bytes are taken as one machine word (byte k in
// bits 8k to 8k+7, as on every target of this build), and the year, month
// and day come out of it together.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "dates are read as little-endian words");
bool ParseEightDigits(const char* text, std::uint32_t& date) {
  constexpr std::uint64_t kEachByte = 0x0101010101010101u;
  std::uint64_t word = 0;
  std::memcpy(&word, text, sizeof word);
  // Bit 7 of a byte is set in `digit` when the byte is '0' to '9': its low
  // seven bits reach '0' but not '9' + 1 and its bit 7 is clear (neither
  // sum carries out of its byte).
  const std::uint64_t low = word & (0x7F * kEachByte);
  const std::uint64_t digit =
      (low + (0x80 - '0') * kEachByte) & ~(low + (0x80 - '9' - 1) * kEachByte) & ~word & (0x80 * kEachByte);
  if (digit != 0x80 * kEachByte) return false;
  // The digits in pairs, one pair in each 16 bits (the first digit is the
  // most significant): the century, the year in it, the month, the day.
  std::uint64_t pairs = word & (0x0F * kEachByte);
  pairs = (pairs * 10 + (pairs >> 8)) & 0x00FF00FF00FF00FFu;
  const auto year = static_cast<std::uint32_t>(pairs & 0xFF) * 100 + static_cast<std::uint32_t>(pairs >> 16 & 0xFF);
  const auto month = static_cast<std::uint32_t>(pairs >> 32 & 0xFF);
  const auto day = static_cast<std::uint32_t>(pairs >> 48);
  if (!IsRealDay(year, month, day)) return false;
  date = year * 10000 + month * 100 + day;
  return true;
}

}  // namespace

bool IsValidDate(std::uint32_t date) { return IsRealDay(date / 10000, date / 100 % 100, date % 100); }

bool ParseDate(std::string_view text, std::uint32_t& date) {
  text = Trim(text);
  // yyyymmdd written as a float with a zero fraction ("20230926.0"), as
  // data-frame tools write a date column that also holds missing values.
  if (text.size() > 9 && text[8] == '.' &&
      text.find_first_not_of('0', 9) == std::string_view::npos)
    text = text.substr(0, 8);
  if (text.size() == 8) return ParseEightDigits(text.data(), date);
  if (text.size() != 10 || (text[4] != '-' && text[4] != '/') || text[7] != text[4] ||
      !AllDigits(text.substr(0, 4)) || !AllDigits(text.substr(5, 2)) || !AllDigits(text.substr(8, 2)))
    return false;
  const std::uint32_t value =
      Digits(text.substr(0, 4)) * 10000 + Digits(text.substr(5, 2)) * 100 + Digits(text.substr(8, 2));
  if (!IsValidDate(value)) return false;
  date = value;
  return true;
}

}  // namespace qm::refhost
