/*
 * Keeps the names in position order, rebuilds the host's record on every append and answers
 * lookups by a linear search in which the first match wins.
 */
#include "sectorcalc/indicator_names.h"

#include "platform/gbk.h"

namespace qm {

void IndicatorNames::Append(std::string_view name) {
  texts_.emplace_back(name);
  // Appending may move every text; the record is rebuilt from scratch.
  pointers_.clear();
  // Short texts may be stored inside the string objects, so pointers taken before a move could
  // dangle.
  for (const std::string& text : texts_) pointers_.push_back(text.c_str());
  record_.count = static_cast<std::int32_t>(pointers_.size());
  record_.names = pointers_.data();
}

int IndicatorNames::FindNoCase(const char* name) const {
  if (name == nullptr) return -1;
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (gbk::CompareNoCase(texts_[i], name) == 0) return static_cast<int>(i);
  return -1;
}

int IndicatorNames::FindExact(const char* name) const {
  if (name == nullptr) return -1;
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (gbk::Compare(texts_[i], name) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace qm
