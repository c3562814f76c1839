// Whole input files read into memory, for the host's CSV readers.
#ifndef QUILLMARK_REFHOST_DATA_TEXT_FILE_H_
#define QUILLMARK_REFHOST_DATA_TEXT_FILE_H_

#include <string>

namespace qm::refhost {

// Reads the whole file at the host path `path` into `bytes`. False when it
// cannot be opened or read to its end; `bytes` is then unspecified.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_TEXT_FILE_H_
