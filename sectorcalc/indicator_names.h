// IndicatorNames: the ordered names of a group's indicators.
//
// A group keeps its names here in position order and hands the host the
// IndicatorNameList record that lists them. The record points into this
// object, so the object is neither copied nor moved.
#ifndef QUILLMARK_SECTORCALC_INDICATOR_NAMES_H_
#define QUILLMARK_SECTORCALC_INDICATOR_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interface/indicator_interfaces.h"

namespace qm {

class IndicatorNames {
 public:
  IndicatorNames() = default;
  IndicatorNames(const IndicatorNames&) = delete;
  IndicatorNames& operator=(const IndicatorNames&) = delete;

  // Appends `name` (GBK) after the names already held.
  void Append(std::string_view name);

  std::size_t size() const { return texts_.size(); }
  // The name at `position`; `position` must be below size().
  const std::string& at(std::size_t position) const { return texts_[position]; }

  // The first position whose name equals `name` with ASCII letters folded
  // (double-byte characters compare exactly); -1 when none or `name` is null.
  int FindNoCase(const char* name) const;
  // The first position whose name equals `name` byte for byte; -1 when none
  // or `name` is null.
  int FindExact(const char* name) const;

  // The record listing the names; valid until the next Append.
  const IndicatorNameList* record() const { return &record_; }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
  IndicatorNameList record_{0, nullptr};
};

}  // namespace qm

#endif  // QUILLMARK_SECTORCALC_INDICATOR_NAMES_H_
