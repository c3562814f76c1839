#include "plugin/avg_price_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/file.h"
#include "plugin/sector_plugin.h"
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
    testing::ResetModule();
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

TEST_F(AvgPriceParamsTest, AFailedWriteKeepsTheOldFile) {
  // A folder where the new file would be written first makes the write fail
  // before the old file is touched.
  const std::string old = FileBytes(20200101, kBitsQuarter, kBitsQuarter);
  dir.WriteFile(kFile, old);
  dir.MakeDir(std::string(kFile) + ".tmp");
  CSectorPlugin* plugin = Start();
  plugin->SetParams(0, 20240102, 0.5f, 1.5f);
  Stop(plugin);
  bool exists = false;
  EXPECT_EQ(FileOnDisk(&exists), old);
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
  EXPECT_FALSE(dir.Exists(std::string(kFile) + ".tmp"));
}

}  // namespace
}  // namespace qm
