#include "refhost/data/dates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qm::refhost {
namespace {

TEST(Dates, ParseForms) {
  struct Case {
    const char* text;
    bool ok;
    // Compared only for accepted texts; the 0 of a refused one is not used.
    std::uint32_t date;
  };
  const Case cases[] = {
      {"20100104", true, 20100104},
      {"2010-01-04", true, 20100104},
      {"2010/01/04", true, 20100104},
      {" 20100104\t", true, 20100104},
      {"20000229", true, 20000229},
      {"20040229", true, 20040229},
      {"99991231", true, 99991231},
      {"10000101", true, 10000101},
      {"19000229", false, 0},
      {"20100230", false, 0},
      {"20101301", false, 0},
      {"20100100", false, 0},
      {"20100431", false, 0},
      {"09991231", false, 0},
      {"2010-1-4", false, 0},
      {"2010-01/04", false, 0},
      {"201001041", false, 0},
      {"2010010", false, 0},
      {"", false, 0},
      {"2010O104", false, 0},
      {"+2010104", false, 0},
      {"2010-01-04 00:00", false, 0},
      // yyyymmdd written as a float, as data-frame tools write dates with gaps.
      {"20230926.0", true, 20230926},
      {"20230926.000", true, 20230926},
      {" 20230926.0 ", true, 20230926},
      {"20230926.", false, 0},
      {"20230926.5", false, 0},
      {"20230926.01", false, 0},
      {"2023-09-26.0", false, 0},
      {"20230230.0", false, 0},
      {"2.0230926e+07", false, 0},
  };
  for (const Case& c : cases) {
    // 7 is no valid date, so it reveals any write: a refused text such as 20100230 must leave it
    // at 7.
    std::uint32_t date = 7;
    EXPECT_EQ(ParseDate(c.text, date), c.ok) << c.text;
    EXPECT_EQ(date, c.ok ? c.date : 7u) << c.text << ": untouched unless parsed";
  }
}

// yyyymmdd is read eight bytes at once: against the digits read one by
// one and a day checked by the calendar's rules, for every byte value in
// every position of a date and every month and day number of years with
// each leap rule.
TEST(Dates, EightDigitsReadAsTheDigitsOneByOne) {
  const auto real = [](std::uint32_t year, std::uint32_t month, std::uint32_t day) {
    static const std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return year >= 1000 && month >= 1 && month <= 12 && day >= 1 &&
           day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  };
  const auto expect = [&real](const std::string& text) {
    bool digits = true;
    std::uint32_t value = 0;
    for (const char c : text) {
      digits = digits && c >= '0' && c <= '9';
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    const bool ok = digits && real(value / 10000, value / 100 % 100, value % 100);
    std::uint32_t date = 7;
    EXPECT_EQ(ParseDate(text, date), ok) << text;
    EXPECT_EQ(date, ok ? value : 7u) << text;
  };
  for (int at = 0; at < 8; ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string text = "20240229";
      text[static_cast<std::size_t>(at)] = static_cast<char>(byte);
      if (byte != ' ' && byte != '\t') expect(text);  // spaces are trimmed, not read
    }
  }
  for (const char* year : {"0999", "1000", "1900", "2000", "2023", "2024", "2100", "9999"})
    for (int month = 0; month < 100; ++month)
      for (int day = 0; day < 100; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%02d%02d", year, month, day);
        expect(text);
      }
}

}  // namespace
}  // namespace qm::refhost
