// CsvReader: the records of a delimited text file, with the line each
// record starts on.
//
// The reference host reads the files users already have: comma- or
// tab-separated, an optional UTF-8 byte-order mark, LF or CRLF line ends,
// fields optionally in double quotes (a quote inside written twice, line
// breaks allowed inside quotes). Blank lines are skipped. Fields are views
// into the text or into the reader's own storage; they stay valid until the
// next call of Next. The reader does not convert the text: callers decide
// which cells are UTF-8 text to turn into GBK.
#ifndef QUILLMARK_REFHOST_DATA_CSV_H_
#define QUILLMARK_REFHOST_DATA_CSV_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::refhost {

// The longest record the reader takes, line ends included.
constexpr std::size_t kMaxRecordBytes = std::size_t{1} << 20;

// The most characters of a cell that a message quotes.
constexpr std::size_t kMaxQuotedChars = 40;

// The length of the line end at `at` in `text`: 2 for CRLF, 1 for LF or a
// lone CR, 0 when no line ends there. Every reader of the host ends lines
// by this rule.
inline std::size_t LineEndLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\n') return 1;
  if (text[at] != '\r') return 0;
  return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

class CsvReader {
 public:
  // Reads `text`, which must outlive the reader; `separator` is ',' or '\t'.
  explicit CsvReader(std::string_view text, char separator = ',');
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Advances to the next non-blank record; false at the end of the text.
  // After false, error() tells whether the text ended inside quotes or a
  // record was longer than kMaxRecordBytes.
  bool Next();

  // Takes the `length` bytes at offset() as the next record, which the
  // caller has read itself: one line of them, its line end included, not
  // blank, with no quote and at most kMaxRecordBytes long. line() is its
  // line then; fields() is empty.
  void TakeLine(std::size_t length) {
    fields_.clear();
    line_ = nextLine_++;
    pos_ += length;
  }

  // The fields of the current record.
  const std::vector<std::string_view>& fields() const { return fields_; }
  // True when every field of the current record is a view into the text
  // (none was unescaped out of quotes into the reader's storage).
  bool fieldsInText() const { return fieldsInText_; }
  // The 1-based line on which the current record starts.
  int line() const { return line_; }
  // The position in the text after the current record (for progress).
  std::size_t offset() const { return pos_; }
  // Non-empty when the text is malformed (a quote left open, a record too long).
  const std::string& error() const { return error_; }
  // The line of that error.
  int errorLine() const { return errorLine_; }

 private:
  // Reads the record at pos_ when its line holds no quote and is not too
  // long; false otherwise (the slow path then reads or refuses it).
  bool NextPlainLine();
  // Sets the error for a record too long, starting on line `line`.
  void TooLong(int line);
  // LineEndLength of the text at `at`.
  std::size_t LineEndAt(std::size_t at) const { return LineEndLength(text_, at); }

  std::string_view text_;
  char separator_;
  // Bytes that end a plain line's field: the separator, a quote, CR, LF.
  bool stops_[256] = {};
  std::size_t pos_ = 0;
  int nextLine_ = 1;
  int line_ = 0;
  bool fieldsInText_ = true;
  // Where one field's bytes lie: in the text or in scratch_.
  struct Span {
    bool inScratch;
    std::size_t start;
    std::size_t length;
  };
  std::vector<Span> spans_;
  std::vector<std::string_view> fields_;
  std::string scratch_;  // unescaped quoted fields of the current record
  std::string error_;
  int errorLine_ = 0;
};

// Quotes `field` for a comma-separated file when it holds a separator, a
// quote or a line break; returns it unchanged otherwise.
std::string CsvQuote(std::string_view field);

// The cell `cell` (UTF-8) as a message quotes it: trimmed, cut after
// kMaxQuotedChars characters with "..." appended when it is longer.
std::string Excerpt(std::string_view cell);

// The GBK `text` (a sector code, a file name) as a message quotes it: cut
// after kMaxQuotedChars characters with "..." appended when it is longer,
// never inside a double-byte character.
std::string GbkExcerpt(std::string_view text);

// `text` without leading and trailing spaces and tabs.
inline std::string_view Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

// `text` with ASCII letters in lower case.
std::string LowerAscii(std::string_view text);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_CSV_H_
