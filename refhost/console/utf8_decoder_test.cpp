#include "refhost/console/utf8_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qm::refhost {
namespace {

std::u16string DecodeWhole(const std::string& bytes) {
  Utf8Decoder decoder;
  std::u16string out;
  decoder.Decode(bytes, out);
  decoder.Finish(out);
  return out;
}

// The UTF-8 form of `value`, written out by the rules, not by the decoder.
std::string Encode(char32_t value) {
  std::string s;
  if (value < 0x80) {
    s += static_cast<char>(value);
  } else if (value < 0x800) {
    s += static_cast<char>(0xC0 | (value >> 6));
    s += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    s += static_cast<char>(0xE0 | (value >> 12));
    s += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (value >> 18));
    s += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (value & 0x3F));
  }
  return s;
}

TEST(Utf8Decoder, Table) {
  const struct {
    std::string bytes;
    std::u16string text;
  } rows[] = {
      {"", u""},
      {"880301,x\r\n", u"880301,x\r\n"},
      {"\xE6\x9C\x89\xE8\x89\xB2\xE9\x87\x91\xE5\xB1\x9E", u"\u6709\u8272\u91D1\u5C5E"},  // 有色金属
      {"\xC3\x9F", u"\u00DF"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // U+1F600, a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},  // U+10FFFF, the last character
      {"\xEF\xBF\xBD", u"\uFFFD"},
      // Not UTF-8: each longest start of a character becomes one U+FFFD.
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},              // an overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},    // overlong in three bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // a surrogate written out
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5\xFF", u"\uFFFD\uFFFD"},
      {"\xD3\xD0", u"\uFFFD\uFFFD"},               // 有 in GBK, not UTF-8
      {"\xE6\x9C", u"\uFFFD"},                     // cut at the end: Finish
      {std::string("\0x", 2), std::u16string(u"\0x", 2)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.bytes));
    EXPECT_EQ(DecodeWhole(row.bytes), row.text);
  }
}

// Text cut anywhere, even inside a character, decodes as when it comes in
// one piece; a cut character is held back until its last byte.
TEST(Utf8Decoder, PiecesCutAnywhereDecodeAsTheWhole) {
  std::mt19937 random(25);
  const char32_t ranges[][2] = {{0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF},
                                {0x10000, 0x10FFFF}};
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    std::u16string expected;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      const auto& range = ranges[random() % 5];
      const char32_t value = range[0] + static_cast<char32_t>(random() % (range[1] - range[0] + 1));
      bytes += Encode(value);
      if (value < 0x10000) {
        expected.push_back(static_cast<char16_t>(value));
      } else {
        expected.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
        expected.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
      }
    }
    if (round % 3 == 0) bytes.insert(random() % (bytes.size() + 1), 1, '\xFF');
    const std::u16string whole = DecodeWhole(bytes);
    if (round % 3 != 0) {
      EXPECT_EQ(whole, expected);
    }
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      Utf8Decoder decoder;
      std::u16string out;
      decoder.Decode(std::string_view(bytes).substr(0, cut), out);
      const std::size_t shown = out.size();
      decoder.Decode(std::string_view(bytes).substr(cut), out);
      EXPECT_FALSE(decoder.pending());
      EXPECT_EQ(out, whole) << "cut at " << cut;
      EXPECT_EQ(out.compare(0, shown, whole, 0, shown), 0);
    }
  }
}

TEST(Utf8Decoder, HoldsACutCharacterBackUntilItsLastByte) {
  Utf8Decoder decoder;
  std::u16string out;
  const std::string jin = "\xE9\x87\x91";  // 金
  decoder.Decode(jin.substr(0, 1), out);
  EXPECT_TRUE(decoder.pending());
  decoder.Decode(jin.substr(1, 1), out);
  EXPECT_EQ(out, u"");
  decoder.Decode(jin.substr(2) + "\xE9", out);
  EXPECT_EQ(out, u"\u91D1");
  decoder.Finish(out);
  EXPECT_EQ(out, u"\u91D1\uFFFD");
  EXPECT_FALSE(decoder.pending());
  decoder.Decode("a", out);  // starts afresh
  EXPECT_EQ(out, u"\u91D1\uFFFDa");
}

}  // namespace
}  // namespace qm::refhost
