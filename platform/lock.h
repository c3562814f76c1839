// CriticalSection: a non-recursive-use mutual exclusion lock for short
// sections, a Win32 critical section on Windows and a std::mutex elsewhere,
// with a scoped guard.
#ifndef QUILLMARK_PLATFORM_LOCK_H_
#define QUILLMARK_PLATFORM_LOCK_H_

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

namespace qm {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  void Leave();

 private:
#if defined(_WIN32)
  CRITICAL_SECTION section_;
#else
  std::mutex mutex_;
#endif
};

// Holds the section from construction to the end of the scope.
class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~ScopedLock() { section_.Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_LOCK_H_
