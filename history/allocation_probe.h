// A probe of the test program's heap: it replaces the global operator new of
// the history tests, records the largest single request, and can refuse
// requests above a limit as memory exhaustion would. It lets a test show
// that a reader never asks for more memory than a file could fill, and how
// the reader behaves when memory runs out.
#ifndef QUILLMARK_HISTORY_ALLOCATION_PROBE_H_
#define QUILLMARK_HISTORY_ALLOCATION_PROBE_H_

#include <cstddef>

namespace qm::testing {

// While it lives, the probe records requests and refuses (with
// std::bad_alloc) requests larger than `limit` bytes, except for the first
// `granted` of them: with a limit of 0, AllocationProbe(0, k) lets exactly k
// allocations succeed and makes every later one fail.
class AllocationProbe {
 public:
  explicit AllocationProbe(std::size_t limit, int granted = 0);
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // The largest request made while the probe lived, refused ones included.
  std::size_t largest() const;
  // The number of refused requests.
  int refused() const;
};

}  // namespace qm::testing

#endif  // QUILLMARK_HISTORY_ALLOCATION_PROBE_H_
