/*
 * Splits delimited text into records, and quotes or shortens cells for files and messages. Next
 * first lets NextPlainLine cut a line without quotes in one pass. When that gives up, pos_ and
 * nextLine_ are as they were, so Next reads the same record again in its slower loop, which
 * handles quotes and reports records that are too long. That loop notes fields as spans and makes
 * views of them once the record is complete. After an error pos_ stands at the end of the text, so
 * further calls return false.
 */
#include "refhost/data/csv.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gbk.h"

namespace qm::refhost {
CsvReader::CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  // Indexed through unsigned char, since a plain char may be negative for bytes from 0x80 up.
  for (const char c : {separator, '"', '\r', '\n'}) stops_[static_cast<unsigned char>(c)] = true;
}

void CsvReader::TooLong(int line) {
  error_ = "the line is longer than " + std::to_string(kMaxRecordBytes) + " bytes (1 MB)";
  errorLine_ = line;
  fields_.clear();
  // With nothing left to read, later calls of Next return false as well and the error stays.
  pos_ = text_.size();
}

bool CsvReader::NextPlainLine() {
  // A line without quotes, the common case: split it at the separators in
  // one pass, looking no further than the longest record.
  const char* const begin = text_.data() + pos_;
  const std::size_t left = text_.size() - pos_;
  const char* const limit = begin + (left < kMaxRecordBytes ? left : kMaxRecordBytes);
  fields_.clear();
  const char* field = begin;
  const char* p = begin;
#if defined(__SSE2__)
  // Sixteen bytes at a time while sixteen are left before the limit: each
  // separator among them ends a field, and the first quote or line end
  // ends the scan where the bytes one at a time take over.
  const __m128i separator = _mm_set1_epi8(separator_);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // Each load reads sixteen bytes, which nearer the limit could run past the end of the text.
  while (limit - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, quote), _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)))));
    unsigned separators = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separator)));
    // ends & (0u - ends) keeps the lowest set bit, and one less sets the bits below it: binary
    // 101000 gives 1000, then 111, so only separators at offsets 0 to 2 remain.
    if (ends != 0) separators &= (ends & (0u - ends)) - 1;  // those before the first end
    for (; separators != 0; separators &= separators - 1) {
      const char* at = p + __builtin_ctz(separators);
      fields_.emplace_back(field, static_cast<std::size_t>(at - field));
      // field carries over from block to block, so one field may span several of them.
      field = at + 1;
    }
    if (ends != 0) {
      p += __builtin_ctz(ends);
      break;
    }
    p += 16;
  }
#endif
  for (;; ++p) {
    while (p < limit && !stops_[static_cast<unsigned char>(*p)]) ++p;
    if (p == limit || *p == '\n' || *p == '\r') break;
    // A quote in the middle of a field, as in a"b, gives up here too; the slower loop keeps it as
    // an ordinary byte, as quoting opens only at a field's start.
    if (*p == '"') {
      fields_.clear();
      return false;
    }
    fields_.emplace_back(field, static_cast<std::size_t>(p - field));  // at a separator
    field = p + 1;
  }
  const std::size_t at = static_cast<std::size_t>(p - text_.data());
  const std::size_t lineEnd = LineEndAt(at);
  // The limit includes the line end: 1048576 bytes and an LF make 1048577 and are refused. The
  // second test catches a scan that the limit stopped while the line still goes on.
  if (at - pos_ + lineEnd > kMaxRecordBytes || (p == limit && at < text_.size() && lineEnd == 0)) {
    fields_.clear();
    return false;  // too long: the slow path says so
  }
  fields_.emplace_back(field, static_cast<std::size_t>(p - field));
  fieldsInText_ = true;
  line_ = nextLine_;
  if (lineEnd > 0) ++nextLine_;
  pos_ = at + lineEnd;
  return true;
}

bool CsvReader::Next() {
  while (pos_ < text_.size()) {
    if (text_[pos_] != '"' && NextPlainLine()) {
      if (fields_.size() == 1 && Trim(fields_[0]).empty()) continue;
      return true;
    }
    spans_.clear();
    scratch_.clear();
    line_ = nextLine_;
    const std::size_t recordStart = pos_;
    bool endOfRecord = false;
    while (!endOfRecord) {
      if (pos_ - recordStart > kMaxRecordBytes) {
        TooLong(line_);
        return false;
      }
      if (pos_ < text_.size() && text_[pos_] == '"') {
        // Quoted: up to the closing quote, "" standing for one quote; any
        // bytes between the closing quote and the separator are kept.
        ++pos_;
        // An offset rather than a view, because scratch_ may move its bytes as it grows.
        const std::size_t start = scratch_.size();
        bool closed = false;
        while (pos_ < text_.size()) {
          if (pos_ - recordStart > kMaxRecordBytes) {
            TooLong(line_);
            return false;
          }
          const char c = text_[pos_++];
          if (c == '"') {
            if (pos_ < text_.size() && text_[pos_] == '"') {
              scratch_.push_back('"');
              ++pos_;
            } else {
              closed = true;
              break;
            }
          } else {
            // Lines are counted by the same rule inside quotes: LF, CRLF or CR.
            if (c == '\n' || (c == '\r' && (pos_ == text_.size() || text_[pos_] != '\n')))
              ++nextLine_;
            scratch_.push_back(c);
          }
        }
        if (!closed) {
          error_ = "a quoted field is not closed";
          // The line where the record starts, even when the open quote comes lines later.
          errorLine_ = line_;
          fields_.clear();
          return false;
        }
        while (pos_ < text_.size() && text_[pos_] != separator_ && LineEndAt(pos_) == 0 &&
               pos_ - recordStart <= kMaxRecordBytes)
          scratch_.push_back(text_[pos_++]);
        spans_.push_back({true, start, scratch_.size() - start});
      } else {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != separator_ && LineEndAt(pos_) == 0 &&
               pos_ - recordStart <= kMaxRecordBytes)
          ++pos_;
        spans_.push_back({false, start, pos_ - start});
      }
      if (pos_ - recordStart + LineEndAt(pos_) > kMaxRecordBytes) {
        TooLong(line_);
        return false;
      }
      if (pos_ >= text_.size()) {
        endOfRecord = true;
      } else if (text_[pos_] == separator_) {
        // When the separator is the last byte of the text, the loop runs once more and adds an
        // empty last field.
        ++pos_;
      } else {
        pos_ += LineEndAt(pos_);
        ++nextLine_;
        endOfRecord = true;
      }
    }
    fields_.clear();
    fieldsInText_ = true;
    for (const Span& s : spans_) {
      fields_.push_back(s.inScratch ? std::string_view(scratch_).substr(s.start, s.length)
                                    : text_.substr(s.start, s.length));
      fieldsInText_ = fieldsInText_ && !s.inScratch;
    }
    // A lone "" has its span in scratch_ and so counts as a record, not as a blank line.
    if (fields_.size() == 1 && Trim(fields_[0]).empty() && !spans_[0].inScratch) continue;
    return true;
  }
  fields_.clear();
  return false;
}

// The separator is fixed as a comma: a field holding a tab is returned without quotes.
std::string CsvQuote(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Returns at the start of the forty-first character, so the rest of a huge cell is not counted.
std::string Excerpt(std::string_view cell) {
  cell = Trim(cell);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(cell[i]) & 0xC0) != 0x80 && chars++ == kMaxQuotedChars)
      return std::string(cell.substr(0, i)) + "...";
  }
  return std::string(cell);
}

std::string GbkExcerpt(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (chars++ == kMaxQuotedChars) return std::string(text.substr(0, i)) + "...";
    // Steps over the second byte of a pair, so a cut falls between characters; a lead byte that
    // ends the text counts as one character.
    if (gbk::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ++i;
  }
  return std::string(text);
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qm::refhost
