/*
 * Routes the program's operator new and delete through malloc and free and records what passes.
 * Allocate first applies the limit of an AllocationProbe, then enters the block in a shared record
 * while a HeapProbe lives; Free takes it out and notes its address. The probe objects hold no
 * state themselves: their constructors reset these globals and switch them on, and their
 * destructors switch them off.
 */
#include "testing/heap_probe.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

namespace qm::testing {
namespace {

// The probe's record, in fixed arrays: recording must not allocate.
constexpr int kMaxBlocks = 4096;
constexpr int kMaxFrees = 4096;

struct Block {
  const void* address;
  std::size_t size;
};

struct Record {
  std::mutex mutex;
  bool probing = false;
  bool overflowed = false;
  Block live[kMaxBlocks];
  int liveCount = 0;
  const void* freed[kMaxFrees];
  int freedCount = 0;
};

// Built on first use, so allocations made while other files' statics are initialised already find
// a constructed mutex.
Record& TheRecord() {
  static Record record;
  return record;
}

// The allocation probe's state; atomics, so that requests on any thread
// read it without a lock.
std::atomic<bool> limiting{false};
std::atomic<std::size_t> limitBytes{std::numeric_limits<std::size_t>::max()};
std::atomic<std::size_t> largestRequest{0};
std::atomic<int> refusedRequests{0};
std::atomic<int> grantedAboveLimit{0};

void* Allocate(std::size_t size) {
  if (limiting.load()) {
    std::size_t seen = largestRequest.load();
    // A failed exchange reloads `seen`, so the loop ends once this size is stored or another
    // thread has stored one at least as large.
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
    }
    // fetch_sub yields the count before the subtraction: with 2 granted, the first two oversized
    // requests see 2 and 1 and pass, the third sees 0 and is refused. Requests within the limit
    // use up no grant.
    if (size > limitBytes.load() && grantedAboveLimit.fetch_sub(1) <= 0) {
      ++refusedRequests;
      throw std::bad_alloc();
    }
  }
  // malloc(0) may return null, which would look like exhaustion; the record still keeps the
  // requested size, 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.probing) {
    if (r.liveCount < kMaxBlocks)
      r.live[r.liveCount++] = {p, size};
    else
      r.overflowed = true;
  }
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  Record& r = TheRecord();
  {
    // The entry goes before the memory does: once freed, the address could be handed to another
    // thread, whose new entry would then be removed instead.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.probing) {
      for (int i = 0; i < r.liveCount; ++i) {
        if (r.live[i].address == p) {
          // The last entry fills the gap, so the live blocks are in no particular order.
          r.live[i] = r.live[--r.liveCount];
          break;
        }
      }
      // Blocks from before the probe are noted here too, though they were never in `live`.
      if (r.freedCount < kMaxFrees)
        r.freed[r.freedCount++] = p;
      else
        r.overflowed = true;
    }
  }
  std::free(p);
}

}  // namespace

HeapProbe::HeapProbe() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.probing = true;
  r.overflowed = false;
  r.liveCount = 0;
  r.freedCount = 0;
}

HeapProbe::~HeapProbe() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.probing = false;
}

int HeapProbe::LiveBlocks() const {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.liveCount;
}

int HeapProbe::LiveBlocksOfSize(std::size_t size) const {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  int count = 0;
  for (int i = 0; i < r.liveCount; ++i)
    if (r.live[i].size == size) ++count;
  return count;
}

int HeapProbe::FreesOf(const void* address) const {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  int count = 0;
  for (int i = 0; i < r.freedCount; ++i)
    if (r.freed[i] == address) ++count;
  return count;
}

bool HeapProbe::overflowed() const {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.overflowed;
}

AllocationProbe::AllocationProbe(std::size_t limit, int granted) {
  limitBytes = limit;
  grantedAboveLimit = granted;
  largestRequest = 0;
  refusedRequests = 0;
  // Set last, so that a request that sees it finds the new limit and counters in place.
  limiting = true;
}

AllocationProbe::~AllocationProbe() {
  limiting = false;
  limitBytes = std::numeric_limits<std::size_t>::max();
}

std::size_t AllocationProbe::largest() const { return largestRequest.load(); }

int AllocationProbe::refused() const { return refusedRequests.load(); }

}  // namespace qm::testing

void* operator new(std::size_t size) { return qm::testing::Allocate(size); }
void* operator new[](std::size_t size) { return qm::testing::Allocate(size); }
// Must not throw, so a refused request shows up as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return qm::testing::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return qm::testing::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { qm::testing::Free(p); }
void operator delete[](void* p) noexcept { qm::testing::Free(p); }
void operator delete(void* p, std::size_t) noexcept { qm::testing::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { qm::testing::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { qm::testing::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { qm::testing::Free(p); }
