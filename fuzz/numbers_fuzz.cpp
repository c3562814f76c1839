// Fuzzes the number and date parsers against plain references.
//
// - ParseDecimal (quote values): whenever it accepts a text, the value is the
//   correctly rounded float of that text; and every plain decimal
//   ([+-]digits[.digits]) within the float range is accepted.
// - ParseDate: an accepted text is a real day whose digits are the text's
//   digits; every real day written yyyymmdd is accepted.
// - ParseAtoi and ParseAtof (the plug-in's parameter texts): the C
//   library's strtol (saturated to 32 bits) and strtod on texts in the
//   forms both take (no hexadecimal, infinity or NaN).
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/number_parse.h"
#include "refhost/data/csv.h"
#include "refhost/data/dates.h"
#include "refhost/data/quote_csv.h"

namespace {

void Check(bool condition, const char* what) { qm::fuzz::Check(condition, "numbers_fuzz", what); }

bool IsPlainDecimal(std::string_view t) {
  std::size_t i = 0, digits = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
  return digits > 0 && i == t.size();
}

void CheckDecimal(std::string_view text) {
  float value = 0;
  const bool ok = qm::refhost::ParseDecimal(text, value);
  std::string_view t = qm::refhost::Trim(text);
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  float expected = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
  const bool referenceOk = r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(expected);
  if (negative) expected = -expected;
  if (ok) {
    Check(referenceOk, "a decimal accepted that does not read as a number");
    Check(std::memcmp(&value, &expected, sizeof value) == 0, "a decimal not correctly rounded");
  }
  if (IsPlainDecimal(qm::refhost::Trim(text)) && referenceOk)
    Check(ok, "a plain decimal refused");
}

void CheckDate(std::string_view text) {
  std::uint32_t date = 0;
  if (qm::refhost::ParseDate(text, date)) {
    Check(qm::refhost::IsValidDate(date), "a date accepted that is no day");
    // The date's digits are those before a fraction ("20230926.0" holds
    // the day 20230926 and zeros that are no part of it).
    std::string_view written = qm::refhost::Trim(text);
    if (written.size() > 8 && written[8] == '.') written = written.substr(0, 8);
    std::string digits;
    for (const char c : written)
      if (c >= '0' && c <= '9') digits += c;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08u", static_cast<unsigned>(date));
    Check(digits == expected, "a date other than the text's digits");
  }
  std::uint32_t value = 0;
  if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos) {
    for (const char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    std::uint32_t parsed = 0;
    Check(qm::refhost::ParseDate(text, parsed) == qm::refhost::IsValidDate(value),
          "yyyymmdd read otherwise than IsValidDate says");
  }
}

void CheckAtoiAtof(std::string_view text) {
  const std::string copy(text);
  if (copy.find_first_not_of(" \t\n\v\f\r+-0123456789") == std::string::npos &&
      copy.find('\0') == std::string::npos) {
    errno = 0;
    long long expected = std::strtoll(copy.c_str(), nullptr, 10);
    if (expected > INT_MAX) expected = INT_MAX;
    if (expected < INT_MIN) expected = INT_MIN;
    Check(qm::ParseAtoi(text) == expected, "ParseAtoi differs from strtol");
  } else {
    (void)qm::ParseAtoi(text);
  }
  if (copy.find_first_not_of(" \t\n\v\f\r+-.0123456789eE") == std::string::npos &&
      copy.find('\0') == std::string::npos) {
    const double expected = std::strtod(copy.c_str(), nullptr);
    const double got = qm::ParseAtof(text);
    Check(std::memcmp(&got, &expected, sizeof got) == 0 || (got == 0 && expected == 0),
          "ParseAtof differs from strtod");
  } else {
    (void)qm::ParseAtof(text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckDecimal(text);
  CheckDate(text);
  CheckAtoiAtof(text);
  return 0;
}
