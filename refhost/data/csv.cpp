#include "refhost/data/csv.h"

#include <cstring>

namespace qm::refhost {
CsvReader::CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool CsvReader::NextPlainLine() {
  // A line without quotes, the common case: split it at the separators in
  // one pass.
  const char* const begin = text_.data() + pos_;
  const char* const limit = text_.data() + text_.size();
  fields_.clear();
  const char* field = begin;
  const char* p = begin;
  for (; p < limit && *p != '\n'; ++p) {
    if (*p == separator_) {
      fields_.emplace_back(field, static_cast<std::size_t>(p - field));
      field = p + 1;
    } else if (*p == '"') {
      fields_.clear();
      return false;
    }
  }
  const char* end = p > field && p[-1] == '\r' ? p - 1 : p;
  fields_.emplace_back(field, static_cast<std::size_t>(end - field));
  line_ = nextLine_;
  if (p < limit) {
    ++nextLine_;
    ++p;
  }
  pos_ = static_cast<std::size_t>(p - text_.data());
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
    bool endOfRecord = false;
    while (!endOfRecord) {
      if (pos_ < text_.size() && text_[pos_] == '"') {
        // Quoted: up to the closing quote, "" standing for one quote; any
        // bytes between the closing quote and the separator are kept.
        ++pos_;
        const std::size_t start = scratch_.size();
        bool closed = false;
        while (pos_ < text_.size()) {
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
            if (c == '\n') ++nextLine_;
            scratch_.push_back(c);
          }
        }
        if (!closed) {
          error_ = "a quoted field is not closed";
          errorLine_ = line_;
          fields_.clear();
          return false;
        }
        while (pos_ < text_.size() && text_[pos_] != separator_ && text_[pos_] != '\n' &&
               !(text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n'))
          scratch_.push_back(text_[pos_++]);
        spans_.push_back({true, start, scratch_.size() - start});
      } else {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != separator_ && text_[pos_] != '\n') ++pos_;
        std::size_t end = pos_;
        if (end > start && text_[end - 1] == '\r' && (pos_ == text_.size() || text_[pos_] == '\n'))
          --end;
        spans_.push_back({false, start, end - start});
      }
      if (pos_ >= text_.size()) {
        endOfRecord = true;
      } else if (text_[pos_] == separator_) {
        ++pos_;
      } else {
        if (text_[pos_] == '\r') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        ++nextLine_;
        endOfRecord = true;
      }
    }
    fields_.clear();
    for (const Span& s : spans_)
      fields_.push_back(s.inScratch ? std::string_view(scratch_).substr(s.start, s.length)
                                    : text_.substr(s.start, s.length));
    if (fields_.size() == 1 && Trim(fields_[0]).empty() && !spans_[0].inScratch) continue;
    return true;
  }
  fields_.clear();
  return false;
}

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

std::string_view Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qm::refhost
