/*
 * The replaced new operators all go through Allocate, which checks file-level atomics that a live
 * AllocationProbe arms and disarms. Probes share this state, so only one may live at a time.
 */
#include "history/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace qm::testing {
namespace {

std::atomic<bool> probing{false};
std::atomic<std::size_t> limitBytes{std::numeric_limits<std::size_t>::max()};
std::atomic<std::size_t> largestRequest{0};
std::atomic<int> refusedRequests{0};
std::atomic<int> grantedAboveLimit{0};

void* Allocate(std::size_t size) {
  if (probing.load()) {
    std::size_t seen = largestRequest.load();
    // A failed exchange reloads seen, so the loop ends once this size is stored or a larger one is
    // already there.
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
    }
    // Only oversized requests use up a grant: with granted 2, fetch_sub returns 2, 1, then 0, so
    // the third is refused.
    if (size > limitBytes.load() && grantedAboveLimit.fetch_sub(1) <= 0) {
      ++refusedRequests;
      throw std::bad_alloc();
    }
  }
  // malloc(0) may return null, which would look like exhaustion.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

AllocationProbe::AllocationProbe(std::size_t limit, int granted) {
  limitBytes = limit;
  grantedAboveLimit = granted;
  largestRequest = 0;
  refusedRequests = 0;
  // Armed last, so no request is judged by old limits or counts.
  probing = true;
}

AllocationProbe::~AllocationProbe() {
  probing = false;
  limitBytes = std::numeric_limits<std::size_t>::max();
}

std::size_t AllocationProbe::largest() const { return largestRequest.load(); }

int AllocationProbe::refused() const { return refusedRequests.load(); }

}  // namespace qm::testing

void* operator new(std::size_t size) { return qm::testing::Allocate(size); }
void* operator new[](std::size_t size) { return qm::testing::Allocate(size); }
// Refusals reach nothrow callers as null.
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
// Memory comes from malloc whether or not a probe lives, so free always matches.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
