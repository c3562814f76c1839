// The library's module state and the frame of every operation the host calls.
//
// A host loads several plug-in libraries into one process and calls into
// them on its own threads. Each operation of ours makes this library's
// module state current for the duration of the call (so that resources are
// looked up in this library) and restores the caller's on return; and no
// exception ever crosses back into the host: a failure inside the call turns
// into the operation's documented failure result.
#ifndef QUILLMARK_PLUGIN_MODULE_STATE_H_
#define QUILLMARK_PLUGIN_MODULE_STATE_H_

#include <cstdint>
#include <utility>

#include "interface/host_types.h"
#include "interface/abi.h"

namespace qm {

struct ModuleState {
  ModuleHandle resources;  // where this library's resources are looked up
};

// The module state current on this thread: this library's inside one of its
// operations, null outside.
const ModuleState* CurrentModuleState();

// Makes this library's module state current until the end of the scope,
// then restores the one that was current before (scopes nest).
class ModuleScope {
 public:
  ModuleScope();
  ~ModuleScope();
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

 private:
  const ModuleState* previous_;
};

// Runs `body` as an operation called by the host: within a ModuleScope, and
// with any exception turned into the result `failure`.
template <class R, class Body>
R HostCall(R failure, Body&& body) noexcept {
  ModuleScope scope;
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

// The same for operations without a result.
template <class Body>
void HostCall(Body&& body) noexcept {
  ModuleScope scope;
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

// The destructor slot of each of our implementations (interface/abi.h): within
// a ModuleScope, ends `object` and frees its memory when bit 0 of `flags` is
// set; returns the object's address either way. A class with a private
// destructor befriends it.
template <class T>
void* DestroySlot(T* object, std::uint32_t flags) {
  ModuleScope scope;
  if (flags & kDestroyFree) {
    delete object;
  } else {
    object->~T();
  }
  return object;
}

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_MODULE_STATE_H_
