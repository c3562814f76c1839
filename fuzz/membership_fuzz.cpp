// Fuzzes the membership reader of `hisboard build` and the round trip of
// what it reads: membership CSV -> HisBoard.dat bytes -> the plug-in's
// history reader -> the dump's CSV -> membership records again.
//
// The first byte chooses the options (keep exchange markers; a sector
// number for tab-separated lists); the rest is the file. When the file
// reads without problems, the encoded file must read back as exactly those
// records, and the dump of every record must read back as the same record.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "history/sector_history.h"
#include "refhost/data/dates.h"
#include "refhost/data/hisboard_tool.h"

namespace {

using qm::MembershipRecord;
using qm::refhost::MembershipCsv;

void Check(bool condition, const char* what) { qm::fuzz::Check(condition, "membership_fuzz", what); }

bool SameRecords(const std::vector<MembershipRecord>& a, const std::vector<MembershipRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].sectorNumber != b[i].sectorNumber || a[i].firstDate != b[i].firstDate ||
        a[i].lastDate != b[i].lastDate ||
        qm::refhost::RecordCode(a[i]) != qm::refhost::RecordCode(b[i]))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  qm::refhost::MembershipCsvOptions options;
  options.keepSuffix = (data[0] & 1) != 0;
  options.haveSector = (data[0] & 2) != 0;
  options.sector = data[0] >> 2;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  MembershipCsv csv;
  qm::refhost::ReadMembershipCsv(text, options, csv, nullptr);
  for (const auto& problem : csv.problems)
    Check(problem.line >= 0 && problem.message.size() < 1000, "a problem without a place");
  if (!csv.problems.empty()) return 0;

  for (const MembershipRecord& r : csv.records) {
    const std::string_view code = qm::refhost::RecordCode(r);
    Check(!code.empty() && code.size() < sizeof r.stockCode, "a code the file cannot hold");
    for (const char c : code) Check(c != '\0', "a NUL inside a code");
    Check(r.sectorNumber != 0, "sector 0 built");
    Check(qm::refhost::IsValidDate(r.firstDate), "a first date that is no day");
    Check(r.lastDate == qm::refhost::kOpenEndDate || qm::refhost::IsValidDate(r.lastDate),
          "a last date that is no day");
    Check(r.firstDate <= r.lastDate, "an interval that ends before it starts");
  }

  // The built file, through the plug-in's reader.
  const std::string bytes = qm::refhost::EncodeHistoryFile(csv.records);
  std::vector<qm::SectorRecord> sectors;
  std::vector<MembershipRecord> members;
  Check(qm::CSectorHistory::ReadHistoryBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size(), sectors, members) != 0,
        "the built file does not load");
  Check(sectors.empty(), "sector records in a built file");
  Check(members.size() == csv.records.size() &&
            (members.empty() ||
             std::memcmp(members.data(), csv.records.data(), members.size() * sizeof members[0]) == 0),
        "the built file reads back as other records");

  // The dump of the records, read again.
  std::string dump = "sector,code,first,last\n";
  for (const MembershipRecord& r : members) qm::refhost::AppendDumpRow(r, dump);
  MembershipCsv back;
  qm::refhost::ReadMembershipCsv(dump, {}, back, nullptr);
  Check(back.problems.empty(), "the dump does not read back");
  Check(SameRecords(back.records, members), "the dump reads back as other records");
  return 0;
}
