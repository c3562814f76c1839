// ReadHistoryFile and LoadHistory against real files in a temporary folder:
// every way a file can fail to load, the counts the header may hold, and
// what a load leaves in the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "testing/heap_probe.h"
#include "testing/history_test_files.h"
#include "history/sector_history.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

using testing::AllocationProbe;
using testing::HeaderBytes;
using testing::HistoryFileBytes;
using testing::MemberRowBytes;
using testing::SectorRecordBytes;
using testing::MemberRow;
using testing::ModelText;
using testing::SectorBytes;
using testing::TempDir;

// Rows A and B share sector 1 and are listed with the higher code first, so a file that holds them
// in this order shows whether the model sorted them: 000001 must come out before 600000. Row C
// gives a second sector, 7.
const MemberRow kRowA{1, "600000", 20100104, 20121231};
const MemberRow kRowB{1, "000001", 20090105, 20121231};
const MemberRow kRowC{7, "300750", 20180611, 20991231};

// Arrays holding something, to show that the reader empties them.
void Prefill(std::vector<SectorRecord>& sectors, std::vector<MembershipRecord>& members) {
  sectors.assign(2, SectorRecord{});
  members.assign(3, MembershipRecord{});
}

TEST(HistoryFile, BadFilesFailWithEmptyArraysAndNoOversizedArray) {
  for (const testing::BadHistoryFile& bad : testing::BadHistoryFiles()) {
    SCOPED_TRACE(bad.name);
    TempDir dir;
    dir.WriteFile("HisBoard.dat", bad.bytes);
    std::vector<SectorRecord> sectors;
    std::vector<MembershipRecord> members;
    // Without old contents in the arrays, the emptiness checks below would also pass for a reader
    // that returned early and never touched its outputs.
    Prefill(sectors, members);
    // The largest array the reader may size is one the file could fill.
    AllocationProbe probe(1 << 20);
    EXPECT_EQ(CSectorHistory::ReadHistoryFile(dir.Path("HisBoard.dat"), sectors, members), 0);
    // The check names the failure that stopped the read.
    EXPECT_EQ(CSectorHistory::CheckHistoryFile(dir.Path("HisBoard.dat")).result, bad.result);
    // The bound follows the file's real size, not its header's counts, so a tiny file with a huge
    // count must fail before an array is sized from that count. The 512 bytes leave room for small
    // allocations that do not grow with the records.
    EXPECT_LE(probe.largest(), bad.bytes.size() + 512);
    EXPECT_EQ(probe.refused(), 0);
    // Both arrays must be empty on failure, even when the sector records were complete and only
    // the membership records ran short.
    EXPECT_TRUE(sectors.empty());
    EXPECT_TRUE(members.empty());
  }
}

TEST(HistoryFile, CheckGivesTheCountsOfAFileThatLoads) {
  TempDir dir;
  dir.WriteFile("good.dat", HistoryFileBytes({5, 6}, {kRowA, kRowB, kRowC}));
  const HistoryFileCheck check = CSectorHistory::CheckHistoryFile(dir.Path("good.dat"));
  EXPECT_EQ(check.result, HistoryReadResult::kRead);
  // Two sector seeds and three rows went into the file. The counts are those of its records, not
  // of distinct sectors, although the rows name only sectors 1 and 7.
  EXPECT_EQ(check.sectorCount, 2);
  EXPECT_EQ(check.memberCount, 3);
}

TEST(HistoryFile, BadFilesLeaveALoadedModelUnchanged) {
  TempDir dir;
  dir.WriteFile("good.dat", HistoryFileBytes({5, 6}, {kRowA, kRowB, kRowC}));
  CSectorHistory model;
  ASSERT_TRUE(model.LoadHistory(dir.Path("good.dat")));
  const std::string before = ModelText(model);
  // The text is pinned here because the loop only compares against it. If the good load had stored
  // nothing, every later comparison would hold trivially.
  ASSERT_EQ(before,
            "records: 5 6\n"
            "1: 1/000001/20090105-20121231 1/600000/20100104-20121231\n"
            "7: 7/300750/20180611-20991231");
  for (const testing::BadHistoryFile& bad : testing::BadHistoryFiles()) {
    SCOPED_TRACE(bad.name);
    dir.WriteFile("bad.dat", bad.bytes);
    EXPECT_FALSE(model.LoadHistory(dir.Path("bad.dat")));
    EXPECT_EQ(ModelText(model), before);
  }
}

TEST(HistoryFile, MissingFilesAndFoldersFail) {
  TempDir dir;
  dir.MakeDir("folder");
  std::vector<SectorRecord> sectors;
  std::vector<MembershipRecord> members;
  for (const std::string& path : {dir.Path("missing.dat"), dir.Path("folder"), std::string()}) {
    SCOPED_TRACE(path);
    // Refilled for each path, since the read before it has emptied both arrays.
    Prefill(sectors, members);
    EXPECT_EQ(CSectorHistory::ReadHistoryFile(path, sectors, members), 0);
    EXPECT_EQ(CSectorHistory::CheckHistoryFile(path).result, HistoryReadResult::kCannotOpen);
    EXPECT_TRUE(sectors.empty());
    EXPECT_TRUE(members.empty());
  }
  CSectorHistory model;
  EXPECT_FALSE(model.LoadHistory(dir.Path("missing.dat")));
  // A failed first load leaves the model as constructed: no sector records and no sector objects.
  EXPECT_EQ(ModelText(model), "records:");
}

TEST(HistoryFile, RunningOutOfMemoryAnywhereInALoadLeavesTheModelUnchanged) {
  TempDir dir;
  dir.WriteFile("first.dat", HistoryFileBytes({5}, {kRowA, kRowC}));
  // Against first.dat this load takes both branches of StoreLoadedRecords: sector 1 exists and
  // gets a new list, while sector 3 has to be created. Sector 7 does not occur here and must keep
  // its list.
  dir.WriteFile("second.dat", HistoryFileBytes({8, 9}, {kRowB, {1, "600036", 20020408, 20991231},
                                                        {3, "000333", 20130918, 20991231}}));
  const std::string path = dir.Path("second.dat");
  CSectorHistory model;
  ASSERT_TRUE(model.LoadHistory(dir.Path("first.dat")));
  const std::string before = ModelText(model);
  // Let k allocations succeed and refuse the rest, for k = 0, 1, 2, ...,
  // until the load goes through: every refusal before that fails the load
  // and leaves the model as it was.
  bool loaded = false;
  int granted = 0;
  for (; !loaded && granted < 200; ++granted) {
    // LoadHistory takes its path by value. Copying it before the probe starts and moving it in
    // keeps that copy from being the refused allocation, which would throw in the test instead of
    // inside the load.
    std::string argument = path;
    {
      // The inner braces end the probe before ModelText runs, because building that text allocates
      // too.
      AllocationProbe probe(0, granted);
      loaded = model.LoadHistory(std::move(argument));
    }
    if (!loaded) {
      ASSERT_EQ(ModelText(model), before) << granted;
    }
  }
  // The cap of 200 only stops the loop if no load ever succeeds, and this check turns that case
  // into a failure.
  ASSERT_TRUE(loaded);
  // The loop's increment also runs after the successful pass, so granted is one more than that
  // pass allowed. A value of 5 means the loads with 0, 1, 2 and 3 allocations failed and the one
  // with 4 succeeded.
  EXPECT_GE(granted, 5);  // the reader's and the hand-over's allocations were each refused
  EXPECT_EQ(ModelText(model),
            "records: 8 9\n"
            "1: 1/000001/20090105-20121231 1/600036/20020408-20991231\n"
            "3: 3/000333/20130918-20991231\n"
            "7: 7/300750/20180611-20991231");
}

TEST(HistoryFile, ReadsRecordsByteForByteInFileOrder) {
  TempDir dir;
  // Extreme values in each field: a sector number with its top bit set, a code that fills all 12
  // bytes and so has no NUL, and dates that are no calendar days. The reader must pass them
  // through without checking or converting them.
  const MemberRow twelve{0x80000001u, "ABCDEFGHIJKL", 1, 0xFFFFFFFFu};
  dir.WriteFile("HisBoard.dat", HistoryFileBytes({3, 200, 77}, {kRowA, twelve, kRowB}));
  std::vector<SectorRecord> sectors;
  std::vector<MembershipRecord> members;
  ASSERT_EQ(CSectorHistory::ReadHistoryFile(dir.Path("HisBoard.dat"), sectors, members), 1);
  ASSERT_EQ(sectors.size(), 3u);
  const unsigned seeds[] = {3, 200, 77};
  for (int i = 0; i < 3; ++i) {
    const std::string expected = SectorBytes(seeds[i]);
    // The length is given because a record is opaque and may contain zero bytes, which would end a
    // plain C string early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sectors[i].bytes), 68), expected) << i;
  }
  ASSERT_EQ(members.size(), 3u);  // not sorted: that is the model's business
  EXPECT_EQ(members[0].sectorNumber, 1u);
  EXPECT_EQ(std::string(members[0].stockCode), "600000");
  EXPECT_EQ(members[0].firstDate, 20100104u);
  EXPECT_EQ(members[0].lastDate, 20121231u);
  EXPECT_EQ(members[1].sectorNumber, 0x80000001u);
  // With no NUL in the field, the length of 12 is required here. Reading it as a C string, as done
  // for the six-character codes, would run on into firstDate.
  EXPECT_EQ(std::string(members[1].stockCode, 12), "ABCDEFGHIJKL");
  EXPECT_EQ(members[1].firstDate, 1u);
  EXPECT_EQ(members[1].lastDate, 0xFFFFFFFFu);
  EXPECT_EQ(std::string(members[2].stockCode), "000001");
}

struct GoodFile {
  const char* name;
  std::string bytes;
  std::size_t sectors;
  std::size_t members;
};

TEST(HistoryFile, CountsAndLengthsThatLoad) {
  // Counts of zero or less mean no records and take no room, so with -3 sectors the members still
  // start at offset 28. Bytes past the last counted record are ignored: with counts 1 and 1 the
  // read needs 28 + 68 + 24 = 120 bytes, and the extra row and "junk" after them change nothing. A
  // file that ends inside the header loads as well, as long as the magic is there and no records
  // are counted.
  const GoodFile cases[] = {
      {"exactly the magic", "6230", 0, 0},
      {"short header with zero counts", HeaderBytes(0, 0).substr(0, 20), 0, 0},
      {"header only", HeaderBytes(0, 0), 0, 0},
      {"negative counts", HeaderBytes(-1, std::numeric_limits<std::int32_t>::min()), 0, 0},
      {"no sectors, members at offset 28", HeaderBytes(0, 2) + MemberRowBytes({kRowA, kRowB}), 0, 2},
      {"negative sector count, members at offset 28", HeaderBytes(-3, 2) + MemberRowBytes({kRowA, kRowB}),
       0, 2},
      {"sectors only", HeaderBytes(3, 0) + SectorRecordBytes(3), 3, 0},
      {"sectors, negative member count", HeaderBytes(2, -7) + SectorRecordBytes(2) + MemberRowBytes({kRowA}), 2, 0},
      {"bytes after the last record", HeaderBytes(1, 1) + SectorRecordBytes(1) + MemberRowBytes({kRowA, kRowB}) + "junk",
       1, 1},
  };
  for (const GoodFile& good : cases) {
    SCOPED_TRACE(good.name);
    TempDir dir;
    dir.WriteFile("HisBoard.dat", good.bytes);
    std::vector<SectorRecord> sectors;
    std::vector<MembershipRecord> members;
    // The arrays start with 2 and 3 entries, so an expected count of 0 is met only if the reader
    // clears them.
    Prefill(sectors, members);
    EXPECT_EQ(CSectorHistory::ReadHistoryFile(dir.Path("HisBoard.dat"), sectors, members), 1);
    EXPECT_EQ(sectors.size(), good.sectors);
    EXPECT_EQ(members.size(), good.members);
  }
}

TEST(HistoryFile, BytesInMemoryReadAsTheFileWould) {
  std::vector<testing::BadHistoryFile> files = testing::BadHistoryFiles();
  // The bad files alone would compare failures with failures, so two files that load are added,
  // one of them with bytes after its last record.
  files.push_back({"good", HistoryFileBytes({4, 9}, {kRowA, kRowC, kRowB}), HistoryReadResult::kRead});
  files.push_back({"members only", HeaderBytes(0, 1) + MemberRowBytes({kRowC}) + "tail",
                   HistoryReadResult::kRead});
  for (const testing::BadHistoryFile& file : files) {
    SCOPED_TRACE(file.name);
    TempDir dir;
    dir.WriteFile("HisBoard.dat", file.bytes);
    std::vector<SectorRecord> fileSectors, memorySectors;
    std::vector<MembershipRecord> fileMembers, memoryMembers;
    const int fromFile =
        CSectorHistory::ReadHistoryFile(dir.Path("HisBoard.dat"), fileSectors, fileMembers);
    const int fromMemory = CSectorHistory::ReadHistoryBytes(file.bytes.data(), file.bytes.size(),
                                                            memorySectors, memoryMembers);
    EXPECT_EQ(fromMemory, fromFile);
    // These must be assertions: the loop below indexes the memory array by the file array's size.
    ASSERT_EQ(memorySectors.size(), fileSectors.size());
    ASSERT_EQ(memoryMembers.size(), fileMembers.size());
    for (std::size_t i = 0; i < fileMembers.size(); ++i) {
      // Comparing all 24 bytes also covers what follows the NUL in a stock code. The record has no
      // padding, so no indeterminate bytes take part.
      EXPECT_TRUE(std::memcmp(&memoryMembers[i], &fileMembers[i], sizeof(MembershipRecord)) == 0);
    }
  }
}

TEST(HistoryFile, MagicOnlyFileLoadsAnEmptyModelAndKeepsOtherSectors) {
  TempDir dir;
  dir.WriteFile("good.dat", HistoryFileBytes({5}, {kRowA}));
  dir.WriteFile("magic.dat", "6230");
  dir.WriteFile("sectors.dat", HeaderBytes(3, 0) + SectorRecordBytes(3));
  CSectorHistory fresh;
  EXPECT_TRUE(fresh.LoadHistory(dir.Path("magic.dat")));
  EXPECT_EQ(ModelText(fresh), "records:");
  EXPECT_TRUE(fresh.LoadHistory(dir.Path("sectors.dat")));
  EXPECT_EQ(ModelText(fresh), "records: 10 20 30");

  // No membership records: the sector records are replaced and every
  // member list stays.
  CSectorHistory loaded;
  ASSERT_TRUE(loaded.LoadHistory(dir.Path("good.dat")));
  EXPECT_TRUE(loaded.LoadHistory(dir.Path("sectors.dat")));
  EXPECT_EQ(ModelText(loaded), "records: 10 20 30\n1: 1/600000/20100104-20121231");
  // Four bytes are a complete file with no records, so the sector records are replaced by none,
  // while sector 1 keeps the list from good.dat.
  EXPECT_TRUE(loaded.LoadHistory(dir.Path("magic.dat")));
  EXPECT_EQ(ModelText(loaded), "records:\n1: 1/600000/20100104-20121231");
}

TEST(HistoryFile, OpensHostFormPaths) {
  TempDir dir;
  dir.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat", HistoryFileBytes({}, {kRowC}));
  CSectorHistory model;
  // The root is joined without a separator, so it has to end in one already. The backslashes are
  // passed to LoadHistory as they are.
  EXPECT_TRUE(model.LoadHistory(dir.root() + "ANALYSE\\Data\\HisBoard\\HisBoard.dat"));
  EXPECT_EQ(ModelText(model), "records:\n7: 7/300750/20180611-20991231");
}

}  // namespace
}  // namespace qm
