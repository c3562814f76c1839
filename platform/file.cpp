#include "platform/file.h"

#include "platform/gbk.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#endif

namespace qm {

#if defined(_WIN32)

std::string NativePath(const std::string& path) { return path; }

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path) {
  Close();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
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

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size) {
  const std::string temp = path + ".tmp";
  HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) &&
                  written == size && FlushFileBuffers(h);
  CloseHandle(h);
  if (!ok || !MoveFileExA(temp.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temp.c_str());
    return false;
  }
  return true;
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

bool RemoveFile(const std::string& path) { return ::unlink(NativePath(path).c_str()) == 0; }

bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size) {
  const std::string target = NativePath(path);
  const std::string temp = target + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const ssize_t written = ::write(fd, data, size);
  const bool ok = written == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

#endif

}  // namespace qm
