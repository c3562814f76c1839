/*
 * Checks ParseAtoi and ParseAtof against tables of texts and expected values, first under the
 * locale in force, then with LC_NUMERIC switched to a decimal comma. That last test skips when no
 * such locale can be set, and otherwise restores the previous one, because the setting is
 * process-wide.
 */
#include "platform/number_parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qm {
namespace {

TEST(NumberParse, AtoiRules) {
  struct Case {
    const char* text;
    int value;
  };
  // "- 5" gives 0 because a digit must directly follow the sign; the last row holds exact limits,
  // which must pass unclamped.
  const Case cases[] = {
      {"0471", 471},    {"  42x", 42},         {"-17", -17},   {"+8", 8},
      {"", 0},          {"abc", 0},            {"- 5", 0},     {"\t\n 9", 9},
      {"99999999999", INT_MAX},                {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},                 {"-2147483648", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAtoi(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberParse, AtofRules) {
  struct Case {
    const char* text;
    double value;
  };
  // "0.01e311" overflows although its digits start below one: the first non-zero digit counts as
  // -1, and -1 + 311 is positive, so HUGE_VAL results.
  const Case cases[] = {
      {"1.5", 1.5},   {"  -0.25", -0.25}, {"3e2", 300.0}, {".5", 0.5},  {"7.", 7.0},
      {"12abc", 12},  {"", 0},            {"x1", 0},      {"1e", 1.0},  {"-", 0},
      {"2.5E-1", 0.25}, {"+8.5", 8.5},   {"-0.5e1", -5.0}, {"00.0125", 0.0125},
      // Beyond the range of double: the largest value, or zero, as atof.
      {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}, {"0.01e311", HUGE_VAL}, {"1e-999", 0.0},
      {"123e-99999999999", 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseAtof(c.text), c.value) << '"' << c.text << '"';
}

// Makes a locale whose decimal point is ',' the numeric locale; false when
// the system has none.
bool UseCommaDecimalLocale() {
#if defined(QM_TEST_LOCPATH)
  setenv("LOCPATH", QM_TEST_LOCPATH, 1);  // where the build compiled one
#endif
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German"}) {
    // A locale that loads may still use a point, so the character itself is checked.
    if (std::setlocale(LC_NUMERIC, name) != nullptr && std::localeconv()->decimal_point[0] == ',')
      return true;
  }
  return false;
}

TEST(NumberParse, AtofReadsThePointWhateverTheLocale) {
  // Copied, since later setlocale calls may overwrite the returned string.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!UseCommaDecimalLocale()) GTEST_SKIP() << "no comma-decimal locale on this system";
  struct Case {
    const char* text;
    double value;
  };
  // "2,5" stops at the comma even here.
  const Case cases[] = {
      {"1.5", 1.5}, {"-0.25", -0.25}, {"2.5E-1", 0.25}, {"0.5", 0.5}, {"2,5", 2.0}, {"1e999", HUGE_VAL},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseAtof(c.text), c.value) << '"' << c.text << '"';
  std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
}  // namespace qm
