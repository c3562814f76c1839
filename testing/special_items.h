// Special items for the tests of the data root's readers: what stands at a
// path where a file is expected, made on purpose.
#ifndef QUILLMARK_TESTING_SPECIAL_ITEMS_H_
#define QUILLMARK_TESTING_SPECIAL_ITEMS_H_

#include <string>

#if !defined(_WIN32)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "refhost/data/host_files.h"

namespace qm::testing {

// Makes a `kind` ("folder", "fifo", "device": a link to /dev/zero, or
// "socket") at `path`; false where the system cannot (under Windows only a
// folder can be made).
inline bool MakeSpecialItem(const std::string& kind, const std::string& path) {
  if (kind == "folder") return refhost::MakeDirectories(path);
#if defined(_WIN32)
  return false;
#else
  if (kind == "fifo") return ::mkfifo(path.c_str(), 0644) == 0;
  if (kind == "device") return ::symlink("/dev/zero", path.c_str()) == 0;
  if (kind != "socket") return false;
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return made;
#endif
}

}  // namespace qm::testing

#endif  // QUILLMARK_TESTING_SPECIAL_ITEMS_H_
