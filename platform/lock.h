// SharedLock: a slim reader-writer lock for short sections (not recursive),
// an SRWLOCK on Windows and a std::shared_mutex elsewhere, with scoped
// holds. Readers that only look share it; a writer holds it alone.
#ifndef QUILLMARK_PLATFORM_LOCK_H_
#define QUILLMARK_PLATFORM_LOCK_H_

#if defined(_WIN32)
#include <windows.h>
#else
#include <shared_mutex>
#endif

namespace qm {

class SharedLock {
 public:
  SharedLock() = default;
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

#if defined(_WIN32)
  void LockShared() { AcquireSRWLockShared(&lock_); }
  void UnlockShared() { ReleaseSRWLockShared(&lock_); }
  void Lock() { AcquireSRWLockExclusive(&lock_); }
  void Unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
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
