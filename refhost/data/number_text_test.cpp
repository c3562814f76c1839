#include "refhost/data/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace qm::refhost {
namespace {

float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The writer against the exact to_chars way and, natively, the C library's
// own "%.9g" (the Windows runtime writes infinities its own way): the same
// text for every float tried.
void ExpectPrintfText(float value) {
  std::string fast, exact;
  AppendFloat9(fast, value);
  AppendFloat9Exact(exact, value);
  char printed[64];
  std::snprintf(printed, sizeof printed, "%.9g", static_cast<double>(value));
  ASSERT_EQ(fast, exact) << printed;
#if !defined(_WIN32)
  if (!std::isnan(value)) {
    ASSERT_EQ(fast, printed);
  }
#endif
}

TEST(Float9, WritesWhatPrintfWrites) {
  const float cases[] = {0.0f,
                         -0.0f,
                         1.0f,
                         0.1f,
                         -2.5f,
                         100000000.0f,
                         999999999.0f,
                         1e9f,
                         9999999488.0f,
                         123456792.0f,
                         1e-4f,
                         9.99999975e-05f,
                         0.000123456789f,
                         1e10f,
                         3.40282347e38f,
                         1.17549435e-38f,
                         1.40129846e-45f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         16777217.0f,
                         8.66731725e+09f,
                         -832358144.0f,
                         21.636364f};
  for (const float value : cases) ExpectPrintfText(value);
  // Every float whose nine digits come out of a rounding near one half or
  // near a power of ten is covered by the exact way; a sweep of bit
  // patterns over the whole range reaches both ways many times.
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 65521)
    ExpectPrintfText(FromBits(static_cast<std::uint32_t>(bits)));
  // Dense runs where the values the sectors give lie: prices, percents,
  // volumes and amounts.
  for (const float start : {0.01f, 1.0f, 21.5f, 99999.0f, 1.6e9f, 8.6e9f, 4.1e12f}) {
    std::uint32_t bits;
    std::memcpy(&bits, &start, sizeof bits);
    for (std::uint32_t i = 0; i < 200000; ++i) {
      ExpectPrintfText(FromBits(bits + i));
      ExpectPrintfText(-FromBits(bits + i));
    }
  }
}

// The shortest text reads back as the very float, is never longer than
// "%.9g"'s, and for the values a user reads it is the decimal they meant.
TEST(ShortestFloat, ReadsBackAsTheSameFloatInTheFewestDigits) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{28.35f, "28.35"},    {0.1f, "0.1"},         {-2.5f, "-2.5"},
                        {0.0f, "0"},          {-0.0f, "-0"},         {804878144.0f, "804878144"},
                        {1e-7f, "1e-07"},     {3.40282347e38f, "3.4028235e+38"},
                        {std::numeric_limits<float>::infinity(), "inf"},
                        {-std::numeric_limits<float>::infinity(), "-inf"},
                        {std::numeric_limits<float>::quiet_NaN(), "nan"},
                        {-std::numeric_limits<float>::quiet_NaN(), "nan"}};
  for (const Case& c : cases) {
    std::string text;
    AppendShortestFloat(text, c.value);
    EXPECT_EQ(text, c.text);
  }
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 65521) {
    const float value = FromBits(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(value)) continue;
    std::string shortest, nine;
    AppendShortestFloat(shortest, value);
    AppendFloat9Exact(nine, value);
    float back = 0;
    const auto read = std::from_chars(shortest.data(), shortest.data() + shortest.size(), back);
    ASSERT_TRUE(read.ec == std::errc() && read.ptr == shortest.data() + shortest.size()) << shortest;
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << shortest;
    ASSERT_LE(shortest.size(), nine.size()) << shortest << " against " << nine;
  }
}

TEST(FloatArg, ReadsANumberWhoseFloatIsFinite) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const struct {
    const char* text;
    FloatArg read;
    float value;  // when a number
  } cases[] = {
      {"0.5", FloatArg::kNumber, 0.5f},
      {"+2", FloatArg::kNumber, 2.0f},
      {"-1e-1", FloatArg::kNumber, -0.1f},
      {"3.4e38", FloatArg::kNumber, 3.4e38f},
      {"-3.4e38", FloatArg::kNumber, -3.4e38f},
      {"3.4028235e38", FloatArg::kNumber, kMax},  // rounds down to the largest float
      {"1e-50", FloatArg::kNumber, 0.0f},         // within double, 0 as a float
      // Finite as a double, infinite as a float.
      {"1e40", FloatArg::kTooLarge, 0},
      {"-1e39", FloatArg::kTooLarge, 0},
      {"3.5e38", FloatArg::kTooLarge, 0},
      {"3.4028236e38", FloatArg::kTooLarge, 0},
      // Beyond double, which ParseDecimalArg refuses.
      {"1e400", FloatArg::kTooLarge, 0},
      {"-1e400", FloatArg::kTooLarge, 0},
      {"+1e400", FloatArg::kTooLarge, 0},
      // No number, whatever its size.
      {"1e400x", FloatArg::kNotANumber, 0},
      {"+-1e400", FloatArg::kNotANumber, 0},
      {"--1e400", FloatArg::kNotANumber, 0},
      {"-+1e400", FloatArg::kNotANumber, 0},
      {"1e-400", FloatArg::kNotANumber, 0},
      {"inf", FloatArg::kNotANumber, 0},
      {"-inf", FloatArg::kNotANumber, 0},
      {"nan", FloatArg::kNotANumber, 0},
      {"half", FloatArg::kNotANumber, 0},
      {"", FloatArg::kNotANumber, 0},
      {"1,5", FloatArg::kNotANumber, 0},
  };
  for (const auto& c : cases) {
    float value = -99.0f;
    EXPECT_EQ(ParseFloatArg(c.text, value), c.read) << c.text;
    EXPECT_EQ(value, c.read == FloatArg::kNumber ? c.value : -99.0f) << c.text;
  }
}

}  // namespace
}  // namespace qm::refhost
