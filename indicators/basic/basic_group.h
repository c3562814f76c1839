// Folder indicators/basic/ (library qm_basic): the eleven basic sector
// indicators. Uses sectorcalc/ and what it uses, never indicators/pricestat/.
//
// CBasicIndicatorGroup: the group "板块基本指标" of the eleven basic sector
// indicators (basic_indicators.h), and CBasicIndicatorSet, its one
// computing set.
//
// The group embeds its set and registers the set with the host's
// OutputTable once per indicator at construction, position 0 first, so
// that the set holds eleven output ids; destruction withdraws them in the
// same order. The indicators take no parameters: requests with parameter
// values are refused. The host owns the group once it is filed and ends it
// with Release; the set lives and dies with the group. The group holds a
// reference to the plug-in core it was made with (plugin_core.h), whose
// history and series its computations read, also after the plug-in object
// ended.
#ifndef QUILLMARK_INDICATORS_BASIC_BASIC_GROUP_H_
#define QUILLMARK_INDICATORS_BASIC_BASIC_GROUP_H_

#include <cstdint>

#include "indicators/basic/basic_indicators.h"
#include "interface/indicator_interfaces.h"
#include "sectorcalc/indicator_names.h"
#include "plugin/module_state.h"
#include "plugin/plugin_core.h"

namespace qm {

class CBasicIndicatorGroup;
class IndicatorRegistry;
class OutputTable;

// The capacity of the buffer that GetOutputName of the basic set fills:
// at most 50 bytes of name and the terminating NUL.
constexpr int kBasicOutputNameSize = 51;

class CBasicIndicatorSet final : public IndicatorSet {
 public:
  // A set of `owner`, every output id -1 until the owner registers them.
  explicit CBasicIndicatorSet(CBasicIndicatorGroup* owner);
  CBasicIndicatorSet(const CBasicIndicatorSet&) = delete;
  CBasicIndicatorSet& operator=(const CBasicIndicatorSet&) = delete;
  ~CBasicIndicatorSet() = default;

  void* QM_CALL Query(int id) override;
  // No effect: the set's ids are those the owner registered.
  void QM_CALL SetOutputId(int position, int id) override;
  int QM_CALL GetOutputId(int position) override;
  // Always 11.
  int QM_CALL GetOutputCount() override;
  // basic_compute.cpp.
  int QM_CALL Compute(CalcContext* context, std::int32_t reserved1, std::int32_t reserved2,
                      int outputId) override;
  // Writes the name of the first position holding `outputId`, truncated
  // to fit kBasicOutputNameSize bytes with its NUL.
  void QM_CALL GetOutputName(char* buffer, int outputId) override;
  int QM_CALL Reserved6(std::int32_t value) override;
  int QM_CALL Reserved7() override;
  void QM_CALL Reserved8(std::int32_t value) override;
  int QM_CALL Reserved9(std::int32_t value) override;
  // Does nothing: the embedded set ends only with its group.
  void* QM_CALL Destroy(std::uint32_t flags) override;

  // The first position (0 to 10) whose output id is `outputId`, or -1.
  int PositionOf(int outputId) const;

 private:
  friend class CBasicIndicatorGroup;

  CBasicIndicatorGroup* owner_;
  std::int32_t ids_[kBasicIndicatorCount];
};

// The eleven outputs of the sector of `context` over its bars, from one
// walk over the sector's members in `core`'s current snapshot, into
// outputs[position] (room for GetBarCount() values each): every value the
// one Compute of that position writes, for the tools in this process that
// want every output of a sector at once (the Python package); a host asks
// Compute output by output. kIndicatorOk; kIndicatorRefused, writing
// nothing, for no context, no bars or no security, as Compute refuses.
int ComputeBasicSector(const PluginCore* core, CalcContext* context,
                       float* const outputs[kBasicIndicatorCount]);

class CBasicIndicatorGroup final : public IndicatorGroup {
 public:
  // Takes the OutputTable of `registry` (null: none, and nothing is
  // registered) and registers the eleven outputs; computes on `core`'s
  // history and series (null: no sector has members). Allocate with new:
  // the group ends through Release or Destroy.
  CBasicIndicatorGroup(IndicatorRegistry* registry, CoreRef core);
  CBasicIndicatorGroup(const CBasicIndicatorGroup&) = delete;
  CBasicIndicatorGroup& operator=(const CBasicIndicatorGroup&) = delete;

  void* QM_CALL Query(int id) override;
  // 0: the basic indicators take no parameters.
  int QM_CALL GetParamCount() override;
  void QM_CALL GetParamInfo(std::int32_t* info) override;
  int QM_CALL FindIndicator(const char* name) override;
  void QM_CALL Release() override;
  const char* QM_CALL GetGroupName() override;
  // 101 when `count` is not 0 or the name is not the group's.
  int QM_CALL GetIndicatorId(const float* params, int count, int* outputId,
                             const char* name) override;
  // The embedded set when `count` is 0, null otherwise.
  IndicatorSet* QM_CALL GetIndicatorSet(const float* params, int count) override;
  void QM_CALL GetIndicatorNames(const IndicatorNameList** names) override;
  void* QM_CALL Destroy(std::uint32_t flags) override;

  const IndicatorNames& names() const { return names_; }
  PluginCore* core() const { return core_.get(); }

 private:
  // Withdraws the eleven outputs, position 0 first.
  template <class T>
  friend void* DestroySlot(T*, std::uint32_t);
  ~CBasicIndicatorGroup();

  CoreRef core_;
  IndicatorNames names_;
  OutputTable* outputs_;
  CBasicIndicatorSet set_;
  char groupName_[52];
};

}  // namespace qm

#endif  // QUILLMARK_INDICATORS_BASIC_BASIC_GROUP_H_
