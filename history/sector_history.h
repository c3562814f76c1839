// Folder history/ (library qm_history): the sector history file and its
// model. Uses platform/ and interface/ only; each plug-in core (plugin/)
// owns one model.
//
// CSectorHistory: the in-memory sector history, which stocks belonged to
// which sector on which day.
//
// LoadHistory reads HisBoard.dat (history_file.cpp) and hands its membership
// records to one CSectorMembers per sector number, sorted by
// CompareMembership: sector number (unsigned), then stock code without
// regard to case. GetConstituents
// then answers, for a sector security and a date, the codes of the sector's
// members on that date, in that order, a stock once per interval holding the
// date. The plug-in core never changes a model that computations may read:
// a second Initialize loads the file into a Copy and publishes that
// (plugin/core_data.h), so a model is read without a lock.
#ifndef QUILLMARK_HISTORY_SECTOR_HISTORY_H_
#define QUILLMARK_HISTORY_SECTOR_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/history_records.h"

namespace qm {

class SecurityRef;

// The membership records of one sector, in the order they were added.
class CSectorMembers {
 public:
  explicit CSectorMembers(std::uint32_t sectorNumber);
  CSectorMembers(const CSectorMembers&) = delete;
  CSectorMembers& operator=(const CSectorMembers&) = delete;

  // Appends a copy of the record's 24 bytes.
  void AddMember(const MembershipRecord& record);
  // Makes `list` the sector's list and leaves the former list in `list`.
  void TakeMembers(std::vector<MembershipRecord>& list) noexcept;
  // Empties the list and frees its storage.
  void RemoveAllMembers();
  // Empties `codes`, then appends the code of every record whose interval
  // holds `date` (both ends included), in stored order.
  void GetMembersOnDate(std::uint32_t date, std::vector<std::string>& codes) const;

  std::uint32_t sectorNumber() const { return sectorNumber_; }
  const std::vector<MembershipRecord>& members() const { return members_; }

 private:
  std::vector<MembershipRecord> members_;
  std::uint32_t sectorNumber_;
};

// How a read of the history file ended: success, or the failure that
// stopped it. The plug-in only tells success from failure; a host that
// checks a file for its user names the failure.
enum class HistoryReadResult {
  kRead,                // read completely
  kCannotOpen,          // missing, not a file, or not readable
  kBadMagic,            // the first four bytes are not "6230"
  kShortSectorRecords,  // fewer than sectorCount x 68 bytes after the header
  kShortMemberRecords,  // fewer than memberCount x 24 bytes after the sector records
  kReadError,           // a read failed, the length could not be told, or memory ran out
};

// What CheckHistoryFile found: the result and the header's counts (0 where
// the file does not hold them).
struct HistoryFileCheck {
  HistoryReadResult result = HistoryReadResult::kCannotOpen;
  std::int32_t sectorCount = 0;
  std::int32_t memberCount = 0;
};

class CSectorHistory {
 public:
  CSectorHistory();
  ~CSectorHistory();
  CSectorHistory(const CSectorHistory&) = delete;
  CSectorHistory& operator=(const CSectorHistory&) = delete;

  // Reads the file at `path` (the plug-in core passes
  // "ANALYSE\Data\HisBoard\HisBoard.dat" under the host's data root) into
  // the model. True when the file was read completely; on false the model
  // is unchanged.
  bool LoadHistory(std::string path);

  // Reads the raw records of the file at `path` into the two arrays (emptied
  // first). 1 on success, 0 on failure; never sizes an array beyond what the
  // file holds.
  static int ReadHistoryFile(const std::string& path, std::vector<SectorRecord>& sectors,
                             std::vector<MembershipRecord>& members);

  // Reads the file at `path` as ReadHistoryFile does, without touching any
  // model, and says how the read ended.
  static HistoryFileCheck CheckHistoryFile(const std::string& path);

  // Reads the raw records from the `size` bytes at `data` by the same rules
  // as ReadHistoryFile (the bytes stand for the whole file).
  static int ReadHistoryBytes(const void* data, std::size_t size,
                              std::vector<SectorRecord>& sectors,
                              std::vector<MembershipRecord>& members);

  // Makes the records of a successful read the model's contents: the sector
  // records replace the model's, the membership records are sorted by
  // MembershipLess and each sector number that occurs (0 excepted) gets
  // exactly its run of them. Sectors that do not occur keep their lists.
  // The arrays are left in an unspecified state. Throws std::bad_alloc
  // when memory runs out, and then the model is unchanged.
  void StoreLoadedRecords(std::vector<SectorRecord>& sectors,
                          std::vector<MembershipRecord>& members);

  // Empties `codes`, then fills it with the codes of the members of the
  // sector named by `security` (the number in the last four characters of
  // its code, by the rules of atoi) on `date`. Empty for a null security,
  // an unknown sector or a date outside every interval.
  void GetConstituents(SecurityRef* security, std::uint32_t date,
                       std::vector<std::string>& codes) const;

  // The sector object for `number`; created when `create` is nonzero and
  // none exists, otherwise null when none exists.
  CSectorMembers* GetSector(std::uint32_t number, int create);
  // The sector object for `number`, or null; never creates one.
  const CSectorMembers* FindSector(std::uint32_t number) const;

  // Frees the sector records and every sector object.
  void ClearHistory();

  // A new model with the same sector records and lists. Throws
  // std::bad_alloc when memory runs out.
  std::unique_ptr<CSectorHistory> Copy() const;

  const std::vector<SectorRecord>& sectorRecords() const { return sectorRecords_; }
  // Every sector number the model holds, ascending.
  std::vector<std::uint32_t> SectorNumbers() const;

 private:
  using Sectors = std::unordered_map<std::uint32_t, std::unique_ptr<CSectorMembers>>;

  std::vector<SectorRecord> sectorRecords_;
  Sectors sectors_;
};

// The load order of membership records: <0, 0 or >0 as `a` sorts before,
// with or after `b`. By sector number (unsigned), then by stock code as
// gbk::CompareNoCase compares it (ASCII letters folded, double-byte
// characters exact); a code ends at its NUL or after its 12 bytes.
int CompareMembership(const MembershipRecord& a, const MembershipRecord& b);
// True when CompareMembership(a, b) < 0.
bool MembershipLess(const MembershipRecord& a, const MembershipRecord& b);

// The sector number that GetConstituents reads from a sector's code: the
// last four characters (all of the code when shorter; a double-byte
// character counts as one) read by the rules of atoi, taken as unsigned;
// 0 for a null code.
std::uint32_t SectorNumberOfCode(const char* code);

}  // namespace qm

#endif  // QUILLMARK_HISTORY_SECTOR_HISTORY_H_
