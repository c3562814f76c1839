// The two interfaces that every indicator group of the plug-in offers the
// host.
//
// An IndicatorGroup is what the host files in its GroupCatalog: it names
// the group's indicators, turns a name (and parameter values) into an
// output id and hands out the computing object, an IndicatorSet. The set
// fills the host's output buffer of one output for one sector, one 32-bit
// float per bar. Output ids come from the host's OutputTable; a set
// registers one id per output and may serve several outputs.
//
// Slot order is the declaration order (interface/abi.h gives the rules that
// keep it exact). The last operation of each interface is the destructor
// slot of the implementing class. Result codes: 0 success, 101 refused.
//
// Threads: a host computes several charts at once, so every operation of a
// group and of a set may be called on any thread, also while other
// operations of the same group or set (a Compute, a GetIndicatorId that
// creates a set) run on other threads. Release and the destructor slots
// are the exception: the host calls them last, when no other call on the
// object is in progress.
#ifndef QUILLMARK_INTERFACE_INDICATOR_INTERFACES_H_
#define QUILLMARK_INTERFACE_INDICATOR_INTERFACES_H_

#include <cstddef>
#include <cstdint>

#include "interface/abi.h"

namespace qm {

class CalcContext;

// Interface numbers that Query answers (besides 0).
constexpr int kIndicatorSetId = 117;
constexpr int kIndicatorGroupId = 120;

// Results of the group and set operations.
constexpr int kIndicatorOk = 0;
constexpr int kIndicatorRefused = 101;

// The names of a group's indicators as GetIndicatorNames hands them out:
// `count` NUL-terminated GBK texts in position order. Owned by the group,
// valid for the group's life.
struct IndicatorNameList {
  std::int32_t count;
  const char* const* names;
};
#if QM_TARGET_WIN32_I386
static_assert(sizeof(IndicatorNameList) == 8);
static_assert(offsetof(IndicatorNameList, names) == 4);
#endif

class IndicatorSet {
 public:
  // 0: this set for 0 and 117, null otherwise.
  virtual void* QM_CALL Query(int id) = 0;
  // 1: gives output `position` the id `id` (a set that registers its own
  // ids ignores it).
  virtual void QM_CALL SetOutputId(int position, int id) = 0;
  // 2: the output id of `position`, -1 for a position the set does not have.
  virtual int QM_CALL GetOutputId(int position) = 0;
  // 3: the number of outputs of the set.
  virtual int QM_CALL GetOutputCount() = 0;
  // 4: fills the buffer of output `outputId` in `context` (the host's, for
  // the duration of the call), one value per bar; 0, or 101 with the buffer
  // untouched. The two reserved arguments are ignored. Any thread.
  virtual int QM_CALL Compute(CalcContext* context, std::int32_t reserved1,
                              std::int32_t reserved2, int outputId) = 0;
  // 5: writes the name of output `outputId` into `buffer` (the caller's,
  // sized by the interface's contract); an unknown id leaves it untouched.
  virtual void QM_CALL GetOutputName(char* buffer, int outputId) = 0;
  // 6 to 9: the host's own purposes; fixed answers 0, 0, nothing, 0.
  virtual int QM_CALL Reserved6(std::int32_t value) = 0;
  virtual int QM_CALL Reserved7() = 0;
  virtual void QM_CALL Reserved8(std::int32_t value) = 0;
  virtual int QM_CALL Reserved9(std::int32_t value) = 0;
  // 10: the destructor slot: destroys the set, frees it when bit 0 of
  // `flags` is set; returns the object's address.
  virtual void* QM_CALL Destroy(std::uint32_t flags) = 0;

 protected:
  ~IndicatorSet() = default;
};

class IndicatorGroup {
 public:
  // 0: this group for 0 and 120, null otherwise.
  virtual void* QM_CALL Query(int id) = 0;
  // 1: the number of parameters the group's indicators take.
  virtual int QM_CALL GetParamCount() = 0;
  // 2: writes 0 to *info.
  virtual void QM_CALL GetParamInfo(std::int32_t* info) = 0;
  // 3: the position of indicator `name` (case of ASCII letters ignored),
  // -1 if the group has none.
  virtual int QM_CALL FindIndicator(const char* name) = 0;
  // 4: destroys the group and frees it; every pointer it handed out dies
  // with it.
  virtual void QM_CALL Release() = 0;
  // 5: the group's name; owned by the group.
  virtual const char* QM_CALL GetGroupName() = 0;
  // 6: writes the output id of indicator `name` for the `count` parameter
  // values `params` (the caller's) to *outputId; 0, or 101 when refused.
  virtual int QM_CALL GetIndicatorId(const float* params, int count, int* outputId,
                                     const char* name) = 0;
  // 7: the set that computes the indicators for these parameters, owned by
  // the group; null when none does.
  virtual IndicatorSet* QM_CALL GetIndicatorSet(const float* params, int count) = 0;
  // 8: writes the address of the group's name list (owned by the group) to *names.
  virtual void QM_CALL GetIndicatorNames(const IndicatorNameList** names) = 0;
  // 9: the destructor slot: destroys the group, frees it when bit 0 of
  // `flags` is set; returns the object's address.
  virtual void* QM_CALL Destroy(std::uint32_t flags) = 0;

 protected:
  ~IndicatorGroup() = default;
};

}  // namespace qm

#endif  // QUILLMARK_INTERFACE_INDICATOR_INTERFACES_H_
