/*
 * Turns a date text into a yyyymmdd integer by fixed character positions. ParseDate trims the
 * text, cuts off a zero fraction, recognises the layout by length and separators, and hands the
 * number to IsValidDate before it writes the caller's variable.
 */
#include "refhost/data/dates.h"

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

}  // namespace

bool IsValidDate(std::uint32_t date) {
  const std::uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
  // The month must be checked before it indexes kDays below.
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const std::uint32_t last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

bool ParseDate(std::string_view text, std::uint32_t& date) {
  text = Trim(text);
  // yyyymmdd written as a float with a zero fraction ("20230926.0"), as
  // data-frame tools write a date column that also holds missing values.
  if (text.size() > 9 && text[8] == '.' &&
      text.find_first_not_of('0', 9) == std::string_view::npos)
    text = text.substr(0, 8);
  std::uint32_t value = 0;
  if (text.size() == 8 && AllDigits(text)) {
    value = Digits(text);
  } else if (text.size() == 10 && (text[4] == '-' || text[4] == '/') && text[7] == text[4] &&
             AllDigits(text.substr(0, 4)) && AllDigits(text.substr(5, 2)) &&
             AllDigits(text.substr(8, 2))) {
    value = Digits(text.substr(0, 4)) * 10000 + Digits(text.substr(5, 2)) * 100 +
            Digits(text.substr(8, 2));
  } else {
    return false;
  }
  if (!IsValidDate(value)) return false;
  date = value;
  return true;
}

}  // namespace qm::refhost
