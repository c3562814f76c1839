// The calling convention of the binary interface between the host and the
// plug-in.
//
// The host calls interface operations as member functions of its compiler:
// on 32-bit Windows that is thiscall (the object in ECX, the callee pops the
// arguments). Every operation of every interface, ours and the host's, is
// declared with QM_CALL so that the convention is stated once. Natively (the
// unit-test build) it is the platform's default member convention.
//
// Rules that keep the slot tables exact (checked by the conformance test):
//  - interfaces are abstract classes without data members;
//  - operations sit in declaration order, one slot each, no overloads;
//  - no C++ virtual destructor in an interface or an implementation (GCC
//    would give it two slots); the destructor slot is an ordinary operation
//    taking a flag, which frees the object when bit 0 is set.
#ifndef QUILLMARK_INTERFACE_ABI_H_
#define QUILLMARK_INTERFACE_ABI_H_

#include <cstdint>
#include <memory>

#if defined(_WIN32) && defined(__i386__)
#define QM_CALL __attribute__((thiscall))
#else
#define QM_CALL
#endif

// True when compiling for the product's own target, where records that
// cross the boundary must have the host's byte layout.
#if defined(_WIN32) && defined(__i386__)
#define QM_TARGET_WIN32_I386 1
#else
#define QM_TARGET_WIN32_I386 0
#endif

// Bit 0 of the destructor slot's flag: free the object's memory as well.
constexpr std::uint32_t kDestroyFree = 1;

// Ends an object through its destructor slot, with the free bit, as the
// host ends the objects it owns.
struct DestroySlotDeleter {
  template <class T>
  void operator()(T* object) const {
    object->Destroy(kDestroyFree);
  }
};

// Sole ownership of an object whose life ends through its destructor slot.
template <class T>
using SlotOwned = std::unique_ptr<T, DestroySlotDeleter>;

#endif  // QUILLMARK_INTERFACE_ABI_H_
