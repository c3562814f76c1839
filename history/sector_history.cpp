// The sector history model: one CSectorMembers per sector number, each
// holding its membership records sorted by stock code, and the queries that
// list a sector's members on a date.
//
// A load sorts all membership records once (sector number, then code
// without regard to case) and hands each run of one sector number to its
// sector whole, so that no record needs a search. The sort works on
// compact integer keys rather than on the records and their codes. Sector 0 is never
// created: a code whose last four characters hold no number reads as 0 and
// finds nothing.
#include "history/sector_history.h"

#include <algorithm>
#include <utility>
#include <cstring>
#include <string_view>

#include "interface/market_data.h"
#include "platform/gbk.h"
#include "platform/number_parse.h"

namespace qm {
namespace {

constexpr std::size_t kSectorBuckets = 301;

// The stock code of a record: its text up to the NUL, or all 12 bytes when
// they hold none; never a byte past the field.
std::string_view CodeOf(const MembershipRecord& record) {
  const void* nul = std::memchr(record.stockCode, '\0', sizeof record.stockCode);
  const std::size_t length = nul == nullptr
                                 ? sizeof record.stockCode
                                 : static_cast<std::size_t>(static_cast<const char*>(nul) -
                                                            record.stockCode);
  return std::string_view(record.stockCode, length);
}

// A record's place in the load order as two integers and its index in the
// file. The code is folded as CompareNoCase compares it (ASCII letters to
// lower case, the two bytes of a double-byte character as they are) and
// padded with NULs to 12 bytes; a code holds no NUL, so comparing the
// padded bytes puts a code before every longer code it begins, and the
// order of the keys is exactly that of CompareMembership.
struct SortKey {
  std::uint64_t high;  // sector number, then folded code bytes 0-3
  std::uint64_t low;   // folded code bytes 4-11
  std::uint32_t index;
};

SortKey KeyOf(const MembershipRecord& record, std::uint32_t index) {
  const std::string_view code = CodeOf(record);
  unsigned char folded[12] = {};
  for (std::size_t i = 0; i < code.size(); ++i) {
    const auto byte = static_cast<unsigned char>(code[i]);
    if (gbk::IsLeadByte(byte) && i + 1 < code.size()) {
      folded[i] = byte;
      folded[i + 1] = static_cast<unsigned char>(code[i + 1]);
      ++i;
    } else {
      folded[i] = byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
    }
  }
  SortKey key{std::uint64_t{record.sectorNumber} << 32, 0, index};
  for (int i = 0; i < 4; ++i) key.high |= std::uint64_t{folded[i]} << (8 * (3 - i));
  for (int i = 0; i < 8; ++i) key.low |= std::uint64_t{folded[4 + i]} << (8 * (7 - i));
  return key;
}

}  // namespace

int CompareMembership(const MembershipRecord& a, const MembershipRecord& b) {
  if (a.sectorNumber != b.sectorNumber) return a.sectorNumber < b.sectorNumber ? -1 : 1;
  return gbk::CompareNoCase(CodeOf(a), CodeOf(b));
}

bool MembershipLess(const MembershipRecord& a, const MembershipRecord& b) {
  return CompareMembership(a, b) < 0;
}

std::uint32_t SectorNumberOfCode(const char* code) {
  if (code == nullptr) return 0;
  const std::string_view text(code);
  // Start of the last four characters; a double-byte character counts as one.
  std::size_t starts[4] = {0, 0, 0, 0};
  std::size_t seen = 0;
  for (std::size_t pos = 0; pos < text.size(); ++seen) {
    starts[seen % 4] = pos;
    pos += gbk::IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
  }
  const std::size_t first = seen < 4 ? 0 : starts[seen % 4];
  return static_cast<std::uint32_t>(ParseAtoi(text.substr(first)));
}

// --- CSectorMembers ---

CSectorMembers::CSectorMembers(std::uint32_t sectorNumber) : sectorNumber_(sectorNumber) {}

void CSectorMembers::AddMember(const MembershipRecord& record) { members_.push_back(record); }

void CSectorMembers::TakeMembers(std::vector<MembershipRecord>& list) noexcept {
  members_.swap(list);
}

void CSectorMembers::RemoveAllMembers() { std::vector<MembershipRecord>().swap(members_); }

void CSectorMembers::GetMembersOnDate(std::uint32_t date, std::vector<std::string>& codes) const {
  codes.clear();
  for (const MembershipRecord& record : members_) {
    if (record.firstDate <= date && record.lastDate >= date) codes.emplace_back(CodeOf(record));
  }
}

// --- CSectorHistory ---

CSectorHistory::CSectorHistory() { sectors_.rehash(kSectorBuckets); }

CSectorHistory::~CSectorHistory() { ClearHistory(); }

void CSectorHistory::GetConstituents(SecurityRef* security, std::uint32_t date,
                                     std::vector<std::string>& codes) const {
  codes.clear();
  if (security == nullptr) return;
  const CSectorMembers* sector = FindSector(SectorNumberOfCode(security->GetCode()));
  if (sector == nullptr) return;
  sector->GetMembersOnDate(date, codes);
}

CSectorMembers* CSectorHistory::GetSector(std::uint32_t number, int create) {
  const auto found = sectors_.find(number);
  if (found != sectors_.end()) return found->second.get();
  if (create == 0) return nullptr;
  auto& slot = sectors_[number];
  slot = std::make_unique<CSectorMembers>(number);
  return slot.get();
}

const CSectorMembers* CSectorHistory::FindSector(std::uint32_t number) const {
  const auto found = sectors_.find(number);
  return found == sectors_.end() ? nullptr : found->second.get();
}

void CSectorHistory::ClearHistory() {
  std::vector<SectorRecord>().swap(sectorRecords_);
  sectors_.clear();
  sectors_.rehash(kSectorBuckets);
}

std::vector<std::uint32_t> CSectorHistory::SectorNumbers() const {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(sectors_.size());
  for (const auto& entry : sectors_) numbers.push_back(entry.first);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::unique_ptr<CSectorHistory> CSectorHistory::Copy() const {
  auto copy = std::make_unique<CSectorHistory>();
  copy->sectorRecords_ = sectorRecords_;
  copy->sectors_.reserve(sectors_.size());
  for (const auto& entry : sectors_) {
    auto sector = std::make_unique<CSectorMembers>(entry.first);
    std::vector<MembershipRecord> list = entry.second->members();
    sector->TakeMembers(list);
    copy->sectors_.emplace(entry.first, std::move(sector));
  }
  return copy;
}

void CSectorHistory::StoreLoadedRecords(std::vector<SectorRecord>& sectors,
                                        std::vector<MembershipRecord>& members) {
  // Sort keys instead of records: the order of CompareMembership, records
  // that compare equal in file order.
  std::vector<SortKey> keys(members.size());
  for (std::size_t i = 0; i < members.size(); ++i)
    keys[i] = KeyOf(members[i], static_cast<std::uint32_t>(i));
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.index < b.index;
  });

  // Each run of one sector number becomes that sector's new list. Sector 0
  // sorts first and is skipped: no load creates it. Everything that
  // allocates happens here, before the model changes, so that running out
  // of memory leaves the model as it was.
  std::vector<std::pair<CSectorMembers*, std::vector<MembershipRecord>>> replaced;
  Sectors added;
  std::size_t begin = 0;
  while (begin < keys.size()) {
    const std::uint32_t number = members[keys[begin].index].sectorNumber;
    std::size_t end = begin + 1;
    while (end < keys.size() && members[keys[end].index].sectorNumber == number) ++end;
    if (number != 0) {
      std::vector<MembershipRecord> list;
      list.reserve(end - begin);
      for (std::size_t k = begin; k < end; ++k) list.push_back(members[keys[k].index]);
      if (CSectorMembers* existing = GetSector(number, 0)) {
        replaced.emplace_back(existing, std::move(list));
      } else {
        auto sector = std::make_unique<CSectorMembers>(number);
        sector->TakeMembers(list);
        added.emplace(number, std::move(sector));
      }
    }
    begin = end;
  }
  sectors_.reserve(sectors_.size() + added.size());

  // The commit: swaps and splices, none of which allocates.
  sectorRecords_.swap(sectors);
  for (auto& [sector, list] : replaced) sector->TakeMembers(list);
  sectors_.merge(added);
}

}  // namespace qm
