// Probes of the test program's heap. HeapProbe tells whether an object's
// memory was given back (LeakSanitizer reports leaks only natively and only
// at exit, and says nothing under wine); AllocationProbe records the largest
// request and can refuse requests as memory exhaustion would, so that a test
// can show that a reader never asks for more memory than a file could fill,
// and how it behaves when memory runs out.
//
// The probes' source replaces the global operator new and delete of the
// program that links it (with malloc and free underneath), so it is added to
// a test program's own sources, never to a library.
#ifndef QUILLMARK_TESTING_HEAP_PROBE_H_
#define QUILLMARK_TESTING_HEAP_PROBE_H_

#include <cstddef>

namespace qm::testing {

// While it lives, the probe records the blocks allocated and the frees made
// (one probe at a time, on any thread).
class HeapProbe {
 public:
  HeapProbe();
  ~HeapProbe();
  HeapProbe(const HeapProbe&) = delete;
  HeapProbe& operator=(const HeapProbe&) = delete;

  // The blocks allocated since the probe began that are still allocated.
  int LiveBlocks() const;
  // The same, counting only blocks of exactly `size` bytes.
  int LiveBlocksOfSize(std::size_t size) const;
  // How often the block at `address` was freed since the probe began.
  int FreesOf(const void* address) const;
  // True when more blocks were allocated than the probe can follow; the
  // answers above are then incomplete.
  bool overflowed() const;
};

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

#endif  // QUILLMARK_TESTING_HEAP_PROBE_H_
