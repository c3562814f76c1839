// The sector history model: how a load hands the sorted records to the
// sectors, and what GetConstituents answers for a sector code and a date.
#include "history/sector_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "testing/history_test_files.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::FakeSecurity;
using testing::HistoryFileBytes;
using testing::MemberRow;
using testing::ModelText;
using testing::TempDir;
using Codes = std::vector<std::string>;

// A model loaded from a file holding `rows` (and no sector records).
class Loaded {
 public:
  // ASSERT macros cannot be used in a constructor, so the result of the load is kept and a test
  // that depends on it checks loaded().
  explicit Loaded(const std::vector<MemberRow>& rows) {
    dir_.WriteFile("HisBoard.dat", HistoryFileBytes({}, rows));
    loaded_ = model.LoadHistory(dir_.Path("HisBoard.dat"));
  }
  // Loads another file into the same model.
  bool Reload(const std::vector<MemberRow>& rows) {
    dir_.WriteFile("next.dat", HistoryFileBytes({}, rows));
    return model.LoadHistory(dir_.Path("next.dat"));
  }
  // The codes GetConstituents gives for the sector security `code` on `date`.
  Codes Query(const std::string& code, std::uint32_t date) const {
    FakeSecurity security(code);
    // The leftover entry makes a query that appends without emptying the array fail the
    // comparison, even where no codes are expected.
    Codes codes{"stale"};
    model.GetConstituents(&security, date, codes);
    return codes;
  }
  bool loaded() const { return loaded_; }

  CSectorHistory model;

 private:
  TempDir dir_;
  bool loaded_ = false;
};

TEST(SectorHistory, EachSectorHoldsItsRecordsInCodeOrderWhateverTheFileOrder) {
  const MemberRow a{1, "600000", 20100104, 20121231};
  const MemberRow b{1, "000001", 20090105, 20121231};
  for (const auto& rows : {std::vector<MemberRow>{a, b}, std::vector<MemberRow>{b, a}}) {
    Loaded h(rows);
    ASSERT_TRUE(h.loaded());
    // The first line of the text lists the sector records, none here; each further line gives a
    // sector number and its members as sector/code/start-end.
    EXPECT_EQ(ModelText(h.model),
              "records:\n1: 1/000001/20090105-20121231 1/600000/20100104-20121231");
    EXPECT_EQ(h.Query("880001", 20110101), (Codes{"000001", "600000"}));
  }
}

TEST(SectorHistory, SortsBySectorNumberThenCodeIgnoringCase) {
  // Plain byte order would give B1, SH600000, Sh600001, a1, sh600002, since capitals come before
  // small letters. Compared without case, a1 leads and the other codes follow by letter and digit,
  // while each keeps the spelling it had in the file.
  Loaded h({{5, "sh600002", 1, 9}, {3, "x", 1, 9}, {5, "B1", 1, 9},
            {5, "SH600000", 1, 9}, {5, "a1", 1, 9}, {5, "Sh600001", 1, 9}});
  EXPECT_EQ(ModelText(h.model),
            "records:\n3: 3/x/1-9\n"
            "5: 5/a1/1-9 5/B1/1-9 5/SH600000/1-9 5/Sh600001/1-9 5/sh600002/1-9");
}

TEST(SectorHistory, LoadOrderIsCompareMembershipForAnyCodes) {
  // Letters next to the punctuation between the cases, double-byte
  // characters whose second byte is a letter, a lead byte with no second
  // byte, bytes above 0x7F that start no character, codes of 12 bytes.
  const char* codes[] = {"a",      "A",      "B",    "_",   "`",  "[",   "Z",     "z",
                         "\x81\x41", "\x81\x61", "\x81", "\x81\x41x", "0", "00", "0A", "0a",
                         "ab",     "aB",     "Ab",   "\x80", "\xFF", "\x7F", "12\x81", "\xFE\xFE",
                         "ABCDEFGHIJKL", "ABCDEFGHIJK", "abcdefghijkl", "ABCDEFGHIJ\xB0\xA1"};
  std::vector<MemberRow> rows;
  for (std::uint32_t sector : {2u, 1u, 0x80000000u}) {
    for (const char* code : codes) rows.push_back({sector, code, 1, 9});
  }
  for (bool reversed : {false, true}) {
    std::vector<MemberRow> fileRows = rows;
    if (reversed) std::reverse(fileRows.begin(), fileRows.end());
    Loaded h(fileRows);
    for (std::uint32_t sector : {1u, 2u, 0x80000000u}) {
      const auto& members = h.model.FindSector(sector)->members();
      // Checked first because an empty or shortened list would also pass as sorted.
      ASSERT_EQ(members.size(), std::size(codes));
      // Codes such as a and A compare equal, so their order among themselves is left open.
      // is_sorted accepts such ties, as it asks just that no record be less than the one before
      // it.
      EXPECT_TRUE(std::is_sorted(members.begin(), members.end(), MembershipLess)) << sector;
    }
  }
}

TEST(SectorHistory, CompareMembershipTakesSectorNumbersUnsignedThenCodesIgnoringCase) {
  // Read as signed, 0x80000000 would be negative and come before 1. The codes run the other way, 1
  // before 9, so a comparison that looked at codes first would fail as well.
  const MembershipRecord high{0x80000000u, "1", 0, 0};
  const MembershipRecord low{1, "9", 0, 0};
  EXPECT_LT(CompareMembership(low, high), 0);
  EXPECT_GT(CompareMembership(high, low), 0);
  EXPECT_TRUE(MembershipLess(low, high));
  EXPECT_FALSE(MembershipLess(high, low));
  const MembershipRecord lower{1, "a", 7, 8};
  const MembershipRecord upper{1, "A", 1, 2};
  EXPECT_EQ(CompareMembership(lower, upper), 0);  // dates play no part
  EXPECT_FALSE(MembershipLess(upper, lower));
  const MembershipRecord b{1, "b", 0, 0};
  EXPECT_LT(CompareMembership(upper, b), 0);
  EXPECT_GT(CompareMembership(b, upper), 0);
}

TEST(SectorHistory, SectorZeroIsNeverCreated) {
  // Sector numbers of 2^31 and more sort after the small ones and still get
  // their sectors; records of sector 0 reach none.
  Loaded h({{0x80000000u, "600000", 1, 9}, {0, "000001", 1, 9}, {1, "000002", 1, 9},
            {0, "000003", 1, 9}, {0xFFFFFFFFu, "000004", 1, 9}});
  EXPECT_EQ(h.model.SectorNumbers(), (std::vector<std::uint32_t>{1, 0x80000000u, 0xFFFFFFFFu}));
  // A second argument of 0 looks the sector up without creating it, so the null result shows that
  // the load made no sector 0.
  EXPECT_EQ(h.model.GetSector(0, 0), nullptr);
  EXPECT_EQ(h.Query("BKABCD", 5), Codes{});
  // "-001" reads as -1, which is sector 4294967295.
  EXPECT_EQ(h.Query("BK-001", 5), Codes{"000004"});
}

TEST(SectorHistory, SectorNumberFromTheLastFourCharacters) {
  // Digits are read from the front of the last four characters, after optional spaces and a sign,
  // up to the first character that is no digit: 12345678 gives 5678, BK12AB reads 12AB and gives
  // 12, and X-001 gives -1, which wraps to 0xFFFFFFFF. Counting bytes instead of characters would
  // cut off the leading 1 of 1板23 and give 0.
  const struct {
    const char* code;
    std::uint32_t number;
  } cases[] = {
      {"880471", 471},  {"0471", 471}, {"471", 471},       {"1", 1},
      {"BK12AB", 12},   {"ABCD", 0},   {"", 0},            {"BK  12", 12},
      {"SH+012", 12},   {"X-001", 0xFFFFFFFFu},            {"99990000", 0},
      {"12345678", 5678}, {"板块0471", 471},
      // The last four characters of "1板23" are all of it; a double-byte
      // character counts once and is never split.
      {"1板23", 1},      {"板块12", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SectorNumberOfCode(c.code), c.number) << c.code;
  }
  EXPECT_EQ(SectorNumberOfCode(nullptr), 0u);
}

TEST(SectorHistory, BothEndsOfAnIntervalBelongToIt) {
  Loaded h({{471, "600000", 20100104, 20121231}});
  const struct {
    std::uint32_t date;
    Codes codes;
  } cases[] = {
      {20100103, {}}, {20100104, {"600000"}}, {20110615, {"600000"}},
      {20121231, {"600000"}}, {20130101, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(h.Query("880471", c.date), c.codes) << c.date;
}

TEST(SectorHistory, DatesCompareUnsigned) {
  // As a signed number 0xFFFFFFFF is -1, which would end the first interval before it starts and
  // hide 600000 on both dates. The second interval starts at 0x90000000, far above 20100101, so
  // 600001 is missing from the second answer.
  Loaded h({{2, "600000", 20000101, 0xFFFFFFFFu}, {2, "600001", 0x90000000u, 0xF0000000u}});
  EXPECT_EQ(h.Query("0002", 0x90000001u), (Codes{"600000", "600001"}));
  EXPECT_EQ(h.Query("0002", 20100101), Codes{"600000"});
}

TEST(SectorHistory, OverlappingIntervalsListAStockOncePerInterval) {
  Loaded h({{9, "600000", 20100601, 20111231}, {9, "000001", 20100101, 20991231},
            {9, "600000", 20100101, 20101231}});
  // 20100701 lies in both intervals of 600000, 20110701 in the one that ends in 2011, and 20120101
  // in neither. Codes are not made unique, so a caller that sums over them counts the stock twice.
  EXPECT_EQ(h.Query("0009", 20100701), (Codes{"000001", "600000", "600000"}));
  EXPECT_EQ(h.Query("0009", 20110701), (Codes{"000001", "600000"}));
  EXPECT_EQ(h.Query("0009", 20120101), Codes{"000001"});
}

TEST(SectorHistory, IdenticalRecordsAreBothKept) {
  Loaded h({{9, "600000", 20100101, 20101231}, {9, "600000", 20100101, 20101231}});
  ASSERT_NE(h.model.FindSector(9), nullptr);
  EXPECT_EQ(h.model.FindSector(9)->members().size(), 2u);
  EXPECT_EQ(h.Query("0009", 20100505), (Codes{"600000", "600000"}));
}

TEST(SectorHistory, TwelveByteCodesEndAtTheirField) {
  // No NUL within the 12 bytes: the code is those 12 bytes, and the dates
  // that follow in the record are not part of it.
  Loaded h({{4, "ABCDEFGHIJKL", 0x41414141u, 0xFFFFFFFFu}, {4, "ABCDEFGHIJK", 1, 0xFFFFFFFFu},
            {4, "ABCDEFGHIJKK", 0x41414141u, 0xFFFFFFFFu}});
  // The start date 0x41414141 is four bytes of the letter A, so a read that ran past the code
  // field would return ABCDEFGHIJKLAAAA. The 11-byte code comes first because it is a prefix of
  // the next one.
  EXPECT_EQ(h.Query("0004", 0x50000000u), (Codes{"ABCDEFGHIJK", "ABCDEFGHIJKK", "ABCDEFGHIJKL"}));
}

TEST(SectorHistory, EveryQueryEmptiesTheCallersArrayFirst) {
  Loaded h({{471, "600000", 20100104, 20121231}});
  const Codes stale{"1", "2", "3", "4", "5"};
  // Three ways to find nothing: sector 999, which is not loaded; a code that reads as 0; and
  // sector 471 on a date before its interval.
  const char* codes[] = {"880999", "ABCD", "880471"};
  for (const char* code : codes) {
    FakeSecurity security(code);
    Codes out = stale;
    h.model.GetConstituents(&security, 20090101, out);  // outside every interval
    EXPECT_TRUE(out.empty()) << code;
  }
  Codes out = stale;
  h.model.GetConstituents(nullptr, 20110101, out);
  EXPECT_TRUE(out.empty());
  out = stale;
  h.model.FindSector(471)->GetMembersOnDate(20110101, out);
  EXPECT_EQ(out, Codes{"600000"});
}

TEST(SectorHistory, EveryQueryFindsNothingAfterAFailedFirstLoad) {
  CSectorHistory model;
  EXPECT_FALSE(model.LoadHistory("/nonexistent/HisBoard.dat"));
  FakeSecurity security("880471");
  Codes codes{"stale"};
  model.GetConstituents(&security, 20110101, codes);
  EXPECT_TRUE(codes.empty());
  EXPECT_TRUE(model.SectorNumbers().empty());
}

TEST(SectorHistory, ALaterLoadReplacesTheSectorsItHoldsAndKeepsTheOthers) {
  Loaded h({{1, "600000", 1, 9}, {7, "300750", 1, 9}});
  // Replacement is by whole sector: 600000 disappears from sector 1 because the new list takes the
  // place of the old one, while sector 7, absent from the new file, stays.
  ASSERT_TRUE(h.Reload({{9, "000002", 1, 9}, {1, "000001", 1, 9}}));
  EXPECT_EQ(ModelText(h.model), "records:\n1: 1/000001/1-9\n7: 7/300750/1-9\n9: 9/000002/1-9");
}

TEST(SectorHistory, GetSectorCreatesOnlyWhenAsked) {
  CSectorHistory model;
  EXPECT_EQ(model.GetSector(5, 0), nullptr);
  EXPECT_TRUE(model.SectorNumbers().empty());
  // A non-zero second argument creates the sector when it is missing. For an existing sector it
  // returns the same object, so a pointer taken earlier still refers to the current one.
  CSectorMembers* created = model.GetSector(5, 1);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->sectorNumber(), 5u);
  EXPECT_TRUE(created->members().empty());
  EXPECT_EQ(model.GetSector(5, 0), created);
  EXPECT_EQ(model.GetSector(5, 7), created);
  EXPECT_EQ(model.FindSector(5), created);
}

TEST(SectorHistory, MembersAddAndRemove) {
  CSectorMembers sector(3);
  const MembershipRecord first{3, "600000", 20100101, 20101231};
  const MembershipRecord second{3, "000001", 20100101, 20101231};
  // AddMember appends without sorting, so the code order seen after a load is the work of the load
  // and not of this call.
  sector.AddMember(first);
  sector.AddMember(second);
  Codes codes;
  sector.GetMembersOnDate(20100505, codes);
  EXPECT_EQ(codes, (Codes{"600000", "000001"}));  // stored order, as added
  sector.RemoveAllMembers();
  EXPECT_TRUE(sector.members().empty());
  sector.GetMembersOnDate(20100505, codes);
  EXPECT_TRUE(codes.empty());
}

TEST(SectorHistory, ClearHistoryEmptiesTheModel) {
  TempDir dir;
  dir.WriteFile("HisBoard.dat", HistoryFileBytes({1, 2}, {{1, "600000", 1, 9}}));
  CSectorHistory model;
  ASSERT_TRUE(model.LoadHistory(dir.Path("HisBoard.dat")));
  model.ClearHistory();
  EXPECT_EQ(ModelText(model), "records:");
  EXPECT_EQ(model.GetSector(1, 0), nullptr);
  // The model loads again after being cleared.
  ASSERT_TRUE(model.LoadHistory(dir.Path("HisBoard.dat")));
  // Sector 2 has a sector record but no members, so it appears in the first line and gets no line
  // of its own.
  EXPECT_EQ(ModelText(model), "records: 1 2\n1: 1/600000/1-9");
}

}  // namespace
}  // namespace qm
