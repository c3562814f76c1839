/*
 * Turns membership lists in CSV or tab-separated text into the records of the binary history file,
 * and turns records and failed loads back into readable text. ReadMembershipCsv picks the dialect
 * and columns from the first line that is not blank, then passes each row to one RowReader, which
 * appends a record or a problem to the shared MembershipCsv. The records can then go to
 * OverlapNotes for a check across rows and to EncodeHistoryFile for the bytes. Input is UTF-8,
 * codes are held as GBK inside the records, and AppendDumpRow converts them back to UTF-8.
 */
#include "refhost/data/hisboard_tool.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "history/sector_history.h"
#include "platform/file.h"
#include "platform/gbk.h"
#include "refhost/console/console.h"
#include "refhost/data/csv.h"
#include "refhost/data/dates.h"
#include "refhost/data/host_files.h"
#include "refhost/data/quote_csv.h"

namespace qm::refhost {
namespace {

// One byte of the array stays free, so a code stored by RowReader always ends in a NUL.
constexpr std::size_t kMaxCodeBytes = sizeof(MembershipRecord::stockCode) - 1;
constexpr std::size_t kMaxWarnings = 10;

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A cell of the UTF-8 file as GBK text, for records and messages.
std::string CellText(std::string_view cell) {
  cell = Trim(cell);
  // ASCII bytes are the same in UTF-8 and GBK, so only other text needs converting.
  return IsAscii(cell) ? std::string(cell) : gbk::FromUtf8(cell);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EndsWith(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction would wrap round for an `end` longer than
  // `text`.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string HexByte(char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  // A plain char may be signed; a byte from 0x80 up would then give a negative table index after
  // the shift.
  const unsigned char b = static_cast<unsigned char>(c);
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Replaces every \xHH in the GBK `code` by the byte HH (the form the dump
// writes bytes in that are not text); other backslashes stay. False for
// \x00, which no code can hold.
bool Unescape(std::string& code) {
  // The result is built apart and swapped in at the end, so `code` keeps its old text when the
  // function returns false.
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(code[i]);
    if (gbk::IsLeadByte(c) && i + 1 < code.size()) {
      out.append(code, i, 2);  // a trail byte may be 0x5C and is no backslash
      ++i;
      continue;
    }
    // Needs all four characters of the escape: \x41 becomes 4 * 16 + 1 = 65, the letter A, while
    // \x4 at the end of the code is copied as it stands.
    if (c == '\\' && i + 3 < code.size() && code[i + 1] == 'x' && HexDigit(code[i + 2]) >= 0 &&
        HexDigit(code[i + 3]) >= 0) {
      const int byte = HexDigit(code[i + 2]) * 16 + HexDigit(code[i + 3]);
      if (byte == 0) return false;
      out.push_back(static_cast<char>(byte));
      i += 3;
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  code.swap(out);
  return true;
}

// The GBK code `code` as the dump writes it, in UTF-8: the form every
// message shows (gbk::ToShownUtf8: characters that are text as themselves,
// controls, DEL and bytes that do not decode as GBK as \xHH), with a
// backslash and a space at either end escaped too, so that the reader
// turns every \xHH back without doubt.
std::string DumpCode(std::string_view code) {
  // The reader trims a cell before it undoes escapes, so a bare space at either end would be lost.
  // A code that is one single space counts as leading only; the size test keeps it from being
  // escaped twice.
  const bool leading = !code.empty() && code.front() == ' ';
  const bool trailing = code.size() > 1 && code.back() == ' ';
  const std::string_view middle = code.substr(leading ? 1 : 0, code.size() - leading - trailing);
  return (leading ? "\\x20" : "") + gbk::ToShownUtf8(middle, true) + (trailing ? "\\x20" : "");
}

// The positions of the named columns in a header row; -1 for a missing one.
struct Columns {
  int sector = -1, code = -1, first = -1, last = -1;
  // One past the largest position that a row must hold.
  std::size_t needed() const {
    // A missing column is -1 and never raises the maximum. With sector, code and first at 0, 1 and
    // 2 and no last column, a row needs 3 cells; an instrument list, with code, first and last at
    // 0, 1 and 2, also needs 3.
    int most = sector;
    for (const int c : {code, first, last}) most = c > most ? c : most;
    return static_cast<std::size_t>(most + 1);
  }
};

// Compares exactly, so the caller lower-cases the header first. When a name appears twice, the
// leftmost column is used.
int FindColumn(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// Reads the rows of one file once its dialect and columns are known.
class RowReader {
 public:
  RowReader(MembershipDialect dialect, const MembershipCsvOptions& options, MembershipCsv& out)
      : dialect_(dialect), options_(options), out_(out) {}

  // Turns one row into a record, or records a problem for its line.
  void Read(const std::vector<std::string_view>& fields, int line, const Columns& columns) {
    // This check must stay first: the code below indexes `fields` by column position without
    // testing the range again.
    if (fields.size() < columns.needed()) {
      Problem(line, "expected at least " + std::to_string(columns.needed()) + " cells, found " +
                        std::to_string(fields.size()));
      return;
    }
    MembershipRecord record;
    // Clears the whole code array, so the bytes after the copied code are NULs. RecordCode finds
    // the end by them, and EncodeHistoryFile writes the array in full.
    std::memset(&record, 0, sizeof record);
    if (!ReadSector(fields, line, columns, record.sectorNumber)) return;

    const std::string_view cell = Trim(fields[static_cast<std::size_t>(columns.code)]);
    // Looks at the cell as written, before Unescape, so a control byte spelled as \xHH is accepted
    // while a raw one is refused.
    for (const char c : cell) {
      // A NUL would end the code early in the file; other control bytes are
      // no part of any code.
      if (static_cast<unsigned char>(c) < 0x20) {
        Problem(line, "column " + std::to_string(columns.code + 1) +
                          ": stock code holds the control byte " + HexByte(c) +
                          " (write a byte as \\xHH)");
        return;
      }
    }
    std::string code = CellText(cell);
    // The suffix is taken off the text as written, before escapes are undone. Codes of the host's
    // own dialect keep theirs whatever the option says.
    if (dialect_ != MembershipDialect::kOwn && !options_.keepSuffix) code = StripExchange(code);
    if (!Unescape(code)) {
      Problem(line, "column " + std::to_string(columns.code + 1) + ": stock code '" +
                        CellText(Excerpt(cell)) + "' holds the escape \\x00 (no NUL in a code)");
      return;
    }
    if (code.empty()) {
      Problem(line, "empty stock code");
      return;
    }
    // Measured after Unescape and in GBK bytes: \x41 counts as one byte, not four, and a two-byte
    // character counts as two.
    if (code.size() > kMaxCodeBytes) {
      Problem(line, "stock code '" + CellText(Excerpt(cell)) + "' is longer than " +
                        std::to_string(kMaxCodeBytes) + " bytes");
      return;
    }
    std::memcpy(record.stockCode, code.data(), code.size());

    // The first failing date ends the row, so a row reports at most one problem. A file without a
    // last column passes an empty cell here, which ReadDate takes as an open end.
    if (!ReadDate(fields[static_cast<std::size_t>(columns.first)], line, false, record.firstDate) ||
        !ReadDate(
            columns.last >= 0 ? fields[static_cast<std::size_t>(columns.last)] : std::string_view(),
            line, true, record.lastDate))
      return;
    // Equal dates pass: such a record covers a single day, as both ends belong to the interval.
    if (record.firstDate > record.lastDate) {
      Problem(line, "first date " + std::to_string(record.firstDate) + " is after last date " +
                        std::to_string(record.lastDate));
      return;
    }
    out_.records.push_back(record);
  }

 private:
  void Problem(int line, std::string message) {
    out_.problems.push_back({line, std::move(message)});
  }

  bool ReadSector(const std::vector<std::string_view>& fields, int line, const Columns& columns,
                  std::uint32_t& number) {
    // Every row of an instrument list gets the same number. ReadMembershipCsv has already refused
    // a list without a sector or with sector 0, and `columns.sector` is -1 here, so it must not be
    // used as an index.
    if (dialect_ == MembershipDialect::kInstrumentList) {
      number = options_.sector;
      return true;
    }
    const std::string_view field = fields[static_cast<std::size_t>(columns.sector)];
    const std::string cell = CellText(field);
    std::string problem;
    if (!SectorNumberForCode(cell, number, problem)) {
      Problem(line, problem);
      return false;
    }
    // One number, one code: the plug-in could not tell two sectors apart
    // whose codes give the same number, and would show their members mixed.
    const std::string code = SectorCode(cell);
    // Keeps the entry of the first row that used this number; later rows get that entry back
    // unchanged and are compared with it. Codes that differ only in letter case count as the same.
    const auto seen = sectors_.try_emplace(number, SectorSeen{code, cell, line}).first;
    if (gbk::CompareNoCase(seen->second.code, code) != 0) {
      // Every row of the clashing code is refused, but the problem is told only for the first of
      // them.
      if (clashes_.insert(LowerAscii(code)).second)
        Problem(line, "sector codes '" + GbkExcerpt(seen->second.written) + "' (line " +
                          std::to_string(seen->second.line) + ") and '" + GbkExcerpt(cell) +
                          "' both give the sector number " + std::to_string(number) +
                          ": the plug-in asks by that number alone and could not tell their "
                          "members apart; keep one of them");
      return false;
    }
    // A code ending in 0301 gives 301, which is its tail, so nothing is said; one ending in 12A4
    // gives 12, which is not, and is warned of. The insert comes before the count, so each code
    // warns once and codes after the tenth add no text. The row is kept either way.
    if (!EndsWith(code, std::to_string(number)) && warned_.insert(LowerAscii(code)).second &&
        warned_.size() <= kMaxWarnings)
      out_.warnings.push_back("line " + std::to_string(line) + ": sector code '" +
                              GbkExcerpt(cell) + "' gives the sector number " +
                              std::to_string(number) +
                              ", which is not the code's last digits: the plug-in reads the "
                              "number from the code's last four characters up to the first "
                              "that is no digit; check the code");
    return true;
  }

  bool ReadDate(std::string_view cell, int line, bool isLast, std::uint32_t& date) {
    // Only the last date may be blank. A blank first date goes on to ParseDate, which refuses it.
    if (isLast && Trim(cell).empty()) {
      date = kOpenEndDate;
      return true;
    }
    if (!ParseDate(cell, date)) {
      Problem(line, std::string(isLast ? "last" : "first") + " date '" + CellText(Excerpt(cell)) +
                        "' is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)");
      return false;
    }
    return true;
  }

  // The first code seen of a sector number: as served (its marker
  // dropped), as written, and its line.
  struct SectorSeen {
    std::string code;
    std::string written;
    int line;
  };

  // The options and the output are held by reference and must outlive the reader. The maps and
  // sets below gather state over all rows, so one reader has to serve exactly one file.
  MembershipDialect dialect_;
  const MembershipCsvOptions& options_;
  MembershipCsv& out_;
  std::map<std::uint32_t, SectorSeen> sectors_;
  std::set<std::string> clashes_;  // codes refused as another code's number, told once
  std::set<std::string> warned_;   // codes warned of
};

// The first line that is not blank; lines end as CsvReader ends them (LF,
// CRLF or CR).
std::string_view FirstLine(std::string_view text) {
  // The three bytes are the UTF-8 byte order mark, which would otherwise show up in the
  // unknown-header message.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    const std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!Trim(line).empty()) return line;
    if (end == std::string_view::npos) break;
    // Steps over one end character only. CRLF therefore yields an empty line between its two
    // characters, which the blank test skips.
    pos = end + 1;
  }
  return {};
}

}  // namespace

bool ParseUnsigned32(std::string_view text, std::uint32_t& value) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. 4294967296 also has
  // ten digits and is refused by the range test below. Leading zeros count towards the ten, and
  // `value` is untouched on failure.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

bool SectorNumberForCode(std::string_view code, std::uint32_t& number, std::string& problem) {
  const std::string served = SectorCode(Trim(code));
  // `number` is set even when the code is then refused, so callers must go by the return value.
  number = SectorNumberOf(served);
  const std::string quoted = "sector code '" + GbkExcerpt(std::string(Trim(code))) + "'";
  if (Trim(code).empty()) {
    problem = "empty sector code";
  } else if (number == 0) {
    problem = quoted +
              " can never be queried: its last four characters hold no number, and the "
              "plug-in asks by that number (0 names no sector)";
  } else if (static_cast<std::int32_t>(number) < 0) {
    // The number is unsigned, so a negative reading appears with its top bit set: 4294967291 is
    // -5.
    problem = quoted + " can never be queried: its last four characters read as the number " +
              std::to_string(static_cast<std::int32_t>(number)) +
              ", and no sector has a negative number";
  } else {
    problem.clear();
    return true;
  }
  return false;
}

const char* DialectName(MembershipDialect dialect) {
  switch (dialect) {
    case MembershipDialect::kOwn:
      return "sector,code,first,last";
    case MembershipDialect::kIndexExport:
      return "index_code,con_code,in_date,out_date";
    case MembershipDialect::kInstrumentList:
      return "symbol<TAB>start<TAB>end";
  }
  return "";
}

void ReadMembershipCsv(std::string_view text, const MembershipCsvOptions& options,
                       MembershipCsv& out, Progress* progress) {
  // Old contents are dropped first. Problems with the file as a whole return at once, while
  // problems of single rows pile up beside the good records, so `out` can hold both.
  out = MembershipCsv();
  int badLine = 0, badByte = 0;
  // The whole text is checked before any of it is split, because cells are later converted from
  // UTF-8 to GBK.
  if (FindInvalidUtf8(text, badLine, badByte)) {
    out.problems.push_back({badLine, NotUtf8Message(text, badLine, badByte)});
    return;
  }
  const std::string_view first = FirstLine(text);
  if (first.empty()) {
    out.problems.push_back({0, "the file holds no rows"});
    return;
  }
  const bool tabs = first.find('\t') != std::string_view::npos;
  CsvReader reader(text, tabs ? '\t' : ',');
  // Reads the first row once for both branches below, which look at it through `fields()`.
  reader.Next();

  Columns columns;
  bool headerIsData = false;
  if (tabs) {
    out.dialect = MembershipDialect::kInstrumentList;
    if (!options.haveSector) {
      out.problems.push_back(
          {0, "a tab-separated instrument list names no sector: give --sector CODE"});
      return;
    }
    if (options.sector == 0) {
      out.problems.push_back({0, "--sector 0: no sector has the number 0"});
      return;
    }
    columns.code = 0;
    columns.first = 1;
    columns.last = 2;
    // A header is optional: a first row whose start cell holds no digit names columns.
    const auto& f = reader.fields();
    // A start cell such as 2005-04-08 makes the first row data; the word start makes it a header.
    headerIsData =
        f.size() >= 2 && Trim(f[1]).find_first_of("0123456789") != std::string_view::npos;
  } else {
    std::vector<std::string> names;
    // Names are trimmed and lower-cased, so the header may use any letter case, and the columns
    // may stand in any order among others.
    for (const std::string_view f : reader.fields()) names.push_back(LowerAscii(Trim(f)));
    if (FindColumn(names, "sector") >= 0 && FindColumn(names, "code") >= 0 &&
        FindColumn(names, "first") >= 0 && FindColumn(names, "last") >= 0) {
      out.dialect = MembershipDialect::kOwn;
      columns = {FindColumn(names, "sector"), FindColumn(names, "code"), FindColumn(names, "first"),
                 FindColumn(names, "last")};
    } else if (FindColumn(names, "index_code") >= 0 && FindColumn(names, "con_code") >= 0 &&
               FindColumn(names, "in_date") >= 0) {
      out.dialect = MembershipDialect::kIndexExport;
      // `out_date` is not required above; without it the position is -1 and every record has an
      // open end.
      columns = {FindColumn(names, "index_code"), FindColumn(names, "con_code"),
                 FindColumn(names, "in_date"), FindColumn(names, "out_date")};
    } else {
      out.problems.push_back(
          {reader.line(), "unknown header '" + CellText(Excerpt(first)) +
                              "': expected the columns sector,code,first,last or "
                              "index_code,con_code,in_date,out_date, or tab-separated "
                              "symbol, start and end"});
      return;
    }
    if (options.haveSector) {
      out.problems.push_back({0, std::string("--sector is only for tab-separated instrument "
                                             "lists; this file's rows name their sectors")});
      return;
    }
  }

  RowReader rows(out.dialect, options, out);
  // The reader has already moved past this row, so it has to be handled before the loop or it
  // would be lost.
  if (headerIsData) rows.Read(reader.fields(), reader.line(), columns);
  while (reader.Next()) {
    rows.Read(reader.fields(), reader.line(), columns);
    // Reports when the record count is a multiple of 65536, not on every row.
    if (progress != nullptr && (out.records.size() & 0xFFFF) == 0)
      progress->Update(reader.offset());
  }
  // Next also ends the loop when the reader fails, so the error is looked at afterwards; the
  // records read before it stay in `out`.
  if (!reader.error().empty()) out.problems.push_back({reader.errorLine(), reader.error()});
}

std::vector<std::string> OverlapNotes(const std::vector<MembershipRecord>& records) {
  // Each sector's stocks (by the key the host finds quotes by) and their
  // intervals.
  using Intervals = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  std::map<std::uint32_t, std::map<std::string, Intervals>> sectors;
  for (const MembershipRecord& r : records)
    sectors[r.sectorNumber][StockKey(RecordCode(r))].emplace_back(r.firstDate, r.lastDate);
  std::vector<std::string> notes;
  for (auto& [number, stocks] : sectors) {
    std::size_t twice = 0;
    std::string first;
    for (auto& [code, intervals] : stocks) {
      if (intervals.size() < 2) continue;
      std::sort(intervals.begin(), intervals.end());
      // With intervals sorted by first date, `reach` is the latest day covered so far. After one
      // ending on 20100630, a start on 20100630 overlaps by that one day, and a start on 20100701
      // does not.
      std::uint32_t reach = intervals[0].second;
      for (std::size_t i = 1; i < intervals.size(); ++i) {
        if (intervals[i].first <= reach) {
          // The break below leaves a stock after its first overlap, so `twice` counts stocks, not
          // pairs of records. `first` describes the first such stock in key order.
          if (twice++ == 0)
            first = GbkExcerpt(code) + ", from " + std::to_string(intervals[i].first) + " to " +
                    std::to_string(std::min(reach, intervals[i].second));
          break;
        }
        reach = std::max(reach, intervals[i].second);
      }
    }
    if (twice == 0) continue;
    notes.push_back("sector " + std::to_string(number) + ": " + CountOf(twice, "stock") +
                    (twice == 1 ? " is" : " are") + " listed by overlapping records (the first " +
                    first +
                    "): the plug-in counts such a stock once per record on the days both cover, "
                    "in every output");
  }
  return notes;
}

std::string EncodeHistoryFile(const std::vector<MembershipRecord>& records) {
  std::string bytes;
  bytes.reserve(sizeof(HistoryFileHeader) + records.size() * sizeof(MembershipRecord));
  const auto put32 = [&bytes](std::uint32_t v) {
    // Shifting writes the low byte first whatever the machine's byte order: 0x01020304 goes out as
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put32(kHistoryMagic);
  put32(0);  // no sector records: nothing reads their contents
  put32(static_cast<std::uint32_t>(records.size()));
  // Three numbers and these 16 zero bytes make a 28-byte header. DescribeHistoryFailure measures
  // files by sizeof(HistoryFileHeader), so the two must agree.
  bytes.append(16, '\0');
  for (const MembershipRecord& r : records) {
    put32(r.sectorNumber);
    bytes.append(r.stockCode, sizeof r.stockCode);
    put32(r.firstDate);
    put32(r.lastDate);
  }
  return bytes;
}

std::string_view RecordCode(const MembershipRecord& record) {
  // The search is bounded by the array, so a record whose code fills it without a NUL yields the
  // full length. The returned view points into `record` and must not outlive it.
  const void* nul = std::memchr(record.stockCode, '\0', sizeof record.stockCode);
  const std::size_t n =
      nul == nullptr ? sizeof record.stockCode
                     : static_cast<std::size_t>(static_cast<const char*>(nul) - record.stockCode);
  return std::string_view(record.stockCode, n);
}

std::string DescribeHistoryFailure(const std::string& path) {
  // The reader's own check decides; the file's length only fills in the
  // numbers of the message.
  const HistoryFileCheck check = CSectorHistory::CheckHistoryFile(path);
  if (check.result == HistoryReadResult::kRead) return "";
  // What stands there first: a pipe may open and read as empty.
  if (IsDirectory(path)) return "not a file: a folder stands at that path";
  if (!Exists(path)) return "the file is missing";
  if (!IsFile(path)) return "not a file: a pipe, a device or a dangling link stands at that path";
  // The two short results leave the switch, since their messages need the file's length; the
  // others return their text directly.
  switch (check.result) {
    case HistoryReadResult::kRead:
      return "";
    case HistoryReadResult::kCannotOpen:
      return "the file cannot be opened for reading (no permission, or locked)";
    case HistoryReadResult::kBadMagic:
      return "bad magic: the file does not begin with the characters \"6230\"";
    case HistoryReadResult::kReadError:
      return "read error or out of memory while reading the records";
    case HistoryReadResult::kShortSectorRecords:
    case HistoryReadResult::kShortMemberRecords:
      break;
  }
  InputFile file;
  const std::int64_t length = file.Open(path) ? file.Length() : -1;
  if (length < 0) return "the file's length cannot be told (read error)";
  constexpr std::int64_t kHeader = sizeof(HistoryFileHeader);
  // A file shorter than its header counts as holding 0 bytes after it, not a negative number.
  const std::int64_t afterHeader = length > kHeader ? length - kHeader : 0;
  // Widened to 64 bits before multiplying, so a large announced count cannot overflow. A negative
  // count is taken as 0 bytes.
  const std::int64_t sectorBytes =
      check.sectorCount > 0 ? std::int64_t{check.sectorCount} * std::int64_t{sizeof(SectorRecord)}
                            : 0;
  if (check.result == HistoryReadResult::kShortSectorRecords)
    return "short sector records: the header announces " + std::to_string(check.sectorCount) +
           " (" + std::to_string(sectorBytes) + " bytes), the file holds " +
           std::to_string(afterHeader) + " bytes after the header";
  const std::int64_t memberBytes =
      std::int64_t{check.memberCount} * std::int64_t{sizeof(MembershipRecord)};
  return "short membership records: the header announces " + std::to_string(check.memberCount) +
         " (" + std::to_string(memberBytes) + " bytes), the file holds " +
         std::to_string(afterHeader - sectorBytes) + " bytes after the sector records";
}

ModelCounts CountModel(const CSectorHistory& history) {
  ModelCounts counts;
  // Counts the records in the file's sector table, while `sectors` below counts the sectors found
  // through the model's own numbers; the two need not match.
  counts.sectorRecords = history.sectorRecords().size();
  for (const std::uint32_t number : history.SectorNumbers()) {
    const CSectorMembers* sector = history.FindSector(number);
    if (sector == nullptr) continue;
    ++counts.sectors;
    counts.members += sector->members().size();
  }
  return counts;
}

void AppendDumpRow(const MembershipRecord& record, std::string& csv) {
  const std::string_view code = RecordCode(record);
  csv += std::to_string(record.sectorNumber);
  csv += ',';
  // Escaping comes before quoting, since a reader undoes them in the opposite order: quotes when
  // splitting cells, then \xHH in Unescape.
  csv += CsvQuote(DumpCode(code));
  csv += ',';
  csv += std::to_string(record.firstDate);
  csv += ',';
  // An open end is written as the number kOpenEndDate, not as an empty cell.
  csv += std::to_string(record.lastDate);
  csv += '\n';
}

}  // namespace qm::refhost
