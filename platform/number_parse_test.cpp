#include "platform/number_parse.h"

#include <gtest/gtest.h>

#include <climits>

namespace qm {
namespace {

TEST(NumberParse, AtoiRules) {
  struct Case {
    const char* text;
    int value;
  };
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
  const Case cases[] = {
      {"1.5", 1.5},   {"  -0.25", -0.25}, {"3e2", 300.0}, {".5", 0.5},  {"7.", 7.0},
      {"12abc", 12},  {"", 0},            {"x1", 0},      {"1e", 1.0},  {"-", 0},
      {"2.5E-1", 0.25},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseAtof(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace qm
