// Reading HisBoard.dat: the header, then all sector records with one read,
// then all membership records with one read, each straight into the storage
// of its array (see history_records.h for the layout).
//
// The counts in the header come from the file and are not trusted: before an
// array is sized, the bytes its records need (computed in 64 bits, so that
// no count overflows) are checked against what the file still holds. A
// count the file cannot hold fails exactly as a short read would, without
// ever allocating for it. The same reader serves a file on disk and bytes
// already in memory.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "history/sector_history.h"
#include "platform/file.h"

namespace qm {
namespace {

// An opened file as a byte source.
class FileSource {
 public:
  explicit FileSource(InputFile& file) : file_(file) {}
  std::size_t Read(void* buffer, std::size_t size) { return file_.Read(buffer, size); }
  std::int64_t Length() { return file_.Length(); }

 private:
  InputFile& file_;
};

// Bytes in memory as a byte source with a read position.
class MemorySource {
 public:
  MemorySource(const void* data, std::size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  std::size_t Read(void* buffer, std::size_t size) {
    const std::size_t n = size < size_ - pos_ ? size : size_ - pos_;
    if (n > 0) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  std::int64_t Length() { return static_cast<std::int64_t>(size_); }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Empties `records` and frees its storage.
template <class Record>
void Discard(std::vector<Record>& records) {
  std::vector<Record>().swap(records);
}

// Sizes `records` to `count` (> 0) zero-filled records and fills them with
// one read, `consumed` bytes of the source being read already: kRead, or
// `shortResult` when the source's length shows that it cannot hold them
// all, or kReadError when the length cannot be told or the read brings
// fewer bytes than the length promised. The array is sized only once the
// length shows that the source holds its records, so a false count never
// costs more memory than the file's size. The caller empties the array on
// failure.
template <class Source, class Record>
HistoryReadResult ReadRecordArray(Source& source, std::uint64_t& consumed, std::int32_t count,
                                  std::vector<Record>& records, HistoryReadResult shortResult) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(Record);
  const std::int64_t length = source.Length();
  // An unknown length counts as a read error: the size cannot be checked.
  if (length < 0 || static_cast<std::uint64_t>(length) < consumed)
    return HistoryReadResult::kReadError;
  if (bytes > static_cast<std::uint64_t>(length) - consumed) return shortResult;
  if (bytes > std::numeric_limits<std::size_t>::max()) return shortResult;
  records.resize(static_cast<std::size_t>(count));  // zero-filled
  const std::size_t got = source.Read(records.data(), static_cast<std::size_t>(bytes));
  consumed += got;
  return got == bytes ? HistoryReadResult::kRead : HistoryReadResult::kReadError;
}

// The reading steps shared by the file and the in-memory entry; the arrays
// are empty on entry. `header` receives the header as read (missing bytes
// zero).
template <class Source>
HistoryReadResult ReadRecords(Source& source, std::vector<SectorRecord>& sectors,
                              std::vector<MembershipRecord>& members,
                              HistoryFileHeader& header) {
  // A file shorter than the header leaves the missing header bytes zero.
  std::memset(&header, 0, sizeof header);
  std::uint64_t consumed = source.Read(&header, sizeof header);
  if (header.magic != kHistoryMagic) return HistoryReadResult::kBadMagic;

  if (header.sectorCount > 0) {
    const HistoryReadResult read = ReadRecordArray(
        source, consumed, header.sectorCount, sectors, HistoryReadResult::kShortSectorRecords);
    if (read != HistoryReadResult::kRead) {
      Discard(sectors);
      return read;
    }
  }
  if (header.memberCount <= 0) return HistoryReadResult::kRead;
  const HistoryReadResult read = ReadRecordArray(
      source, consumed, header.memberCount, members, HistoryReadResult::kShortMemberRecords);
  if (read != HistoryReadResult::kRead) {
    Discard(sectors);
    Discard(members);
  }
  return read;
}

// Reads the file at `path` into the arrays (emptied first).
HistoryReadResult ReadFile(const std::string& path, std::vector<SectorRecord>& sectors,
                           std::vector<MembershipRecord>& members, HistoryFileHeader& header) {
  sectors.clear();
  members.clear();
  std::memset(&header, 0, sizeof header);
  try {
    InputFile file;  // closed as it goes out of scope, on every path
    if (!file.Open(path)) return HistoryReadResult::kCannotOpen;
    FileSource source(file);
    return ReadRecords(source, sectors, members, header);
  } catch (...) {
    // Memory exhaustion while sizing an array: the read fails, the arrays
    // stay as they are.
    return HistoryReadResult::kReadError;
  }
}

}  // namespace

int CSectorHistory::ReadHistoryFile(const std::string& path, std::vector<SectorRecord>& sectors,
                                    std::vector<MembershipRecord>& members) {
  HistoryFileHeader header;
  return ReadFile(path, sectors, members, header) == HistoryReadResult::kRead ? 1 : 0;
}

int CSectorHistory::ReadHistoryBytes(const void* data, std::size_t size,
                                     std::vector<SectorRecord>& sectors,
                                     std::vector<MembershipRecord>& members) {
  sectors.clear();
  members.clear();
  try {
    MemorySource source(data, size);
    HistoryFileHeader header;
    return ReadRecords(source, sectors, members, header) == HistoryReadResult::kRead ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

HistoryFileCheck CSectorHistory::CheckHistoryFile(const std::string& path) {
  std::vector<SectorRecord> sectors;
  std::vector<MembershipRecord> members;
  HistoryFileHeader header;
  HistoryFileCheck check;
  check.result = ReadFile(path, sectors, members, header);
  check.sectorCount = header.sectorCount;
  check.memberCount = header.memberCount;
  return check;
}

bool CSectorHistory::LoadHistory(std::string path) {
  std::vector<SectorRecord> sectors;
  std::vector<MembershipRecord> members;
  if (ReadHistoryFile(path, sectors, members) == 0) return false;
  try {
    StoreLoadedRecords(sectors, members);
  } catch (const std::bad_alloc&) {
    return false;  // the model is unchanged
  }
  return true;
}

}  // namespace qm
