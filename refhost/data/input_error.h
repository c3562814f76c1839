// InputError: what is wrong with an input file, and where: the file, the
// 1-based line and the 1-based column (cell), each 0 when it does not apply.
#ifndef QUILLMARK_REFHOST_DATA_INPUT_ERROR_H_
#define QUILLMARK_REFHOST_DATA_INPUT_ERROR_H_

#include <string>

namespace qm::refhost {

struct InputError {
  std::string path;  // host path (GBK); empty: no file
  int line = 0;
  int column = 0;
  std::string message;  // GBK

  // "PATH:LINE:COLUMN: message", leaving out the parts that are 0 or empty;
  // `shownPath` is how the path appears (Console::ShowPath).
  std::string Format(const std::string& shownPath) const;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_INPUT_ERROR_H_
