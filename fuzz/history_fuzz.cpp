// Fuzzes the sector history reader and model with arbitrary file contents.
//
// Each input is read as a whole HisBoard.dat through the in-memory entry of
// the reader, which follows the same steps as the file entry. A successful
// read is stored in a model, whose invariants are checked (no sector 0,
// every sector's records carry its number and stand in code order), and a
// few queries are answered twice: by the model and by a plain scan of the
// raw records, which must agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "history/sector_history.h"
#include "interface/market_data.h"
#include "platform/gbk.h"

namespace {

using qm::CSectorHistory;
using qm::MembershipRecord;
using qm::SectorRecord;

class Security : public qm::SecurityRef {
 public:
  explicit Security(std::string code) : code_(std::move(code)) {}
  const char* QM_CALL GetCode() override { return code_.c_str(); }

 private:
  std::string code_;
};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "history_fuzz: %s\n", what);
    std::abort();
  }
}

std::string CodeOf(const MembershipRecord& record) {
  std::size_t length = 0;
  while (length < sizeof record.stockCode && record.stockCode[length] != '\0') ++length;
  return std::string(record.stockCode, length);
}

// The codes of sector `number` on `date` by a scan of the raw records,
// sorted bytewise (the model's order among codes equal without regard to
// case is not fixed, so results are compared as sorted lists).
std::vector<std::string> Scan(const std::vector<MembershipRecord>& records, std::uint32_t number,
                              std::uint32_t date) {
  std::vector<std::string> codes;
  if (number == 0) return codes;
  for (const MembershipRecord& r : records) {
    if (r.sectorNumber == number && r.firstDate <= date && r.lastDate >= date)
      codes.push_back(CodeOf(r));
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

void CheckQuery(const CSectorHistory& model, const std::vector<MembershipRecord>& records,
                const std::string& sectorCode, std::uint32_t date) {
  Security security(sectorCode);
  std::vector<std::string> codes{"stale"};
  model.GetConstituents(&security, date, codes);
  for (std::size_t i = 1; i < codes.size(); ++i)
    Check(qm::gbk::CompareNoCase(codes[i - 1], codes[i]) <= 0, "codes out of order");
  std::sort(codes.begin(), codes.end());
  const std::uint32_t number = qm::SectorNumberOfCode(sectorCode.c_str());
  Check(codes == Scan(records, number, date), "query differs from a scan of the records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<SectorRecord> sectors(1);
  std::vector<MembershipRecord> members(1);
  const int ok = CSectorHistory::ReadHistoryBytes(data, size, sectors, members);

  std::int32_t counts[2] = {0, 0};
  if (size >= 12) std::memcpy(counts, data + 4, sizeof counts);
  if (ok == 0) {
    Check(sectors.empty() && members.empty(), "a failed read left records behind");
    return 0;
  }
  Check(size >= 4 && std::memcmp(data, "6230", 4) == 0, "read without the magic");
  Check(sectors.size() == static_cast<std::size_t>(std::max(counts[0], 0)), "sector count");
  Check(members.size() == static_cast<std::size_t>(std::max(counts[1], 0)), "member count");
  const std::size_t membersAt = 28 + 68 * sectors.size();
  if (!members.empty())
    Check(std::memcmp(members.data(), data + membersAt, members.size() * 24) == 0,
          "membership bytes differ from the file");

  const std::vector<MembershipRecord> raw = members;
  const std::size_t sectorCount = sectors.size();
  CSectorHistory model;
  model.StoreLoadedRecords(sectors, members);
  Check(model.sectorRecords().size() == sectorCount, "sector records kept");

  std::size_t held = 0;
  std::size_t nonzero = 0;
  for (const MembershipRecord& r : raw) nonzero += r.sectorNumber != 0;
  for (std::uint32_t number : model.SectorNumbers()) {
    Check(number != 0, "sector 0 created");
    const auto& list = model.FindSector(number)->members();
    held += list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
      Check(list[i].sectorNumber == number, "record in the wrong sector");
      if (i > 0) Check(!qm::MembershipLess(list[i], list[i - 1]), "sector list out of order");
    }
  }
  Check(held == nonzero, "records lost or invented");

  // Queries: every sector number that a four-character code can name, on
  // the dates around the first records' intervals, and one code taken from
  // the input's reserved header bytes (arbitrary text, GBK lead bytes too).
  std::set<std::uint32_t> dates{0, 0xFFFFFFFFu, 20100101};
  std::set<std::string> codes;
  for (std::size_t i = 0; i < raw.size() && i < 8; ++i) {
    const MembershipRecord& r = raw[i];
    for (std::uint32_t d : {r.firstDate - 1, r.firstDate, r.lastDate, r.lastDate + 1}) dates.insert(d);
    // The sector's number as the last four characters of a code, and the
    // last four characters of its signed decimal form ("-1" names 2^32 - 1).
    char code[16];
    std::snprintf(code, sizeof code, "BK%04u", static_cast<unsigned>(r.sectorNumber % 10000));
    codes.insert(code);
    const int length = std::snprintf(code, sizeof code, "%d", static_cast<int>(r.sectorNumber));
    codes.insert(code + (length > 4 ? length - 4 : 0));
  }
  if (size >= 20) codes.insert(std::string(reinterpret_cast<const char*>(data) + 12, 8).c_str());
  for (const std::string& code : codes)
    for (std::uint32_t date : dates) CheckQuery(model, raw, code, date);
  return 0;
}
