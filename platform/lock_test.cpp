// SharedLock's two promises: readers hold it together, and a writer holds it
// alone, against readers and writers alike. Runs under ThreadSanitizer as
// well, and under wine on the Windows lock.
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qm {
namespace {

using std::chrono::milliseconds;

// Waits up to ten seconds for `flag`; true once it is set.
bool WaitFor(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(SharedLock, ReadersHoldItTogether) {
  SharedLock lock;
  std::atomic<bool> otherHolds{false};
  std::atomic<bool> done{false};
  std::thread other;
  {
    SharedHold hold(lock);
    other = std::thread([&] {
      SharedHold otherHold(lock);
      otherHolds = true;
      WaitFor(done);
    });
    // The other reader gets in while this one still holds the lock.
    EXPECT_TRUE(WaitFor(otherHolds));
    done = true;
  }
  other.join();
}

// Holds `lock` alone or shared, as `alone` says, to the end of the scope.
class Hold {
 public:
  Hold(SharedLock& lock, bool alone) : lock_(lock), alone_(alone) {
    if (alone_) lock_.Lock(); else lock_.LockShared();
  }
  ~Hold() {
    if (alone_) lock_.Unlock(); else lock_.UnlockShared();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  SharedLock& lock_;
  const bool alone_;
};

TEST(SharedLock, AWriterAndAReaderNeverHoldItTogether) {
  const struct {
    const char* what;
    bool firstAlone;
  } cases[] = {{"a writer waits for a reader", false}, {"a reader waits for a writer", true}};
  for (const auto& c : cases) {
    SharedLock lock;
    std::atomic<bool> secondHolds{false};
    std::thread second;
    {
      Hold first(lock, c.firstAlone);
      second = std::thread([&] {
        Hold other(lock, !c.firstAlone);
        secondHolds = true;
      });
      std::this_thread::sleep_for(milliseconds(50));
      EXPECT_FALSE(secondHolds.load()) << c.what;
    }
    second.join();
    EXPECT_TRUE(secondHolds.load()) << c.what;
  }
}

// Writers change two plain counters together; readers must never see them
// apart, and no increment may be lost. The readers read a fixed number of
// times and yield in between, so that a lock that prefers readers (as the
// native one may) cannot starve the writers.
TEST(SharedLock, WritersAreAloneAndReadersSeeWholeChanges) {
  constexpr int kWriters = 4;
  constexpr int kReaders = 4;
  constexpr int kIncrements = 20000;
  constexpr int kReads = 20000;
  SharedLock lock;
  long first = 0;
  long second = 0;
  std::vector<int> torn(kReaders, 0);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIncrements; ++i) {
        ExclusiveHold hold(lock);
        ++first;
        ++second;
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&, r] {
      for (int i = 0; i < kReads; ++i) {
        {
          SharedHold hold(lock);
          if (first != second) ++torn[r];
        }
        std::this_thread::yield();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(first, long{kWriters} * kIncrements);
  EXPECT_EQ(second, long{kWriters} * kIncrements);
  for (int r = 0; r < kReaders; ++r) EXPECT_EQ(torn[r], 0) << "reader " << r;
}

}  // namespace
}  // namespace qm
