#include "refhost/data/text_file.h"

#include <cstdint>

#include "platform/file.h"
#include "refhost/data/host_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qm::refhost {
namespace {

// False after putting `why` in `reason` when it is given.
bool Refuse(std::string* reason, const std::string& why) {
  if (reason != nullptr) *reason = why;
  return false;
}

// The reason for the system's error `code` of opening or reading a file.
std::string CannotRead(unsigned long code) {
  return "cannot read the file: " + SystemErrorText(code);
}

}  // namespace

#if defined(_WIN32)

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* reason) {
  const ItemKind kind = KindOfItem(path);
  if (kind == ItemKind::kMissing) return Refuse(reason, "the file does not exist");
  if (kind != ItemKind::kRegularFile) return Refuse(reason, NotRegularFileText(kind));
  InputFile file;
  if (!file.Open(path)) return Refuse(reason, CannotRead(GetLastError()));
  const std::int64_t length = file.Length();
  if (length < 0 || static_cast<std::uint64_t>(length) > bytes.max_size())
    return Refuse(reason, "cannot read the file: its length cannot be told");
  bytes.resize(static_cast<std::size_t>(length));
  if (file.Read(bytes.data(), bytes.size()) != bytes.size())
    return Refuse(reason, CannotRead(GetLastError()));
  // A file that grew meanwhile: read the rest too.
  char chunk[65536];
  for (std::size_t got; (got = file.Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
  return true;
}

#else

namespace {

// Closes a descriptor when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* reason) {
  // The kind is told by stat before anything is opened (a device may change
  // state when opened). The file is then opened without waiting, in case a
  // FIFO took its place meanwhile, and checked again on the descriptor.
  const ItemKind kind = KindOfItem(path);
  if (kind == ItemKind::kMissing) return Refuse(reason, "the file does not exist");
  if (kind != ItemKind::kRegularFile) return Refuse(reason, NotRegularFileText(kind));
  const ScopedFd fd(::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Refuse(reason, CannotRead(static_cast<unsigned long>(errno)));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Refuse(reason, CannotRead(static_cast<unsigned long>(errno)));
  if (!S_ISREG(st.st_mode)) {
    const ItemKind now = KindOfItem(path);
    return Refuse(reason, NotRegularFileText(now == ItemKind::kRegularFile ? ItemKind::kOther : now));
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > bytes.max_size())
    return Refuse(reason, "cannot read the file: its length cannot be told");
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Refuse(reason, CannotRead(static_cast<unsigned long>(errno)));
    if (got == 0) break;  // it became shorter meanwhile
    done += static_cast<std::size_t>(got);
  }
  // A file that grew meanwhile: read the rest too.
  char chunk[65536];
  while (done == bytes.size()) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Refuse(reason, CannotRead(static_cast<unsigned long>(errno)));
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    done = bytes.size();
  }
  bytes.resize(done);
  return true;
}

#endif

}  // namespace qm::refhost
