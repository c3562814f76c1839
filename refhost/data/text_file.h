// Whole input files read into memory, for the host's CSV readers.
#ifndef QUILLMARK_REFHOST_DATA_TEXT_FILE_H_
#define QUILLMARK_REFHOST_DATA_TEXT_FILE_H_

#include <string>

namespace qm::refhost {

// Reads the whole file at the host path `path` into `bytes`. Only a
// regular file (or a link to one) is read: anything else is refused
// without being opened for reading, so that a FIFO never makes the read
// wait for a writer and a device (/dev/zero) is never read without end.
// False when it is not a regular file or cannot be opened or read to its
// end; `bytes` is then unspecified, and `reason`, when given, says why in
// words that follow the path in a message: "not a regular file (a FIFO)"
// and the like (host_files.h NotRegularFileText), "the file does not
// exist", or "cannot read the file: " and the system's reason.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* reason = nullptr);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_TEXT_FILE_H_
