// Files on disk, as the plug-in uses them: a read-only input file read in
// whole chunks, deletion, and a small file replaced atomically.
//
// Paths are GBK texts in the host's form (backslash separators). On Windows
// they go to the ANSI file functions unchanged; elsewhere (the native test
// build) backslashes that are separators become '/'.
#ifndef QUILLMARK_PLATFORM_FILE_H_
#define QUILLMARK_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm {

// A file opened for reading only; other processes may read and write it
// meanwhile. Closed by the destructor.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path`; false when it does not exist or cannot be read.
  bool Open(const std::string& path);
  // Reads up to `size` bytes at the current position; returns the number of
  // bytes read, fewer at the end of the file or on a read error.
  std::size_t Read(void* buffer, std::size_t size);
  // The file's length in bytes, or -1 when it cannot be told.
  std::int64_t Length();
  void Close();
  bool IsOpen() const;

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Deletes the file; false when it cannot be deleted.
bool RemoveFile(const std::string& path);

// Replaces the file at `path` with exactly `size` bytes: they are written to
// a temporary file beside it, which takes the old file's place only once all
// bytes are on disk. On failure nothing changes and the result is false.
// (Not named ReplaceFile: <windows.h> defines that name as a macro.)
bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size);

// The host-form path as this platform's file functions take it.
std::string NativePath(const std::string& path);

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_FILE_H_
