#include "platform/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "testing/temp_dir.h"

namespace qm {
namespace {

using qm::testing::TempDir;

TEST(InputFile, ReadsInWholeChunksAndTellsTheLength) {
  TempDir dir;
  dir.WriteFile("data.bin", std::string("0123456789", 10));
  InputFile file;
  ASSERT_TRUE(file.Open(dir.Path("data.bin")));
  EXPECT_EQ(file.Length(), 10);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file.Read(buffer, 16), 6u);  // fewer at the end
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(file.Read(buffer, 16), 0u);
}

TEST(InputFile, RefusesMissingFilesAndFolders) {
  TempDir dir;
  dir.MakeDir("folder");
  InputFile file;
  EXPECT_FALSE(file.Open(dir.Path("missing.dat")));
  EXPECT_FALSE(file.Open(dir.Path("folder")));
  EXPECT_FALSE(file.IsOpen());
  char byte;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_EQ(file.Length(), -1);
}

TEST(InputFile, OpensHostFormPaths) {
  TempDir dir;
  dir.WriteFile("ANALYSE/Data/x.dat", "abc");
  InputFile file;
  ASSERT_TRUE(file.Open(dir.Path("ANALYSE\\Data\\x.dat")));
  EXPECT_EQ(file.Length(), 3);
}

TEST(RemoveFile, DeletesOnlyWhatExists) {
  TempDir dir;
  dir.WriteFile("a.dat", "x");
  EXPECT_TRUE(RemoveFile(dir.Path("a.dat")));
  EXPECT_FALSE(dir.Exists("a.dat"));
  EXPECT_FALSE(RemoveFile(dir.Path("a.dat")));
}

TEST(ReplaceFileAtomically, WritesExactlyTheBytesAndLeavesNoTemporary) {
  TempDir dir;
  dir.WriteFile("p.dat", std::string(100, 'o'));  // a longer old file
  const std::string bytes("\x01\x00\x02\x00", 4);
  ASSERT_TRUE(ReplaceFileAtomically(dir.Path("p.dat"), bytes.data(), bytes.size()));
  EXPECT_EQ(dir.ReadFile("p.dat"), bytes);
  EXPECT_FALSE(dir.Exists("p.dat.tmp"));
}

TEST(ReplaceFileAtomically, FailsWithoutTouchingAnythingWhenTheFolderIsMissing) {
  TempDir dir;
  std::string reason;
  EXPECT_FALSE(ReplaceFileAtomically(dir.Path("no\\such\\p.dat"), "abc", 3, &reason));
  EXPECT_FALSE(dir.Exists("no"));
  // The system's reason, the same as SystemErrorText gives for its code.
#if defined(_WIN32)
  EXPECT_EQ(reason, "A folder of the path does not exist (error 3)");
#else
  EXPECT_EQ(reason, "No such file or directory");
#endif
}

// The reasons of the system: the common codes in fixed words (under
// Windows, with the number), any other code in the system's words.
TEST(SystemErrorText, NamesTheCommonFailuresOfWriting) {
#if defined(_WIN32)
  EXPECT_EQ(SystemErrorText(5),
            "Access denied: no right to write there, or the file is read-only (error 5)");
  EXPECT_EQ(SystemErrorText(112), "The disk is full (error 112)");
  EXPECT_EQ(SystemErrorText(32), "Another program has the file open (error 32)");
  // ERROR_NOT_ENOUGH_MEMORY has no words of ours: the system's message,
  // without its line break, and the number.
  const std::string other = SystemErrorText(8);
  EXPECT_NE(other, "Windows error (error 8)");
  EXPECT_EQ(other.size() - other.rfind(" (error 8)"), 10u) << other;
  EXPECT_EQ(other.find_first_of("\r\n"), std::string::npos) << other;
#else
  EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
  EXPECT_EQ(SystemErrorText(ENOTDIR), "Not a directory");
#endif
}

TEST(NativePath, KeepsTrailBytesThatLookLikeBackslashes) {
#if defined(_WIN32)
  EXPECT_EQ(NativePath("C:\\a\\b"), "C:\\a\\b");
#else
  EXPECT_EQ(NativePath("a\\b\\c.dat"), "a/b/c.dat");
  EXPECT_EQ(NativePath("\x81\x5C\\x"), "\x81\x5C/x");  // 0x815C is one character
#endif
}

}  // namespace
}  // namespace qm
