// The one way a fuzz target reports a broken property: a message and an
// abort, which libFuzzer records as a crash with its input.
#ifndef QUILLMARK_FUZZ_FUZZ_CHECK_H_
#define QUILLMARK_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

namespace qm::fuzz {

inline void Check(bool condition, const char* target, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
  }
}

}  // namespace qm::fuzz

#endif  // QUILLMARK_FUZZ_FUZZ_CHECK_H_
