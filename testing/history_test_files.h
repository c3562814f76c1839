// Builders of HisBoard.dat contents for tests, fuzz seeds and benchmarks.
//
// They lay the bytes out field by field, little-endian, from the file's
// layout alone, independently of the record structs the reader uses, so that
// a test of the reader is not a test of the struct against itself.
#ifndef QUILLMARK_TESTING_HISTORY_TEST_FILES_H_
#define QUILLMARK_TESTING_HISTORY_TEST_FILES_H_

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "history/sector_history.h"

namespace qm::testing {

// One membership row as the file holds it. `code` has at most 12 bytes; a
// code of exactly 12 bytes fills the field without a terminating NUL.
struct MemberRow {
  std::uint32_t sector;
  std::string code;
  std::uint32_t first;
  std::uint32_t last;
};

// `value` as four little-endian bytes.
inline std::string Le32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The 28-byte header: `magic` (four characters), the two counts, and 16
// reserved bytes.
inline std::string HeaderBytes(std::int32_t sectorCount, std::int32_t memberCount,
                               const std::string& magic = "6230") {
  return magic + Le32(static_cast<std::uint32_t>(sectorCount)) +
         Le32(static_cast<std::uint32_t>(memberCount)) + std::string(16, '\x5A');
}

// A 68-byte sector record whose bytes are `seed`, `seed` + 1, ... so that
// each record and its order can be recognised.
inline std::string SectorBytes(unsigned seed) {
  std::string out(68, '\0');
  for (unsigned i = 0; i < 68; ++i) out[i] = static_cast<char>((seed + i) & 0xFF);
  return out;
}

// The 24 bytes of one membership record.
inline std::string MemberBytes(const MemberRow& row) {
  std::string code = row.code.substr(0, 12);
  code.resize(12, '\0');
  return Le32(row.sector) + code + Le32(row.first) + Le32(row.last);
}

// A complete file: a header whose counts match the records, the sector
// records built from `sectorSeeds`, then the membership rows.
inline std::string HistoryFileBytes(const std::vector<unsigned>& sectorSeeds,
                                    const std::vector<MemberRow>& rows) {
  std::string out = HeaderBytes(static_cast<std::int32_t>(sectorSeeds.size()),
                                static_cast<std::int32_t>(rows.size()));
  for (unsigned seed : sectorSeeds) out += SectorBytes(seed);
  for (const MemberRow& row : rows) out += MemberBytes(row);
  return out;
}

// The bytes of `rows`, one membership record after another.
inline std::string MemberRowBytes(const std::vector<MemberRow>& rows) {
  std::string out;
  for (const MemberRow& row : rows) out += MemberBytes(row);
  return out;
}

// `count` sector records with the seeds 10, 20, 30, ...
inline std::string SectorRecordBytes(unsigned count) {
  std::string out;
  for (unsigned i = 0; i < count; ++i) out += SectorBytes(10 * (i + 1));
  return out;
}

struct BadHistoryFile {
  const char* name;
  std::string bytes;
  HistoryReadResult result;  // the failure that stops the read
};

// Files that hold something and yet must not load: every way the magic,
// the sector records or the membership records can fail, including counts
// whose byte size does not fit in 32 bits. (2^30 + 1 sector records and
// 2^29 + 2 membership records take, modulo 2^32, exactly the bytes of one
// and two records: a reader that multiplied in 32 bits would find them
// complete.)
inline std::vector<BadHistoryFile> BadHistoryFiles() {
  const MemberRow a{1, "600000", 20100104, 20121231};
  const MemberRow b{1, "000001", 20090105, 20121231};
  const std::string good = HistoryFileBytes({1, 2}, {a, b});
  const std::int32_t maxCount = 0x7FFFFFFF;
  constexpr HistoryReadResult kMagic = HistoryReadResult::kBadMagic;
  constexpr HistoryReadResult kSectors = HistoryReadResult::kShortSectorRecords;
  constexpr HistoryReadResult kMembers = HistoryReadResult::kShortMemberRecords;
  return {
      {"empty", "", kMagic},
      {"three bytes of the magic", "623", kMagic},
      {"magic in the other byte order", "0326" + good.substr(4), kMagic},
      {"other magic", "6231" + good.substr(4), kMagic},
      {"magic with a NUL", std::string("623\0", 4) + good.substr(4), kMagic},
      {"fewer sector records than announced", HeaderBytes(3, 0) + SectorRecordBytes(2), kSectors},
      {"sector records one byte short",
       HeaderBytes(3, 0) + SectorRecordBytes(3).substr(0, 3 * 68 - 1), kSectors},
      {"10 membership records announced, 9 held",
       HeaderBytes(0, 10) + MemberRowBytes(std::vector<MemberRow>(9, a)), kMembers},
      {"membership records one byte short",
       HeaderBytes(2, 2) + SectorRecordBytes(2) + MemberRowBytes({a, b}).substr(0, 47), kMembers},
      {"no membership records after complete sector records",
       HeaderBytes(2, 1) + SectorRecordBytes(2), kMembers},
      {"short header announcing a sector record", "6230" + Le32(1), kSectors},
      {"short header announcing a membership record", "6230" + Le32(0) + Le32(1), kMembers},
      {"largest sector count", HeaderBytes(maxCount, 0) + SectorRecordBytes(2), kSectors},
      {"sector count whose 32-bit byte size wraps",
       HeaderBytes((1 << 30) + 1, 0) + SectorRecordBytes(1), kSectors},
      {"largest membership count", HeaderBytes(0, maxCount) + MemberRowBytes({a, b}), kMembers},
      {"membership count whose 32-bit byte size wraps",
       HeaderBytes(1, (1 << 29) + 2) + SectorRecordBytes(1) + MemberRowBytes({a, b}), kMembers},
  };
}

// The model's contents as one text: the sector records (their first bytes),
// then every sector in ascending number with its members in stored order.
// Two models hold the same contents when their texts are equal.
inline std::string ModelText(const CSectorHistory& model) {
  std::string out = "records:";
  for (const SectorRecord& record : model.sectorRecords()) out += " " + std::to_string(record.bytes[0]);
  for (std::uint32_t number : model.SectorNumbers()) {
    out += "\n" + std::to_string(number) + ":";
    for (const MembershipRecord& m : model.FindSector(number)->members()) {
      std::size_t length = 0;
      while (length < sizeof m.stockCode && m.stockCode[length] != '\0') ++length;
      out += " " + std::to_string(m.sectorNumber) + "/" + std::string(m.stockCode, length) + "/" +
             std::to_string(m.firstDate) + "-" + std::to_string(m.lastDate);
    }
  }
  return out;
}

}  // namespace qm::testing

#endif  // QUILLMARK_TESTING_HISTORY_TEST_FILES_H_
