#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qm::gbk {
namespace {

// A double-byte character whose trail byte is 0x5C, ASCII's backslash.
const std::string kBackslashTrail = "\x81\x5C";

TEST(Gbk, LiteralsAreCompiledToGbk) {
  const std::string text = "平均股价";
  EXPECT_EQ(text, std::string("\xC6\xBD\xBE\xF9\xB9\xC9\xBC\xDB"));
}

TEST(Gbk, CompareNoCaseFoldsAsciiLettersOnly) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const Case cases[] = {
      {"sh600000", "SH600000", 0},
      {"abc", "abd", -1},
      {"abc", "ab", 1},
      {"", "", 0},
      {"a", "", 1},
      {"_", "a", -1},  // '_' (0x5F) < 'a' (0x61) once 'A'..'Z' fold down
      {"Z", "_", 1},   // 'z' (0x7A) > '_'
      {"平均", "平均", 0},
      {"\xC6\xBD", "\xC6\xBE", -1},   // double-byte characters compare by both bytes
      {"\x81" "A", "\x81" "a", -1},   // a trail byte is never folded
      {"\x81", "\x81\x40", -1},       // a lone lead byte at the end is a character of its own
  };
  for (const Case& c : cases) {
    const int r = CompareNoCase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    const int back = CompareNoCase(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(Gbk, CompareIsExactByUnsignedBytes) {
  EXPECT_LT(Compare("SH", "sh"), 0);
  EXPECT_GT(Compare("\xC6", "A"), 0);  // 0xC6 is above every ASCII byte
  EXPECT_EQ(Compare("600000", "600000"), 0);
  EXPECT_LT(Compare("6000", "60000"), 0);
}

TEST(Gbk, FitPrefixNeverSplitsACharacter) {
  const std::string text = "ab" "平均" "c";  // 2 + 4 + 1 bytes
  const std::size_t expected[] = {0, 1, 2, 2, 4, 4, 6, 7, 7};
  for (std::size_t limit = 0; limit < std::size(expected); ++limit)
    EXPECT_EQ(FitPrefix(text, limit), expected[limit]) << "limit " << limit;
  // A lone lead byte at the very end counts as one byte.
  EXPECT_EQ(FitPrefix("a\xC6", 2), 2u);
}

TEST(Gbk, CopyTruncatedTerminatesAndGuardsTheBuffer) {
  char out[8];
  for (std::size_t size = 1; size <= 7; ++size) {
    std::memset(out, '#', sizeof out);
    const std::size_t n = CopyTruncated(out, size, "平均股价");
    EXPECT_EQ(n, (size - 1) / 2 * 2) << "size " << size;
    EXPECT_EQ(out[n], '\0');
    for (std::size_t i = size; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << "overrun at " << i;
  }
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(CopyTruncated(out, 0, "x"), 0u);
  EXPECT_EQ(out[0], '#');
}

TEST(Gbk, ConvertsToAndFromUtf8) {
  const std::string gbk = "有色金属 880471";
  const std::string utf8 = "\xE6\x9C\x89\xE8\x89\xB2\xE9\x87\x91\xE5\xB1\x9E 880471";
  EXPECT_EQ(ToUtf8(gbk), utf8);
  EXPECT_EQ(FromUtf8(utf8), gbk);
  EXPECT_EQ(ToUtf8(kBackslashTrail).size(), 3u);  // one character, not a backslash
}

TEST(Gbk, ShownUtf8WritesEveryByteThatIsNotTextAsHex) {
  struct Case {
    std::string gbk;
    bool escapeBackslash;
    std::string shown;
  };
  const Case cases[] = {
      {"880301 有色金属", false, "880301 \xE6\x9C\x89\xE8\x89\xB2\xE9\x87\x91\xE5\xB1\x9E"},
      {"\x1B]0;title\x07", false, "\\x1B]0;title\\x07"},          // sets a terminal's title
      {"\x1B[31m0301", false, "\\x1B[31m0301"},                     // colours the output
      {"60\n00\r01", false, "60\\x0A00\\x0D01"},                    // splits a line
      {std::string("a\0b\x7F", 4), false, "a\\x00b\\x7F"},         // NUL and DEL
      {"\x80\xFF", false, "\\x80\\xFF"},                           // bytes GBK never uses
      {"\xB9", false, "\\xB9"},                                      // a lead byte at the end
      {"\xB9\x7F", false, "\\xB9\\x7F"},                             // a lead byte and no trail byte
      {"Z:\\tmp\\x", false, "Z:\\tmp\\x"},                            // paths keep their separators
      {"a\\b", true, "a\\x5Cb"},                                    // the dump's form reads back
      {kBackslashTrail, true, ToUtf8(kBackslashTrail)},             // a trail byte is no backslash
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToShownUtf8(c.gbk, c.escapeBackslash), c.shown) << c.shown;
}

}  // namespace
}  // namespace qm::gbk
