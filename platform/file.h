// Folder platform/ (library qm_platform): our small layer in place of the
// framework and the runtime extras: files, the lock, GBK text, number
// parsing, float bits and the GDI owners. It uses nothing of the project;
// every other folder may use it.
//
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

// A file opened for reading only; other processes may read, write, rename
// and replace it meanwhile (a replacement leaves this handle on the old
// file). Closed by the destructor.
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

// Removes the entry at `path`, a file or a link to one, and never the file
// a link names (a hard link loses only this name); false when nothing was
// removed (nothing there, a folder, no right to).
bool RemoveFile(const std::string& path);

// Replaces the file at `path` with exactly `size` bytes. They are written
// to a new temporary file beside it, created exclusively under a name of
// this process's own (TemporaryNameOf): an item already at that name (a
// link, a folder, a file left by a crash) is never opened, followed or
// reused; the next name is tried instead. The temporary file takes the old
// file's place in one rename, only once all bytes are written and flushed
// to disk; readers see the old file or the new one, never a part. On any
// failure the file at `path` is unchanged, the temporary file is removed
// and the result is false. A link at `path` itself is replaced, not
// followed. (Not named ReplaceFile: <windows.h> defines that name as a
// macro.) With `reason`, a failure puts the system's reason there (GBK).
bool ReplaceFileAtomically(const std::string& path, const void* data, std::size_t size,
                           std::string* reason = nullptr);

// The system's text for the error `code` of a file function: errno
// natively (strerror); under Windows, GetLastError's code, the common ones
// in words of our own, the others in the system's words, each with its
// number ("Access denied (error 5)"). GBK in both cases.
std::string SystemErrorText(unsigned long code);

// The name of the temporary file that attempt `attempt` (0, 1, ...) of
// ReplaceFileAtomically in this process writes for `path`:
// "<path>.<process id>-<attempt>.tmp".
std::string TemporaryNameOf(const std::string& path, unsigned attempt);

// For tests: from now on the writes of ReplaceFileAtomically fail, as on a
// full disk, once `bytes` more bytes have been written in this process
// (kNoWriteLimit: never).
constexpr std::uint64_t kNoWriteLimit = ~std::uint64_t{0};
void LimitWritesForTesting(std::uint64_t bytes);

// The host-form path as this platform's file functions take it.
std::string NativePath(const std::string& path);

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_FILE_H_
