#include "platform/file.h"

#include "platform/gbk.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace qm {
namespace {

// Names tried before a save gives up: each is taken only by an item that
// is already there, so only as many leftovers of this process id as this
// could ever stop a save.
constexpr unsigned kTemporaryAttempts = 1000;

std::atomic<std::uint64_t> writeLimit{kNoWriteLimit};

// How many of `size` bytes may still be written; takes them from the limit.
std::size_t TakeWriteAllowance(std::size_t size) {
  std::uint64_t left = writeLimit.load();
  for (;;) {
    if (left == kNoWriteLimit) return size;
    const std::uint64_t take = left < size ? left : size;
    if (writeLimit.compare_exchange_weak(left, left - take)) return static_cast<std::size_t>(take);
  }
}

}  // namespace

void LimitWritesForTesting(std::uint64_t bytes) { writeLimit.store(bytes); }

std::string TemporaryNameOf(const std::string& path, unsigned attempt) {
#if defined(_WIN32)
  const unsigned long id = GetCurrentProcessId();
#else
  const unsigned long id = static_cast<unsigned long>(::getpid());
#endif
  return path + "." + std::to_string(id) + "-" + std::to_string(attempt) + ".tmp";
}

#if defined(_WIN32)

std::string NativePath(const std::string& path) { return path; }

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
  Close();
  // FILE_SHARE_DELETE lets a writer replace the file while it is read here.
  // A file that is opened without sharing at this moment (by a program that
  // writes it in place) is tried again a few times before it counts as
  // unreadable.
  for (int attempt = 0;; ++attempt) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = h;
      return true;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION || attempt == 50) return false;
    Sleep(2);
  }
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  std::size_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (handle_ != nullptr && total < size) {
    const std::size_t chunk = size - total > (1u << 30) ? (1u << 30) : size - total;
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), out + total, static_cast<DWORD>(chunk), &got, nullptr) ||
        got == 0)
      break;
    total += got;
  }
  return total;
}

std::int64_t InputFile::Length() {
  LARGE_INTEGER size;
  if (handle_ == nullptr || !GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) return -1;
  return size.QuadPart;
}

void InputFile::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool InputFile::IsOpen() const { return handle_ != nullptr; }

namespace {

// The identity of the file `h` is open on: its volume and its index there.
bool IdentityOf(HANDLE h, std::uint64_t& volume, std::uint64_t& index) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  volume = info.dwVolumeSerialNumber;
  index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Deletes the file that `h` is open on (with DELETE access).
bool DeleteByHandle(HANDLE h) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

bool RemoveFile(const std::string& path) {
  // DeleteFileA deletes what a link names where the system follows file
  // links for it (wine does: a link to a file elsewhere would lose that
  // file, not itself), and some systems show such a link as a plain file.
  // So the entry at `path` is first replaced by an empty file of this
  // process's own, in one rename that replaces the entry itself, link or
  // not; then that file, found again by its identity, is deleted through its
  // own handle.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE own = INVALID_HANDLE_VALUE;
  std::string temp;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts && own == INVALID_HANDLE_VALUE; ++attempt) {
    temp = TemporaryNameOf(path, attempt);
    own = CreateFileA(temp.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (own == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  if (own == INVALID_HANDLE_VALUE) return false;
  std::uint64_t volume = 0, index = 0;
  if (!IdentityOf(own, volume, index) ||
      !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteByHandle(own);
    CloseHandle(own);
    return false;
  }
  CloseHandle(own);
  // Open without following a link, and delete only the file made above: an
  // entry put there meanwhile stays.
  HANDLE h = CreateFileA(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::uint64_t foundVolume = 0, foundIndex = 0;
  const bool ok = IdentityOf(h, foundVolume, foundIndex) && foundVolume == volume &&
                  foundIndex == index && DeleteByHandle(h);
  CloseHandle(h);
  return ok;
}

namespace {

// The common errors of writing a file, in words of our own: the same text
// whatever language the system speaks.
struct ErrorWords {
  DWORD code;
  const char* words;
};
constexpr ErrorWords kErrorWords[] = {
    {ERROR_FILE_NOT_FOUND, "The file does not exist"},
    {ERROR_PATH_NOT_FOUND, "A folder of the path does not exist"},
    {ERROR_ACCESS_DENIED, "Access denied: no right to write there, or the file is read-only"},
    {ERROR_WRITE_PROTECT, "The disk is write-protected"},
    {ERROR_NOT_READY, "The drive is not ready"},
    {ERROR_SHARING_VIOLATION, "Another program has the file open"},
    {ERROR_LOCK_VIOLATION, "Another program has locked part of the file"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full"},
    {ERROR_DISK_FULL, "The disk is full"},
    {ERROR_BAD_NETPATH, "The network path was not found"},
    {ERROR_NETNAME_DELETED, "The network name is no longer available"},
    {ERROR_INVALID_NAME, "The file name, folder name or volume label is not valid"},
    {ERROR_FILENAME_EXCED_RANGE, "The path is too long"},
    {ERROR_DIRECTORY, "The folder name is not valid"},
    {ERROR_FILE_EXISTS, "The file exists"},
    {ERROR_ALREADY_EXISTS, "The file exists"},
};

// The system's own message for `code` (in its language, as UTF-8 turned
// into GBK), without the line break at its end; empty when it has none.
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8;
  if (length > 0 && text != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes > 0) {
      utf8.assign(static_cast<std::size_t>(bytes), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes,
                          nullptr, nullptr);
    }
  }
  if (text != nullptr) LocalFree(text);
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' ||
                           utf8.back() == '.'))
    utf8.pop_back();
  return gbk::FromUtf8(utf8);
}

}  // namespace

std::string SystemErrorText(unsigned long code) {
  std::string words;
  for (const ErrorWords& w : kErrorWords)
    if (w.code == code) words = w.words;
  if (words.empty()) words = SystemMessage(static_cast<DWORD>(code));
  if (words.empty()) words = "Windows error";
  return words + " (error " + std::to_string(code) + ")";
}

bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size,
                           std::string* reason) {
  // The reason of a failure, taken before the clean-up calls change the last error.
  const auto fail = [reason](DWORD code) {
    if (reason != nullptr) *reason = SystemErrorText(code);
    return false;
  };
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (reason != nullptr) *reason = "a folder has that name";
    return false;
  }
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = TemporaryNameOf(path, attempt);
    // CREATE_NEW fails on anything at the name, a link or a folder included.
    h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
        return fail(error);
      // A folder at the name answers "access denied", as does a folder
      // that cannot be written; only the first is worth another name.
      const DWORD there = GetFileAttributesA(temp.c_str());
      if (error == ERROR_ACCESS_DENIED && there == INVALID_FILE_ATTRIBUTES) return fail(error);
    }
  }
  if (h == INVALID_HANDLE_VALUE) return fail(error);
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  bool ok = true;
  error = ERROR_SUCCESS;
  while (ok && done < size) {
    const std::size_t want = size - done > (1u << 30) ? (1u << 30) : size - done;
    const std::size_t allowed = TakeWriteAllowance(want);
    DWORD written = 0;
    if (allowed == 0) {  // the disk is full, as a test makes it
      error = ERROR_DISK_FULL;
      ok = false;
      break;
    }
    ok = WriteFile(h, bytes + done, static_cast<DWORD>(allowed), &written, nullptr) && written > 0;
    if (!ok) error = GetLastError();
    done += written;
  }
  if (ok && !FlushFileBuffers(h)) {
    error = GetLastError();
    ok = false;
  }
  if (!CloseHandle(h) && ok) {
    error = GetLastError();
    ok = false;
  }
  // A reader that holds the old file without FILE_SHARE_DELETE makes the
  // replace fail for a moment; it is tried again while that lasts.
  for (int attempt = 0; ok; ++attempt) {
    if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 100) break;
    Sleep(5);
  }
  DeleteFileA(temp.c_str());
  return fail(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
}

#else

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (gbk::IsLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size())
      ++i;  // a trail byte may be 0x5C and is not a separator
    else if (out[i] == '\\')
      out[i] = '/';
  }
  return out;
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
  Close();
  fd_ = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  if (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  std::size_t total = 0;
  auto* out = static_cast<char*>(buffer);
  while (fd_ >= 0 && total < size) {
    const ssize_t got = ::read(fd_, out + total, size - total);
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

std::int64_t InputFile::Length() {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool InputFile::IsOpen() const { return fd_ >= 0; }

// unlink removes the entry itself, never what a link names.
bool RemoveFile(const std::string& path) { return ::unlink(NativePath(path).c_str()) == 0; }

namespace {

// The text strerror_r gives in either of its forms: the GNU one returns
// it, the POSIX one fills the buffer.
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) { return result; }
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string SystemErrorText(unsigned long code) {
  // strerror_r, not strerror: files are written on several threads at once.
  char buffer[256] = {};
  return ErrorTextOf(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
}

bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size,
                           std::string* reason) {
  const std::string target = NativePath(path);
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (reason != nullptr) *reason = "a folder has that name";
    return false;
  }
  // The reason of a failure, taken before the clean-up calls change errno.
  const auto fail = [reason](int code) {
    if (reason != nullptr) *reason = SystemErrorText(static_cast<unsigned long>(code));
    return false;
  };
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; attempt < kTemporaryAttempts && fd < 0; ++attempt) {
    temp = NativePath(TemporaryNameOf(path, attempt));
    // O_EXCL fails on anything at the name, a dangling link included.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return fail(errno);
  }
  if (fd < 0) return fail(EEXIST);
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  int error = 0;
  while (error == 0 && done < size) {
    const std::size_t allowed = TakeWriteAllowance(size - done);
    if (allowed == 0) {  // the disk is full, as a test makes it
      error = ENOSPC;
      break;
    }
    const ssize_t n = ::write(fd, bytes + done, allowed);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else
      error = n < 0 ? errno : EIO;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return fail(error);
  }
  // The rename itself reaches the disk with the folder.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

#endif

}  // namespace qm
