// SlotOf: the slot of a virtual operation in its class's table, read from a
// pointer to member. Under the Itanium C++ ABI (GCC on Linux and on mingw)
// the pointer of a virtual member holds 1 + the operation's byte offset in
// the table; tests use it to check that named operations sit at their slots.
#ifndef QUILLMARK_TESTING_SLOT_OF_H_
#define QUILLMARK_TESTING_SLOT_OF_H_

#include <cstdint>
#include <cstring>

namespace qm::testing {

template <class Member>
int SlotOf(Member member) {
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  } rep;
  static_assert(sizeof(Member) == sizeof(Representation));
  std::memcpy(&rep, &member, sizeof rep);
  if ((rep.pointer & 1) == 0) return -1;  // not a virtual operation
  return static_cast<int>((rep.pointer - 1) / sizeof(void*));
}

// One row of a slot table: an operation's name, the slot SlotOf found for
// it and the slot it must sit at.
struct SlotCase {
  const char* name;
  int actual;
  int expected;
};

}  // namespace qm::testing

#endif  // QUILLMARK_TESTING_SLOT_OF_H_
