#include "platform/lock.h"

#if defined(_WIN32)
#include <windows.h>

namespace qm {
namespace {

// The header keeps the SRWLOCK as one void*: it must be exactly that big,
// no more strictly aligned, and unlocked when zero (SRWLOCK_INIT).
static_assert(sizeof(SRWLOCK) == sizeof(void*));
static_assert(alignof(SRWLOCK) <= alignof(void*));
constexpr SRWLOCK kUnlocked = SRWLOCK_INIT;
static_assert(kUnlocked.Ptr == nullptr);

PSRWLOCK AsSrwLock(void*& state) { return reinterpret_cast<PSRWLOCK>(&state); }

}  // namespace

void SharedLock::LockShared() { AcquireSRWLockShared(AsSrwLock(state_)); }
void SharedLock::UnlockShared() { ReleaseSRWLockShared(AsSrwLock(state_)); }
void SharedLock::Lock() { AcquireSRWLockExclusive(AsSrwLock(state_)); }
void SharedLock::Unlock() { ReleaseSRWLockExclusive(AsSrwLock(state_)); }

}  // namespace qm
#endif  // Natively the header's inline std::shared_mutex is the whole lock.
