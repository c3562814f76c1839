// What stands at a path, as KindOfItem tells it, ListFiles lists it and
// ReadWholeFile (text_file.h) reads or refuses it.
#include "refhost/data/host_files.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "refhost/data/text_file.h"
#include "testing/special_items.h"
#include "testing/temp_dir.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>  // FS_IOC_SETFLAGS
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>  // symlink

#include <cerrno>
#endif

#include "platform/file.h"

namespace qm::refhost {
namespace {

using qm::testing::MakeSpecialItem;
using qm::testing::TempDir;

// Makes the item `name` of `kind` in `dir`; false when this system cannot
// (under Windows, only files and folders are made).
bool Make(const TempDir& dir, const std::string& kind, const std::string& name) {
  const std::string path = dir.Path(name);
  if (kind == "file") {
    dir.WriteFile(name, "a,b\n1,2\n");
    return true;
  }
  if (kind == "empty file") {
    dir.WriteFile(name, "");
    return true;
  }
  if (kind == "folder") return MakeDirectories(path);
#if defined(_WIN32)
  return false;
#else
  if (kind == "link to a file") {
    dir.WriteFile("target.txt", "a,b\n1,2\n");
    return ::symlink(dir.Path("target.txt").c_str(), path.c_str()) == 0;
  }
  if (kind == "link to a folder") return MakeDirectories(dir.Path("target")) &&
                                         ::symlink(dir.Path("target").c_str(), path.c_str()) == 0;
  if (kind == "dangling link") return ::symlink(dir.Path("nowhere").c_str(), path.c_str()) == 0;
  return MakeSpecialItem(kind, path);  // a FIFO, a device or a socket
#endif
}

TEST(HostFiles, EachKindOfItemIsToldAndOnlyRegularFilesAreRead) {
  struct Case {
    const char* kind;  // as Make makes it; "" for nothing at all
    ItemKind told;
    bool read;           // ReadWholeFile reads it
    std::string reason;  // ReadWholeFile's reason when it does not
  };
  const Case cases[] = {
      {"", ItemKind::kMissing, false, "the file does not exist"},
      {"file", ItemKind::kRegularFile, true, ""},
      {"empty file", ItemKind::kRegularFile, true, ""},
      {"folder", ItemKind::kFolder, false, "not a regular file (a folder)"},
      {"link to a file", ItemKind::kRegularFile, true, ""},
      {"link to a folder", ItemKind::kFolder, false, "not a regular file (a folder)"},
      {"dangling link", ItemKind::kMissing, false, "the file does not exist"},
      // A read of either would wait for a writer or never end.
      {"fifo", ItemKind::kFifo, false, "not a regular file (a FIFO)"},
      {"device", ItemKind::kDevice, false, "not a regular file (a device)"},
      {"socket", ItemKind::kSocket, false, "not a regular file (a socket)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (*c.kind != '\0' && !Make(dir, c.kind, "item.csv")) {
      std::cout << "not made on this system: " << c.kind << "\n";
      continue;
    }
    const std::string path = dir.Path("item.csv");
    EXPECT_EQ(KindOfItem(path), c.told) << c.kind;
    std::string bytes = "before", reason;
    EXPECT_EQ(ReadWholeFile(path, bytes, &reason), c.read) << c.kind;
    if (c.read) {
      EXPECT_EQ(bytes, std::string(c.kind) == "empty file" ? "" : "a,b\n1,2\n") << c.kind;
    } else {
      EXPECT_EQ(reason, c.reason) << c.kind;
    }
  }
}

TEST(HostFiles, ListFilesPutsFoldersApartAndListsEveryOtherEntry) {
  TempDir dir;
  ASSERT_TRUE(Make(dir, "file", "list/b.csv"));
  ASSERT_TRUE(Make(dir, "folder", "list/a.csv"));
  ASSERT_TRUE(Make(dir, "folder", "list/old"));
  std::vector<std::string> files = {"b.csv"}, folders = {"a.csv", "old"};
  // A FIFO is listed with the files, for the read to refuse it by its kind;
  // a link to nothing is not there to list.
  if (Make(dir, "fifo", "list/c.csv")) files.push_back("c.csv");
  if (Make(dir, "link to a folder", "list/pointer")) folders.push_back("pointer");
  Make(dir, "dangling link", "list/d.csv");
  std::vector<std::string> names, unheld, listedFolders = {"stale"};
  ASSERT_TRUE(ListFiles(dir.Path("list"), names, &unheld, &listedFolders));
  EXPECT_EQ(names, files);
  EXPECT_EQ(listedFolders, folders);
  EXPECT_TRUE(unheld.empty());
  // Without `folders`, the same files.
  ASSERT_TRUE(ListFiles(dir.Path("list"), names));
  EXPECT_EQ(names, files);
  EXPECT_FALSE(ListFiles(dir.Path("none"), names, nullptr, &listedFolders));
}

#if !defined(_WIN32)
// Makes the folder `path` one in which nothing can be made (`on`), or
// undoes it; also for root, whom permissions do not stop: an immutable
// folder stops everyone. False when this system cannot.
bool SetUnwritable(const std::string& path, bool on) {
  if (::geteuid() != 0) return ::chmod(path.c_str(), on ? 0555 : 0755) == 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}
#endif

TEST(HostFiles, MakeDirectoriesStopsAtTheFirstFolderItCannotMake) {
  struct Case {
    const char* name;
    std::string path;     // under the temporary folder
    std::string blocked;  // the folder that cannot be made, or the file in the way
    bool file;            // a file stands in the way
  };
  std::vector<Case> cases = {
      {"a file in the way", "file/a/b", "file", true},
#if defined(_WIN32)
      // A name the system refuses; the folders below it would only report
      // that a folder of their path is missing.
      {"a name the system refuses", "bad|name/a/b", "bad|name", false},
#else
      {"a folder that takes no new entries", "locked/a/b", "locked/a", false},
      {"the folder asked for", "locked/c", "locked/c", false},
#endif
  };
  TempDir dir;
  dir.WriteFile("file", "not a folder");
#if !defined(_WIN32)
  unsigned long refused = 0;  // the system's error for a folder in the locked one
  dir.MakeDir("locked");
  if (!SetUnwritable(dir.Path("locked"), true)) {
    std::cout << "no folder can be made unwritable on this system\n";
    cases.resize(1);
  } else if (::mkdir(dir.Path("locked/probe").c_str(), 0755) != 0) {
    refused = static_cast<unsigned long>(errno);
  }
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(MakeDirectories(dir.Path(c.path), &reason));
    EXPECT_FALSE(dir.Exists(c.blocked + "/a")) << "nothing below the first failure";
    const std::string why = WriteFailureReason(dir.Path(c.path), reason, nullptr, true);
    if (c.file) {
      EXPECT_EQ(why, dir.Path(c.blocked) + " is a file, not a folder");
      continue;
    }
#if defined(_WIN32)
    const std::string system = SystemErrorText(ERROR_INVALID_NAME);
#else
    ASSERT_NE(refused, 0u) << "a folder was made in the locked one";
    const std::string system = SystemErrorText(refused);
#endif
    EXPECT_EQ(reason, system);
    // The caller names the folder it asked for; any other is named here.
    EXPECT_EQ(why, c.blocked == c.path
                       ? system
                       : "the folder " + dir.Path(c.blocked) + " cannot be made: " + system);
  }
#if !defined(_WIN32)
  SetUnwritable(dir.Path("locked"), false);
#endif
}

}  // namespace
}  // namespace qm::refhost
