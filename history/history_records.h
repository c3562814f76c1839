// The records of the sector history file HisBoard.dat, byte for byte as they
// lie in the file (little-endian, no padding) and in the model's arrays.
//
//   header           28 bytes: "6230", sectorCount, memberCount, 16 reserved
//   sector records   sectorCount x 68 bytes, opaque
//   membership       memberCount x 24 bytes: sector, code[12], first, last
#ifndef QUILLMARK_HISTORY_HISTORY_RECORDS_H_
#define QUILLMARK_HISTORY_HISTORY_RECORDS_H_

#include <cstddef>
#include <cstdint>

namespace qm {

// "6230" read as one little-endian 32-bit value.
constexpr std::uint32_t kHistoryMagic = 0x30333236;

struct HistoryFileHeader {
  std::uint32_t magic;
  std::int32_t sectorCount;  // 0 or less: none
  std::int32_t memberCount;  // 0 or less: none
  std::uint8_t reserved[16];
};

// A sector record: kept as read, in file order; nothing reads its fields.
struct SectorRecord {
  std::uint8_t bytes[68];
};

// One stock's membership of one sector, both dates included.
struct MembershipRecord {
  std::uint32_t sectorNumber;  // the last four characters of the sector's code
  char stockCode[12];          // NUL-terminated within the 12 bytes, or all 12 bytes
  std::uint32_t firstDate;     // yyyymmdd
  std::uint32_t lastDate;      // yyyymmdd
};

static_assert(sizeof(HistoryFileHeader) == 28);
static_assert(sizeof(SectorRecord) == 68);
static_assert(sizeof(MembershipRecord) == 24);
static_assert(offsetof(MembershipRecord, stockCode) == 4);
static_assert(offsetof(MembershipRecord, firstDate) == 16);
static_assert(offsetof(MembershipRecord, lastDate) == 20);

}  // namespace qm

#endif  // QUILLMARK_HISTORY_HISTORY_RECORDS_H_
