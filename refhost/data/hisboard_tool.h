// The HisBoard.dat tools of the reference host: membership rows read from
// the CSV files users already have, the file written from them, and the
// model's contents printed back as CSV.
//
// These tools work on the plug-in's own reader and model (CSectorHistory),
// which no interface of the plug-in exposes; they link the portable core.
//
// Three CSV dialects are read, told apart by their first line:
//   our own         sector,code,first,last           (a header; the columns by name)
//   index export    index_code,con_code,in_date,out_date  (codes such as
//                   801050.SI and 600000.SH; an empty out_date means the
//                   membership still lasts)
//   instrument list symbol<TAB>start<TAB>end          (no header needed; the
//                   sector comes from the command line)
// Sectors are given by their codes as users write them (880301, 801050.SI,
// or the number itself, 301), and the file holds the number the plug-in
// asks by when the host serves that code (SectorNumberForCode). Two codes
// that give one number are refused, since the plug-in could not tell their
// members apart, and so is a code that no query can reach.
// Dates are yyyymmdd or yyyy-mm-dd; an empty last date is written as
// 99991231. Codes of the two foreign dialects lose their exchange marker
// (codes.h: ".SH" after the code, "SH" or "sh." before a numeric code)
// unless told to keep it.
#ifndef QUILLMARK_REFHOST_DATA_HISBOARD_TOOL_H_
#define QUILLMARK_REFHOST_DATA_HISBOARD_TOOL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_records.h"
#include "refhost/data/codes.h"

namespace qm {
class CSectorHistory;
}

namespace qm::refhost {

class Progress;

enum class MembershipDialect { kOwn, kIndexExport, kInstrumentList };

// A short name of the dialect for messages ("sector,code,first,last", ...).
const char* DialectName(MembershipDialect dialect);

struct MembershipCsvOptions {
  bool keepSuffix = false;   // keep the exchange marker of stock codes
  bool haveSector = false;   // a sector was given (instrument lists)
  std::uint32_t sector = 0;  // its number (SectorNumberForCode)
};

// One problem of an input file: the 1-based line (0 for the file as a
// whole) and a GBK message.
struct CsvProblem {
  int line;
  std::string message;
};

struct MembershipCsv {
  MembershipDialect dialect = MembershipDialect::kOwn;
  std::vector<MembershipRecord> records;  // the good rows, in file order
  std::vector<CsvProblem> problems;       // bad rows; nothing is written while any exists
  // GBK notes that do not stop the build: a sector code whose number is
  // not its last digits (8803O1 gives 3), which is most likely a typing slip.
  std::vector<std::string> warnings;
};

// One note per sector of `records` that lists a stock (the same by
// StockKey: 600000 and 600000.SH alike) in two records whose intervals
// overlap, which the plug-in then counts once per record on the days both
// cover: how many such stocks, and the first with its first such days.
// hisboard build says them; a data root's reports say the same per sector
// over its calendar (root_reports.h RepeatReport).
std::vector<std::string> OverlapNotes(const std::vector<MembershipRecord>& records);

// The last date written for a membership that still lasts.
constexpr std::uint32_t kOpenEndDate = 99991231;

// Reads the membership rows of the UTF-8 `text` into `out`. Every bad row
// becomes a problem with its line number (a code cell holding a byte below
// 0x20 is one; \xHH in a code stands for the byte HH, 00 excepted); a file
// whose dialect cannot be told is one problem of line 1, and so is a text
// that is not UTF-8 (of the line of its first invalid byte). `progress` may
// be null.
void ReadMembershipCsv(std::string_view text, const MembershipCsvOptions& options,
                       MembershipCsv& out, Progress* progress);

// Parses an unsigned 32-bit decimal number made of digits only.
bool ParseUnsigned32(std::string_view text, std::uint32_t& value);

// The number that HisBoard.dat holds for the sector code `code` (GBK) as
// users write it: the number the plug-in asks by when the host serves that
// code, once its exchange or index marker is dropped as sectors.csv drops
// it (codes.h SectorCode, SectorNumberOf). False, with `problem` saying why,
// for a code no query can ever reach: one whose last four characters hold
// no number (the plug-in would ask sector 0, which never has members) or a
// negative one.
bool SectorNumberForCode(std::string_view code, std::uint32_t& number, std::string& problem);

// The bytes of a HisBoard.dat that holds no sector records and `records`
// in their order. `records` must number at most 2^31 - 1.
std::string EncodeHistoryFile(const std::vector<MembershipRecord>& records);

// The stock code of `record`: its bytes up to the first NUL, or all 12.
std::string_view RecordCode(const MembershipRecord& record);

// One line saying why the file at `path` does not load, by the failure that
// the sector-history reader's own check finds (missing, not a file,
// unreadable, bad magic, short sector records, short membership records, a
// read error); empty when the file reads completely.
std::string DescribeHistoryFailure(const std::string& path);

struct ModelCounts {
  std::size_t sectorRecords = 0;
  std::size_t sectors = 0;
  std::size_t members = 0;
};

// The sizes of what `history` holds.
ModelCounts CountModel(const CSectorHistory& history);

// Appends to `csv` the UTF-8 line of one member: sector,code,first,last.
// A code byte that is not text (a control, DEL, a backslash, a space at
// either end, a byte that does not decode as GBK) is written \xHH, the form
// ReadMembershipCsv turns back into the byte, so the rows build the same
// records again.
void AppendDumpRow(const MembershipRecord& record, std::string& csv);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_HISBOARD_TOOL_H_
