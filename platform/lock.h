// SharedLock: a slim reader-writer lock for short sections (not recursive),
// an SRWLOCK on Windows and a std::shared_mutex elsewhere, with scoped
// holds. Readers that only look share it; a writer holds it alone.
//
// The portable core (the series cache, the groups, everything their headers
// reach) includes this header, and on Windows it must not bring <windows.h>
// with it: that header defines macros over ordinary names (GetObject,
// ReplaceFile, LoadIcon, ...), and every portable object would depend on
// it. So on Windows the lock is held as one opaque pointer-sized value, the
// size and alignment of an SRWLOCK, whose all-zero state is SRWLOCK_INIT,
// and the four operations are out-of-line calls in lock.cpp, the only file
// that includes <windows.h> for it. Each only forwards to one system
// function, so the extra call costs little beside the locking itself.
// Natively the shared_mutex stays inline: <shared_mutex> defines no such
// macros.
#ifndef QUILLMARK_PLATFORM_LOCK_H_
#define QUILLMARK_PLATFORM_LOCK_H_

#if !defined(_WIN32)
#include <shared_mutex>
#endif

namespace qm {

class SharedLock {
 public:
  SharedLock() = default;
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

#if defined(_WIN32)
  // Takes the lock shared; waits while a writer holds it.
  void LockShared();
  // Gives up a shared hold taken by this thread.
  void UnlockShared();
  // Takes the lock alone; waits while anyone else holds it.
  void Lock();
  // Gives up the exclusive hold taken by this thread.
  void Unlock();

 private:
  // The SRWLOCK itself (lock.cpp checks that it fits); null is unlocked.
  void* state_ = nullptr;
#else
  void LockShared() { mutex_.lock_shared(); }
  void UnlockShared() { mutex_.unlock_shared(); }
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::shared_mutex mutex_;
#endif
};

// Holds `lock` shared from construction to the end of the scope.
class SharedHold {
 public:
  explicit SharedHold(SharedLock& lock) : lock_(lock) { lock_.LockShared(); }
  ~SharedHold() { lock_.UnlockShared(); }
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;

 private:
  SharedLock& lock_;
};

// Holds `lock` exclusively from construction to the end of the scope.
class ExclusiveHold {
 public:
  explicit ExclusiveHold(SharedLock& lock) : lock_(lock) { lock_.Lock(); }
  ~ExclusiveHold() { lock_.Unlock(); }
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;

 private:
  SharedLock& lock_;
};

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_LOCK_H_
