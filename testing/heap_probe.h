// A probe of the test program's heap, for tests that must see whether an
// object's memory was given back: LeakSanitizer reports leaks only natively
// and only at exit, and says nothing under wine.
//
// The probe's source replaces the global operator new and delete of the
// program that links it (with malloc and free underneath), so it is added to
// a test program's own sources, never to a library, and not beside another
// replacement (history/allocation_probe.cpp).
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

}  // namespace qm::testing

#endif  // QUILLMARK_TESTING_HEAP_PROBE_H_
