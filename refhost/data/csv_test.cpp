/*
 * Checks the CSV reader and its text helpers against hand-written expectations. ReadAll drives a
 * reader to its end and copies out the records with their lines, which the tables of cases
 * compare. Other tests call the reader directly, to look at where fields are stored, at offsets
 * and at how TakeLine mixes with Next. The last ones cover unclosed quotes, the record limit,
 * excerpts and quoting.
 */
#include "refhost/data/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::refhost {
namespace {

// Owns its strings, because the reader's views last only until the next call of Next.
struct Record {
  int line;
  std::vector<std::string> fields;
  bool operator==(const Record& o) const { return line == o.line && fields == o.fields; }
};

// Returns the records read before any error. The error and its line are fetched after the loop,
// since Next sets them when it returns false.
std::vector<Record> ReadAll(const std::string& text, char separator, std::string* error = nullptr,
                            int* errorLine = nullptr) {
  CsvReader reader(text, separator);
  std::vector<Record> records;
  while (reader.Next())
    records.push_back({reader.line(), {reader.fields().begin(), reader.fields().end()}});
  if (error != nullptr) *error = reader.error();
  if (errorLine != nullptr) *errorLine = reader.errorLine();
  return records;
}

TEST(Csv, RecordsAndTheirLines) {
  struct Case {
    const char* name;
    std::string text;
    char separator;
    std::vector<Record> expected;
  };
  const Case cases[] = {
      {"plain", "a,b\n1,2\n", ',', {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"no final line break", "a,b\n1,2", ',', {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "date,open\n",
       ',',
       {{1, {"date", "open"}}}},
      {"CRLF", "a,b\r\n1,2\r\n", ',', {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"empty cells", ",x,\n", ',', {{1, {"", "x", ""}}}},
      {"blank lines skipped but counted", "a\n\n  \r\nb\n", ',', {{1, {"a"}}, {4, {"b"}}}},
      {"quoted separator", "\"a,b\",c\n", ',', {{1, {"a,b", "c"}}}},
      {"quote written twice", "\"say \"\"hi\"\"\",x\n", ',', {{1, {"say \"hi\"", "x"}}}},
      {"line break inside quotes",
       "\"two\nlines\",x\nnext\n",
       ',',
       {{1, {"two\nlines", "x"}}, {3, {"next"}}}},
      {"quoted CRLF record end", "\"a\"\r\n\"b\"\r\n", ',', {{1, {"a"}}, {2, {"b"}}}},
      {"empty quoted cell is a record", "\"\"\n", ',', {{1, {""}}}},
      {"tabs",
       "SH600000\t2005-04-08\t2020-09-30\n",
       '\t',
       {{1, {"SH600000", "2005-04-08", "2020-09-30"}}}},
      {"commas are data with tabs", "a,b\tc\n", '\t', {{1, {"a,b", "c"}}}},
      {"CR-only line ends", "a,b\r1,2\r\r3,4", ',', {{1, {"a", "b"}}, {2, {"1", "2"}}, {4, {"3", "4"}}}},
      {"CR ends a quoted record", "\"a\"\r\"b\",c\r", ',', {{1, {"a"}}, {2, {"b", "c"}}}},
      {"CR inside quotes counts a line", "\"x\ry\"\rz\n", ',', {{1, {"x\ry"}}, {3, {"z"}}}},
      {"mixed line ends", "a\r\nb\rc\nd", ',', {{1, {"a"}}, {2, {"b"}}, {3, {"c"}}, {4, {"d"}}}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ReadAll(c.text, c.separator, &error), c.expected) << c.name;
    EXPECT_EQ(error, "") << c.name;
  }
}

// A line is split sixteen bytes at a time and the rest byte by byte: a
// separator, a line end or a quote at every offset of a line, and lines
// of every length, split as the grammar says, with the fields of a record
// read without quotes lying in the text and those of a quoted one not.
TEST(Csv, EveryOffsetOfALineSplitsAlike) {
  struct Stop {
    const char* name;
    std::string stop;  // what follows the first field
    std::vector<std::string> fields;  // of the first record, after the first field
    // What fieldsInText() must say of the first record; one quoted field is enough to make it
    // false.
    bool inText;
  };
  // Except for the end of text, a second record z follows, which shows that the reader resumed at
  // the right byte and line.
  const Stop stops[] = {
      {"separator", ",b,c\nz\n", {"b", "c"}, true},
      {"LF", "\nz\n", {}, true},
      {"CRLF", "\r\nz\n", {}, true},
      {"CR", "\rz\n", {}, true},
      {"end of text", "", {}, true},
      {"a quoted field after it", ",\"q,\"\"\",c\nz\n", {"q,\"", "c"}, false},
  };
  for (const Stop& stop : stops) {
    // Up to 40 bytes, so that the stop falls in the first, second or third block of sixteen, or in
    // the bytes after the last whole block. With the separator case the text is length + 7 bytes:
    // at length 8 its 15 bytes are too few for a block, at length 9 its 16 bytes fill one.
    for (std::size_t length = 0; length <= 40; ++length) {
      std::string first;
      // Neighbouring letters differ, so a field cut one byte off does not compare equal.
      for (std::size_t i = 0; i < length; ++i) first += static_cast<char>('a' + i % 26);
      const std::string text = first + stop.stop;
      CsvReader reader(text, ',');
      // An empty first field alone on its line is a blank line, skipped.
      const bool blank = length == 0 && stop.fields.empty();
      if (!blank) {
        ASSERT_TRUE(reader.Next()) << stop.name << " after " << length;
        std::vector<std::string> expected = {first};
        expected.insert(expected.end(), stop.fields.begin(), stop.fields.end());
        EXPECT_EQ(std::vector<std::string>(reader.fields().begin(), reader.fields().end()), expected)
            << stop.name << " after " << length;
        EXPECT_EQ(reader.line(), 1) << stop.name << " after " << length;
        EXPECT_EQ(reader.fieldsInText(), stop.inText) << stop.name << " after " << length;
      }
      if (!stop.stop.empty()) {
        ASSERT_TRUE(reader.Next()) << stop.name << " after " << length;
        EXPECT_EQ(reader.fields().size(), 1u) << stop.name << " after " << length;
        EXPECT_EQ(reader.fields()[0], "z") << stop.name << " after " << length;
        EXPECT_EQ(reader.line(), 2) << stop.name << " after " << length;
        EXPECT_TRUE(reader.fieldsInText());
      }
      EXPECT_FALSE(reader.Next()) << stop.name << " after " << length;
      EXPECT_EQ(reader.error(), "") << stop.name << " after " << length;
    }
  }
}

// A caller that reads a plain line itself hands it back with TakeLine: the
// reader goes on after it, on the next line.
TEST(Csv, TakeLineGoesOnAfterTheLineTaken) {
  const std::string text = "h\n10,20\r\n30,\"4\n0\"\n50\n";
  CsvReader reader(text, ',');
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.offset(), 2u);
  reader.TakeLine(7);  // "10,20\r\n"
  EXPECT_EQ(reader.line(), 2);
  EXPECT_TRUE(reader.fields().empty());
  EXPECT_EQ(reader.offset(), 9u);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.line(), 3);
  EXPECT_EQ(std::vector<std::string>(reader.fields().begin(), reader.fields().end()),
            (std::vector<std::string>{"30", "4\n0"}));
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.line(), 5);
  EXPECT_EQ(reader.fields()[0], "50");
  EXPECT_FALSE(reader.Next());
}

TEST(Csv, UnclosedQuoteIsAnErrorWithItsLine) {
  std::string error;
  int line = 0;
  const std::vector<Record> records = ReadAll("a\nb\n\"open,x\ny\n", ',', &error, &line);
  EXPECT_EQ(records, (std::vector<Record>{{1, {"a"}}, {2, {"b"}}}));
  EXPECT_EQ(error, "a quoted field is not closed");
  EXPECT_EQ(line, 3);
}

TEST(Csv, RecordsLongerThanTheLimitAreRefusedWithTheirLine) {
  const std::string fits(kMaxRecordBytes - 1, 'x');  // and its LF: exactly the limit
  // Too long even without a line end, so it also serves for the last line of a text.
  const std::string over(kMaxRecordBytes + 1, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::size_t records;  // read before the error
    int errorLine;        // 0: no error
  };
  const Case cases[] = {
      {"a line at the limit", "a\n" + fits + "\nb\n", 3, 0},
      {"a long plain line", "a\n" + over + "\nb\n", 1, 2},
      {"a long last line without line end", "a\n\n" + over, 1, 3},
      {"a long quoted cell", "a\n\"" + over + "\"\n", 1, 2},
      {"a long record of short quoted lines", "a\n\"" + std::string(kMaxRecordBytes, '\n') + "\"\n", 1, 2},
      {"a long cell after a quoted one", "\"a\"," + over + "\n", 0, 1},
      {"a long line of blanks", std::string(kMaxRecordBytes + 2, ' ') + "\nb\n", 0, 1},
  };
  for (const Case& c : cases) {
    std::string error;
    int line = 0;
    EXPECT_EQ(ReadAll(c.text, ',', &error, &line).size(), c.records) << c.name;
    EXPECT_EQ(line, c.errorLine) << c.name;
    // An error text and a line other than 0 must come together.
    EXPECT_EQ(error.empty(), c.errorLine == 0) << c.name << ": " << error;
  }
}

TEST(Csv, ExcerptQuotesFortyCharacters) {
  const std::string forty(40, 'a');
  EXPECT_EQ(Excerpt("  600000 "), "600000");
  EXPECT_EQ(Excerpt(forty), forty);
  EXPECT_EQ(Excerpt(forty + "b"), forty + "...");
  std::string han;
  // 41 characters of three bytes each make 123 bytes; the cut falls at byte 120.
  for (int i = 0; i < 41; ++i) han += u8"股";
  const std::string cut = Excerpt(han);  // characters, not bytes: 40 whole ones
  EXPECT_EQ(cut, han.substr(0, 40 * 3) + "...");
  // Forty characters and the three dots.
  EXPECT_EQ(Excerpt(std::string(10'000'000, 'z')).size(), 43u);
}

TEST(Csv, QuoteOnlyWhenNeeded) {
  EXPECT_EQ(CsvQuote("600000"), "600000");
  EXPECT_EQ(CsvQuote("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvQuote("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvQuote("x\ny"), "\"x\ny\"");
  // A quoted field reads back as the original.
  const std::string original = "a,\"b\"\nc";
  // The original holds a comma, quotes and a line break, the three reasons to quote, and must come
  // back as one field of one record.
  EXPECT_EQ(ReadAll(CsvQuote(original) + "\n", ','), (std::vector<Record>{{1, {original}}}));
}

}  // namespace
}  // namespace qm::refhost
