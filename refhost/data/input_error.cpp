/*
 * Builds the text of an input error, giving a column only after a line and no place without a
 * path.
 */
#include "refhost/data/input_error.h"

namespace qm::refhost {

std::string InputError::Format(const std::string& shownPath) const {
  std::string out = path.empty() ? std::string() : shownPath;
  if (!path.empty() && line > 0) {
    out += ":" + std::to_string(line);
    if (column > 0) out += ":" + std::to_string(column);
  }
  return out.empty() ? message : out + ": " + message;
}

}  // namespace qm::refhost
