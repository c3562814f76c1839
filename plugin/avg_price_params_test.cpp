#include "plugin/avg_price_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/file.h"
#include "platform/float_bits.h"
#include "entry/sector_plugin.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr char kFile[] = "ANALYSE\\Data\\HisBoard\\PJGJParams.dat";
constexpr char kFolder[] = "ANALYSE\\Data\\HisBoard";

// `value` as four little-endian bytes.
std::string Le32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The file's 12 bytes, built from the date and the coefficients' IEEE-754 bits.
std::string FileBytes(std::int32_t date, std::uint32_t priceBits, std::uint32_t changeBits) {
  return Le32(static_cast<std::uint32_t>(date)) + Le32(priceBits) + Le32(changeBits);
}

constexpr std::uint32_t kBitsHalf = 0x3F000000;       // 0.5f
constexpr std::uint32_t kBitsOneAndHalf = 0x3FC00000;  // 1.5f
constexpr std::uint32_t kBitsQuarter = 0x3E800000;     // 0.25f
constexpr std::uint32_t kBitsMinusTwo = 0xC0000000;    // -2.0f

TEST(AvgPriceParamsCodec, ThreeLittleEndianFieldsInOrder) {
  struct Case {
    AvgPriceParams params;
    std::string bytes;
  };
  const Case cases[] = {
      {{20240315, 0.5f, 1.5f}, FileBytes(20240315, kBitsHalf, kBitsOneAndHalf)},
      {{0x01020304, 1.0f, -2.0f}, std::string("\x04\x03\x02\x01\x00\x00\x80\x3F\x00\x00\x00\xC0", 12)},
      {{-1, 0.0f, 0.25f}, FileBytes(-1, 0, kBitsQuarter)},
  };
  for (const Case& c : cases) {
    const AvgPriceParamsBytes encoded = EncodeAvgPriceParams(c.params);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), c.bytes) << c.params.initialDate;
    const AvgPriceParams decoded = DecodeAvgPriceParams(encoded);
    EXPECT_EQ(decoded.initialDate, c.params.initialDate);
    EXPECT_EQ(decoded.priceMedianCoef, c.params.priceMedianCoef);
    EXPECT_EQ(decoded.changeMedianCoef, c.params.changeMedianCoef);
  }
}

// Each test runs a fresh library against a data root of its own; Start and
// Stop are the host's Initialize and Release.
class AvgPriceParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.app.dataRoot = dir.root();
  }

  CSectorPlugin* Start(int expectedResult = 1) {
    auto* main = static_cast<PluginMain*>(CreatePluginObject(1, 1));
    EXPECT_EQ(main->Initialize(&host.app), expectedResult);
    return static_cast<CSectorPlugin*>(main);
  }
  static void Stop(CSectorPlugin* plugin) { static_cast<PluginMain*>(plugin)->Release(); }

  std::string FileOnDisk(bool* exists) const { return dir.ReadFile(kFile, exists); }

  testing::TempDir dir;
  testing::FakeHost host;
};

// Sentinels that GetParams must leave alone when it answers 0.
struct Outputs {
  std::int32_t date = 11;
  float price = -7.0f;
  float change = -9.0f;
};

TEST_F(AvgPriceParamsTest, TwelveByteFileLoadsAtInitialize) {
  const std::string bytes = FileBytes(20240315, kBitsHalf, kBitsOneAndHalf);
  dir.WriteFile(kFile, bytes);
  CSectorPlugin* plugin = Start();
  Outputs out;
  EXPECT_EQ(plugin->GetParams(0, &out.date, &out.price, &out.change), 1);
  EXPECT_EQ(out.date, 20240315);
  EXPECT_EQ(out.price, 0.5f);
  EXPECT_EQ(out.change, 1.5f);
  Stop(plugin);
  bool exists = false;
  EXPECT_EQ(FileOnDisk(&exists), bytes);  // saved back unchanged
  EXPECT_TRUE(exists);
}

TEST_F(AvgPriceParamsTest, FilesOfAnyOtherLengthAreDeletedAndLeaveTheParametersInvalid) {
  const std::string record = FileBytes(20240315, kBitsHalf, kBitsOneAndHalf);
  for (std::size_t length : {0u, 11u, 13u, 24u}) {
    std::string bytes = record + record;  // 24 bytes: two records are no record
    bytes.resize(length, '\x01');
    dir.WriteFile(kFile, bytes);
    CSectorPlugin* plugin = Start();
    EXPECT_FALSE(dir.Exists(kFile)) << length;
    Outputs out;
    EXPECT_EQ(plugin->GetParams(0, &out.date, &out.price, &out.change), 0) << length;
    EXPECT_EQ(out.date, 11);
    EXPECT_EQ(out.price, -7.0f);
    EXPECT_EQ(out.change, -9.0f);
    Stop(plugin);
    EXPECT_FALSE(dir.Exists(kFile)) << length;  // nothing valid, nothing written
  }
}

TEST_F(AvgPriceParamsTest, CoefficientsThatAreNotFiniteAreNeitherAppliedNorSaved) {
  // Neither from the bar nor from a file an earlier version wrote: the
  // index cannot be computed from them and the bar could only show "inf".
  constexpr std::uint32_t kBitsInfinity = 0x7F800000, kBitsMinusInfinity = 0xFF800000, kBitsNan = 0x7FC00000;
  const struct {
    std::uint32_t price, change;
  } cases[] = {{kBitsInfinity, kBitsHalf}, {kBitsHalf, kBitsMinusInfinity}, {kBitsNan, kBitsHalf}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.price) + " " + std::to_string(c.change));
    const std::string stored = FileBytes(20240315, c.price, c.change);
    dir.WriteFile(kFile, stored);
    CSectorPlugin* plugin = Start();
    Outputs out;
    EXPECT_EQ(plugin->GetParams(0, &out.date, &out.price, &out.change), 0);
    plugin->SetParams(0, 20240102, FloatFromBits(c.price), FloatFromBits(c.change));
    EXPECT_EQ(plugin->GetParams(0, &out.date, &out.price, &out.change), 0);
    Stop(plugin);
    bool exists = false;
    EXPECT_EQ(FileOnDisk(&exists), stored) << "the file is left as it was";

    // Applied over valid values, they change nothing either.
    plugin = Start();
    plugin->SetParams(0, 20240103, 0.25f, 0.5f);
    plugin->SetParams(0, 20240104, FloatFromBits(c.price), FloatFromBits(c.change));
    EXPECT_EQ(plugin->GetParams(0, &out.date, &out.price, &out.change), 1);
    EXPECT_EQ(out.date, 20240103);
    Stop(plugin);
    EXPECT_EQ(FileOnDisk(&exists), FileBytes(20240103, kBitsQuarter, kBitsHalf));
  }
}

TEST_F(AvgPriceParamsTest, SetParamsReachesTheFileAtDestructionAndLoadsBack) {
  dir.MakeDir(kFolder);  // the folder of HisBoard.dat; saving creates no folders
  CSectorPlugin* plugin = Start();
  plugin->SetParams(7, 20231229, 0.5f, 1.5f);
  EXPECT_FALSE(dir.Exists(kFile));  // written only when the plug-in ends
  Stop(plugin);
  bool exists = false;
  EXPECT_EQ(FileOnDisk(&exists), FileBytes(20231229, kBitsHalf, kBitsOneAndHalf));
  EXPECT_FALSE(dir.Exists(std::string(kFile) + ".tmp"));

  plugin = Start();
  Outputs out;
  EXPECT_EQ(plugin->GetParams(3, &out.date, &out.price, &out.change), 1);
  EXPECT_EQ(out.date, 20231229);
  EXPECT_EQ(out.price, 0.5f);
  EXPECT_EQ(out.change, 1.5f);
  Stop(plugin);
}

TEST_F(AvgPriceParamsTest, SavingReplacesAnOlderFileWhole) {
  dir.WriteFile(kFile, FileBytes(20200101, kBitsQuarter, kBitsQuarter));
  CSectorPlugin* plugin = Start();
  plugin->SetParams(0, -5, -2.0f, 0.5f);
  Stop(plugin);
  bool exists = false;
  EXPECT_EQ(FileOnDisk(&exists), FileBytes(-5, kBitsMinusTwo, kBitsHalf));
}

TEST_F(AvgPriceParamsTest, TheContextArgumentIsIgnored) {
  CSectorPlugin* plugin = Start();
  plugin->SetParams(1, 20240102, 0.25f, 0.5f);
  plugin->SetParams(2, 20240103, 0.5f, 1.5f);  // another chart, the same set
  Outputs out;
  EXPECT_EQ(plugin->GetParams(0xFFFFFFFFu, &out.date, &out.price, &out.change), 1);
  EXPECT_EQ(out.date, 20240103);
  EXPECT_EQ(out.price, 0.5f);
  EXPECT_EQ(out.change, 1.5f);
  Stop(plugin);
}

TEST_F(AvgPriceParamsTest, ParametersNeverValidLeaveTheDiskUnchanged) {
  dir.MakeDir(kFolder);
  CSectorPlugin* plugin = Start();
  Outputs out;
  EXPECT_EQ(plugin->GetParams(0, &out.date, &out.price, &out.change), 0);
  Stop(plugin);
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(fs::path(NativePath(dir.Path(kFolder))), error));
  EXPECT_FALSE(error) << error.message();
}

TEST_F(AvgPriceParamsTest, AFailedInitializeNeitherReadsNorDeletesTheFile) {
  const std::string bytes = "13 bytes long";
  dir.WriteFile(kFile, bytes);
  host.app.failingServices = {45};
  CSectorPlugin* plugin = Start(/*expectedResult=*/0);
  bool exists = false;
  EXPECT_EQ(FileOnDisk(&exists), bytes);
  Outputs out;
  EXPECT_EQ(plugin->GetParams(0, &out.date, &out.price, &out.change), 0);
  Stop(plugin);
  EXPECT_EQ(FileOnDisk(&exists), bytes);
}

TEST_F(AvgPriceParamsTest, AnUnwritableRootLosesTheValuesAndChangesNothing) {
  // "HisBoard" is a plain file here, so nothing can be created below it,
  // whatever the user's rights.
  dir.WriteFile(kFolder, "not a folder");
  CSectorPlugin* plugin = Start();
  plugin->SetParams(0, 20240102, 0.5f, 1.5f);
  Stop(plugin);
  bool exists = false;
  EXPECT_EQ(dir.ReadFile(kFolder, &exists), "not a folder");
  std::error_code error;
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(NativePath(dir.Path("ANALYSE\\Data"))), error)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// Every item in `folder` (names relative to it, folders ending in '/',
// links as "-> target") with the bytes of each file, for checking that a
// save changed nothing but its own file.
std::string Snapshot(const fs::path& folder) {
  std::string out;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(folder);
    if (it->is_symlink(error)) {
      out += relative.generic_string() + " -> " + fs::read_symlink(it->path(), error).generic_string() + "\n";
      it.disable_recursion_pending();
    } else if (it->is_directory(error)) {
      out += relative.generic_string() + "/\n";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      out += relative.generic_string() + ": " +
             std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "\n";
    }
  }
  return out;
}

// The save of the parameter file against what may already lie at its
// temporary names or at the file itself, and against failing writes. Each
// case checks the file byte for byte afterwards, that the folder holds
// nothing else than before (no temporary file left), and that nothing
// outside the data root changed.
TEST_F(AvgPriceParamsTest, SavingNeverFollowsOrReusesWhatLiesAtItsNames) {
  const std::string old = FileBytes(20200101, kBitsQuarter, kBitsQuarter);
  const std::string saved = FileBytes(20240102, kBitsHalf, kBitsOneAndHalf);
  const std::string target = NativePath(dir.Path(kFile));
  const std::string temp0 = NativePath(TemporaryNameOf(dir.Path(kFile), 0));
  const std::string temp1 = NativePath(TemporaryNameOf(dir.Path(kFile), 1));
  struct Case {
    const char* name;
    // Plants items around the file; `outside` is a folder outside the root.
    void (*plant)(const std::string& target, const std::string& temp0, const std::string& temp1,
                  const fs::path& outside);
    std::uint64_t writeLimit;
    bool savedAfter;  // the new bytes on disk; otherwise the old ones
    bool links;       // the case needs symbolic links
  };
  const Case cases[] = {
      {"link at the former fixed temporary name",
       [](const std::string& t, const std::string&, const std::string&, const fs::path& outside) {
         fs::create_symlink(outside / "user.txt", t + ".tmp");
       },
       kNoWriteLimit, true, true},
      {"link at the first temporary name",
       [](const std::string&, const std::string& t0, const std::string&, const fs::path& outside) {
         fs::create_symlink(outside / "user.txt", t0);
       },
       kNoWriteLimit, true, true},
      {"dangling link at the first temporary name",
       [](const std::string&, const std::string& t0, const std::string&, const fs::path& outside) {
         fs::create_symlink(outside / "new.txt", t0);
       },
       kNoWriteLimit, true, true},
      {"link as the file itself is replaced, not followed",
       [](const std::string& t, const std::string&, const std::string&, const fs::path& outside) {
         fs::remove(t);
         std::ofstream(outside / "params.dat", std::ios::binary)
             << FileBytes(20200101, kBitsQuarter, kBitsQuarter);
         fs::create_symlink(outside / "params.dat", t);
       },
       kNoWriteLimit, true, true},
      {"folders at the temporary names",
       [](const std::string& t, const std::string& t0, const std::string& t1, const fs::path&) {
         fs::create_directory(t + ".tmp");
         fs::create_directory(t0);
         fs::create_directory(t1);
       },
       kNoWriteLimit, true, false},
      {"files left at the temporary names by a crash",
       [](const std::string& t, const std::string& t0, const std::string& t1, const fs::path&) {
         std::ofstream(t + ".tmp") << "stale";
         std::ofstream(t0) << "stale 0";
         std::ofstream(t1) << "stale 1";
       },
       kNoWriteLimit, true, false},
      {"the disk fills after 5 bytes", nullptr, 5, false, false},
      {"the disk is full", nullptr, 0, false, false},
      {"a folder at the file itself",
       [](const std::string& t, const std::string&, const std::string&, const fs::path&) {
         fs::remove(t);
         fs::create_directory(t);
         std::ofstream(fs::path(t) / "inside") << "kept";
       },
       kNoWriteLimit, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir outsideDir;
    const fs::path outside(NativePath(outsideDir.root()));
    std::ofstream(outside / "user.txt", std::ios::binary) << "the user's own file";
    fs::remove_all(NativePath(dir.Path("ANALYSE")));
    dir.WriteFile(kFile, old);
    if (c.plant != nullptr) {
      std::error_code error;
      try {
        c.plant(target, temp0, temp1, outside);
      } catch (const fs::filesystem_error& e) {
        if (!c.links) throw;
        std::printf("skipped: no symbolic links here (%s)\n", e.what());
        continue;
      }
    }
    const bool wasLink = fs::is_symlink(target);
    const std::string outsideBefore = Snapshot(outside);
    const std::string folderBefore = Snapshot(fs::path(target).parent_path());

    CSectorPlugin* plugin = Start();
    plugin->SetParams(0, 20240102, 0.5f, 1.5f);
    LimitWritesForTesting(c.writeLimit);
    Stop(plugin);
    LimitWritesForTesting(kNoWriteLimit);

    std::error_code error;
    if (c.savedAfter) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target, error)));
      EXPECT_EQ(FileOnDisk(nullptr), saved);
    } else if (fs::is_directory(target)) {
      EXPECT_EQ(Snapshot(target), "inside: kept\n");
    } else {
      EXPECT_EQ(FileOnDisk(nullptr), old);
    }
    // Outside the root only the linked file of the last case may have
    // changed, and it must not have.
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    // The folder holds what it held: the file (now a file where there was
    // a link) and the planted items, unchanged.
    std::string expected = folderBefore;
    const std::string before =
        wasLink ? "PJGJParams.dat -> " + (outside / "params.dat").generic_string() + "\n"
                : "PJGJParams.dat: " + old + "\n";
    if (c.savedAfter) {
      const std::size_t at = expected.find(before);
      ASSERT_NE(at, std::string::npos) << folderBefore;
      expected.replace(at, before.size(), "PJGJParams.dat: " + saved + "\n");
    }
    EXPECT_EQ(Snapshot(fs::path(target).parent_path()), expected);
  }
}

TEST_F(AvgPriceParamsTest, AReadOnlyFolderKeepsTheOldFile) {
  const std::string old = FileBytes(20200101, kBitsQuarter, kBitsQuarter);
  dir.WriteFile(kFile, old);
  const fs::path folder(NativePath(dir.Path(kFolder)));
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  struct RestoreRights {
    fs::path path;
    ~RestoreRights() {
      std::error_code error;
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    }
  } restore{folder};
  {
    // Root, and Windows folders (whose read-only flag does not stop new
    // files), may still write here; then the folder is not read-only.
    const fs::path probe = folder / "probe";
    std::ofstream(probe) << "x";
    std::error_code error;
    if (fs::exists(probe, error)) {
      fs::remove(probe, error);
      // The build runs this case once more as an unprivileged user, where
      // the folder must be read-only (QM_REQUIRE_READ_ONLY).
      if (std::getenv("QM_REQUIRE_READ_ONLY") != nullptr) FAIL() << "the folder stayed writable";
      GTEST_SKIP() << "this user can still create files in a folder without write permission";
    }
  }
  CSectorPlugin* plugin = Start();
  Outputs out;
  EXPECT_EQ(plugin->GetParams(0, &out.date, &out.price, &out.change), 1);  // reading still works
  plugin->SetParams(0, 20240102, 0.5f, 1.5f);
  Stop(plugin);
  bool exists = false;
  EXPECT_EQ(FileOnDisk(&exists), old);
  EXPECT_EQ(Snapshot(folder), "PJGJParams.dat: " + old + "\n");  // no temporary file left
}

}  // namespace
}  // namespace qm
