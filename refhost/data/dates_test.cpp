/*
 * Runs ParseDate over a table of accepted and refused texts, which also exercises the calendar
 * rules behind it at their edges: leap days, month lengths and the first and last year.
 */
#include "refhost/data/dates.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qm::refhost
