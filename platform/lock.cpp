/*
 * Forwards construction, destruction, Enter and Leave to a Win32 critical section on Windows and
 * to mutex_ elsewhere; each Enter needs a Leave on the same thread.
 */
#include "platform/lock.h"

namespace qm {

#if defined(_WIN32)
CriticalSection::CriticalSection() { InitializeCriticalSection(&section_); }
CriticalSection::~CriticalSection() { DeleteCriticalSection(&section_); }
void CriticalSection::Enter() { EnterCriticalSection(&section_); }
void CriticalSection::Leave() { LeaveCriticalSection(&section_); }
#else
CriticalSection::CriticalSection() = default;
CriticalSection::~CriticalSection() = default;
void CriticalSection::Enter() { mutex_.lock(); }
void CriticalSection::Leave() { mutex_.unlock(); }
#endif

}  // namespace qm
