/*
 * Loads a file in two stages: one read of the length reported at opening, then chunks until a read
 * returns nothing.
 */
#include "refhost/data/text_file.h"

#include "platform/file.h"

namespace qm::refhost {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  InputFile file;
  if (!file.Open(path)) return false;
  const std::int64_t length = file.Length();
  // Tested before the cast, which would turn a negative length into a huge size.
  if (length < 0 || static_cast<std::uint64_t>(length) > bytes.max_size()) return false;
  bytes.resize(static_cast<std::size_t>(length));
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  // A file that grew meanwhile: read the rest too.
  char chunk[65536];
  for (std::size_t got; (got = file.Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
  return true;
}

}  // namespace qm::refhost
