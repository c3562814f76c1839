#include "refhost/data/host_files.h"

#include <algorithm>
#include <cstdint>

#include "platform/file.h"
#include "platform/gbk.h"
#include "refhost/console/console.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace qm::refhost {
namespace {

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder must add no separator: "" and "a" give the relative "a", where "/a" would
  // point at the root.
  if (folder.empty() || EndsInSeparator(folder)) return folder + name;
  return folder + kPathSeparator + name;
}

std::string WithTrailingSeparator(const std::string& folder) {
  return EndsInSeparator(folder) ? folder : folder + kPathSeparator;
}

bool ReplaceWholeFile(const std::string& path, const std::string& bytes, std::string* reason) {
  return ReplaceFileAtomically(path, bytes.data(), bytes.size(), reason);
}

std::string WriteFailureReason(const std::string& path, const std::string& reason,
                               const Console* console, bool folder) {
  const auto show = [console](const std::string& p) {
    return console != nullptr ? console->ShowPath(p) : p;
  };
  std::string parent, name;
  SplitPath(path, parent, name);
  // The nearest item that exists on the way up from the folder that should
  // hold the file (or from the folder itself, whose parents would be made).
  // `missing` is the folder below it on the way, the first that is not there.
  std::string at = folder ? path : parent, missing;
  for (int up = 0; up < 4096 && !Exists(at); ++up) {
    std::string above;
    SplitPath(at, above, name);
    if (above == at) break;
    missing = at;
    at = above;
  }
  if (Exists(at) && !IsDirectory(at)) return show(at) + " is a file, not a folder";
  if (!folder && !IsDirectory(parent)) return "the folder " + show(parent) + " does not exist";
  const std::string why = reason.empty() ? std::string("the system gave no reason") : reason;
  // MakeDirectories stops at the first folder it cannot make, which is
  // then the first one missing; the folder asked for the caller names itself.
  if (folder && !missing.empty() && missing != path && IsDirectory(at))
    return "the folder " + show(missing) + " cannot be made: " + why;
  return why;
}

std::string FileNameProblem(const std::string& name) {
  if (name.empty()) return "is empty";
  if (name == "." || name == "..") return "names a folder";
  // Bytes, not characters: 128 double-byte characters make 256 bytes and are refused.
  if (name.size() > 255) return "is longer than 255 bytes";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (gbk::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;  // the trail byte belongs to the character
      continue;
    }
    if (c == '/' || c == '\\') return "holds a path separator";
    if (c < 0x20 || c == 0x7F) return "holds a control byte";
    if (std::string("<>:\"|?*").find(static_cast<char>(c)) != std::string::npos)
      return std::string("holds '") + static_cast<char>(c) + "', which file systems refuse";
  }
  // Looking at the last byte alone is enough, since GBK trail bytes start at 0x40, above both the
  // dot and the space.
  if (name.back() == '.' || name.back() == ' ') return "ends in a dot or a space";
  // Cut at the first dot, so "nul.tar.gz" is tested as "nul"; a name without a dot is taken whole.
  // Spaces before the dot go too, which makes "con .txt" a device name.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // This may also alter trail bytes in the range a to z, which does no harm: a stem holding a
  // double-byte character equals none of the device names.
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The size test comes first so that stem[3] exists; it also lets "COM10" pass, and the digit
  // range lets "COM0" pass.
  const bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                        stem[3] >= '1' && stem[3] <= '9';
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || numbered ||
      stem == "CONIN$" || stem == "CONOUT$" || stem == "CLOCK$")
    return "names the device " + stem + " on Windows";
  return "";
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  // A lone separator is kept, so "/" stays the root, while "a/b//" becomes "a/b".
  std::string trimmed = path;
  while (trimmed.size() > 1 && EndsInSeparator(trimmed)) trimmed.pop_back();
  // The last separator that is no trail byte of a double-byte character.
  std::size_t cut = std::string::npos;
  // The scan has to run forward from the start: seen from the end, a backslash byte cannot be told
  // from the second half of a character.
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (gbk::IsLeadByte(static_cast<unsigned char>(trimmed[i])) && i + 1 < trimmed.size())
      ++i;
    else if (trimmed[i] == '/' || trimmed[i] == '\\' || (kPathSeparator == '\\' && trimmed[i] == ':'))
      cut = i;
  }
  if (cut == std::string::npos) {
    folder = ".";
    name = trimmed;
    return;
  }
  name = trimmed.substr(cut + 1);
  // The root folder keeps its separator ("/x", "Z:\\x"); a drive keeps its colon.
  const bool keep = cut == 0 || trimmed[cut] == ':' || (cut > 0 && trimmed[cut - 1] == ':');
  // "a/b.txt" is cut at 1 and gives "a". "Z:\\x" is cut at 2, after the colon, and gives "Z:\\",
  // because "Z:" alone would mean the current folder of that drive.
  folder = trimmed.substr(0, keep ? cut + 1 : cut);
}

std::string ShownName(std::string_view utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    length = std::min(length, utf8.size() - i);
    const std::string_view character = utf8.substr(i, length);
    const std::string held = gbk::FromUtf8(character);
    if (lead >= 0x80 && (held.empty() || held == "?" || gbk::ToUtf8(held) != character)) {
      for (const char c : character) {
        out += "\\x";
        out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
        out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
      }
    } else {
      out += held;
    }
    i += length;
  }
  return out;
}

const char* ItemKindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::kMissing: return "nothing";
    case ItemKind::kRegularFile: return "a file";
    case ItemKind::kFolder: return "a folder";
    case ItemKind::kFifo: return "a FIFO";
    case ItemKind::kDevice: return "a device";
    case ItemKind::kSocket: return "a socket";
    case ItemKind::kOther: break;
  }
  return "a special file";
}

std::string NotRegularFileText(ItemKind kind) {
  // A regular file or nothing is no kind to refuse here: said as "special".
  const bool special = kind == ItemKind::kMissing || kind == ItemKind::kRegularFile;
  return std::string("not a regular file (") + ItemKindName(special ? ItemKind::kOther : kind) + ")";
}

#if defined(_WIN32)

bool IdentityOf(const std::string& path, ItemIdentity& id) {
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool IsDirectory(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Exists(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // A pipe or a device under wine has no attributes, but its folder lists it.
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

ItemKind KindOfItem(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return ItemKind::kFolder;
    return (a & FILE_ATTRIBUTE_DEVICE) != 0 ? ItemKind::kDevice : ItemKind::kRegularFile;
  }
  if (!Exists(path)) return ItemKind::kMissing;
  // Under wine a FIFO, a device or a socket of the Unix side has no
  // attributes; the type of a handle without access tells the first two
  // (opening one so never waits for a writer), and a socket opens not at all.
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ItemKind::kOther;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  if (type == FILE_TYPE_PIPE) return ItemKind::kFifo;
  if (type == FILE_TYPE_CHAR) return ItemKind::kDevice;
  return ItemKind::kOther;
}

namespace {

// `wide` in code page `page`; false when a character has no exact form there.
bool WideTo(UINT page, const wchar_t* wide, std::string& out) {
  BOOL usedDefault = FALSE;
  // For CP_UTF8 the system rejects both this flag and the used-default pointer, so neither is
  // passed and `usedDefault` stays FALSE. For other pages the flag stops look-alikes from being
  // substituted silently.
  const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* used = page == CP_UTF8 ? nullptr : &usedDefault;
  // The first call only measures; the length -1 makes the count include the terminator, which is
  // removed after the second call.
  const int bytes = WideCharToMultiByte(page, flags, wide, -1, nullptr, 0, nullptr, used);
  if (bytes <= 0) return false;
  out.assign(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(page, flags, wide, -1, out.data(), bytes, nullptr, used);
  out.pop_back();  // the terminator
  return !usedDefault;
}

}  // namespace

bool ListFiles(const std::string& folder, std::vector<std::string>& names,
               std::vector<std::string>* unheld, std::vector<std::string>* folders) {
  names.clear();
  if (unheld != nullptr) unheld->clear();
  if (folders != nullptr) folders->clear();
  // The wide names, so that a name the code page cannot hold is told from
  // one it holds (the narrow functions would turn it into '?' or a
  // look-alike, which opens nothing or another file).
  std::wstring pattern;
  const std::string narrow = JoinPath(folder, "*");
  const int n = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, nullptr, 0);
  if (n <= 0) return false;
  pattern.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, pattern.data(), n);
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::string name;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (folders != nullptr && WideTo(CP_ACP, found.cFileName, name) && name != "." && name != "..")
        folders->push_back(name);
      continue;
    }
    if (WideTo(CP_ACP, found.cFileName, name)) {
      names.push_back(name);
    } else if (unheld != nullptr && WideTo(CP_UTF8, found.cFileName, name)) {
      unheld->push_back(ShownName(name));
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  if (unheld != nullptr) std::sort(unheld->begin(), unheld->end());
  if (folders != nullptr) std::sort(folders->begin(), folders->end());
  return true;
}

namespace {

// False after putting the system's reason for the last error in `reason`.
bool FailWithLastError(std::string* reason) {
  // Read before anything else runs, since a further system call may overwrite the last error.
  const DWORD error = GetLastError();
  if (reason != nullptr) *reason = SystemErrorText(error);
  return false;
}

}  // namespace

bool MakeDirectories(const std::string& path, std::string* reason) {
  if (path.empty() || IsDirectory(path)) return !path.empty();
  // The folders that are missing, from `path` up to the first that exists
  // (or a drive's root), made top down: the first that cannot be made stops
  // it with its own reason, which the folders below it would only hide
  // behind "a folder of the path does not exist".
  std::vector<std::string> missing;
  std::string at = path;
  while (at.size() > 1 && EndsInSeparator(at)) at.pop_back();
  while (!IsDirectory(at)) {
    missing.push_back(at);
    const std::size_t cut = at.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0 || at[cut - 1] == ':') break;
    at.erase(cut);
    while (at.size() > 1 && EndsInSeparator(at) && at[at.size() - 2] != ':') at.pop_back();
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (CreateDirectoryA(folder->c_str(), nullptr) != 0) continue;
    const DWORD error = GetLastError();
    if (IsDirectory(*folder)) continue;  // made meanwhile by another program
    if (reason != nullptr) *reason = SystemErrorText(error);
    return false;
  }
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWithLastError(reason);
  DWORD written = 0;
  if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    // The reason is taken before CloseHandle can change the last error.
    FailWithLastError(reason);
    CloseHandle(h);
    return false;
  }
  return CloseHandle(h) || FailWithLastError(reason);
}

bool RenamePath(const std::string& from, const std::string& to) {
  // With no flags, an existing target makes the call fail instead of being replaced.
  return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

bool RemoveTree(const std::string& path) {
  if (IsFile(path)) return DeleteFileA(path.c_str()) != 0;
  if (!IsDirectory(path)) return true;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(JoinPath(path, "*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      // Following "." or ".." would recurse without end or climb out of the tree. Failures of
      // children are not collected: whatever remains makes RemoveDirectoryA fail below.
      if (name != "." && name != "..") RemoveTree(JoinPath(path, name));
    } while (FindNextFileA(h, &found));
    // The search handle must be closed first, as it keeps the folder in use.
    FindClose(h);
  }
  return RemoveDirectoryA(path.c_str()) != 0;
}

#else

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(NativePath(path).c_str(), &st) == 0;
}

bool IdentityOf(const std::string& path, ItemIdentity& id) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return false;
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

ItemKind KindOfItem(const std::string& path) {
  // stat, not open: opening a FIFO waits for a writer, and opening a device
  // may change its state.
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return ItemKind::kMissing;
  if (S_ISREG(st.st_mode)) return ItemKind::kRegularFile;
  if (S_ISDIR(st.st_mode)) return ItemKind::kFolder;
  if (S_ISFIFO(st.st_mode)) return ItemKind::kFifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return ItemKind::kDevice;
  if (S_ISSOCK(st.st_mode)) return ItemKind::kSocket;
  return ItemKind::kOther;
}

bool ListFiles(const std::string& folder, std::vector<std::string>& names,
               std::vector<std::string>* unheld, std::vector<std::string>* folders) {
  // Names are the bytes on disk, used as they are.
  names.clear();
  if (unheld != nullptr) unheld->clear();
  if (folders != nullptr) folders->clear();
  DIR* dir = ::opendir(NativePath(folder).c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const ItemKind kind = KindOfItem(JoinPath(folder, name));
    if (kind == ItemKind::kFolder) {
      if (folders != nullptr && name != "." && name != "..") folders->push_back(name);
    } else if (kind != ItemKind::kMissing) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  if (folders != nullptr) std::sort(folders->begin(), folders->end());
  return true;
}

namespace {

// False after putting the system's reason for `error` in `reason`.
bool FailWith(int error, std::string* reason) {
  if (reason != nullptr) *reason = SystemErrorText(static_cast<unsigned long>(error));
  return false;
}

}  // namespace

bool MakeDirectories(const std::string& path, std::string* reason) {
  const std::string native = NativePath(path);
  if (native.empty()) return false;
  // Starts at 1 so that a leading "/" yields no empty prefix. "a/b" makes "a" at i = 1 and "a/b"
  // at i = 3.
  for (std::size_t i = 1; i <= native.size(); ++i) {
    if (i == native.size() || native[i] == '/') {
      const std::string prefix = native.substr(0, i);
      if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return FailWith(errno, reason);
    }
  }
  // A file of that name answers EEXIST too.
  return IsDirectory(path) || FailWith(EEXIST, reason);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason) {
  const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return FailWith(errno, reason);
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal interrupted the call before any byte was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno and would repeat forever, so it is reported as EIO.
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close; an earlier error is kept, being the
  // first cause.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 || FailWith(error, reason);
}

bool RenamePath(const std::string& from, const std::string& to) {
  const std::string target = NativePath(to);
  struct stat st;
  // rename would silently replace an existing file, so anything at the target, even a dangling
  // link, is refused first.
  if (::lstat(target.c_str(), &st) == 0) return false;
  return std::rename(NativePath(from).c_str(), target.c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
  const std::string native = NativePath(path);
  struct stat st;
  // lstat does not follow links, so a link to a folder is itself unlinked and the folder's
  // contents stay. A path that cannot be examined counts as gone.
  if (::lstat(native.c_str(), &st) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = ::opendir(native.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") RemoveTree(JoinPath(path, name));
      }
      ::closedir(dir);
    }
    return ::rmdir(native.c_str()) == 0;
  }
  return ::unlink(native.c_str()) == 0;
}

#endif

bool SameItem(const std::string& a, const std::string& b) {
  ItemIdentity ia, ib;
  return IdentityOf(a, ia) && IdentityOf(b, ib) && ia == ib;
}

}  // namespace qm::refhost
