// Folder indicators/pricestat/ (library qm_pricestat): the constituents'
// price median and mean. Uses sectorcalc/ and what it uses, never
// indicators/basic/.
//
// CPriceStatGroup: the group "日期成分股股价", the median and the mean of the
// prices of a sector's members on each day, and CPriceStatSeries, its
// computing objects.
//
// The group takes one parameter, which only shows in the output names
// ("股价中位数(5)"). It creates a series on demand, at the first request for
// the id of one of its indicators with parameter values; the series
// registers its two outputs with the host's OutputTable. A series accepts
// every request that carries exactly one parameter value, whatever the
// value, so all such requests share the first series. The group owns its
// series and withdraws their outputs when it ends; the host owns the group
// once it is filed and ends it with Release.
//
// The group holds a reference to the plug-in core it was made with
// (plugin_core.h); its series compute on that core's history and series,
// also after the plug-in object ended.
//
// The host may call the group's operations on any thread, also while other
// operations of the group and computations run on other threads (see
// IndicatorGroup); Release and Destroy come last, when no other call is in
// progress. A lock keeps the list of series whole: lookups share it, the
// request that creates a series holds it alone.
#ifndef QUILLMARK_INDICATORS_PRICESTAT_PRICE_STAT_GROUP_H_
#define QUILLMARK_INDICATORS_PRICESTAT_PRICE_STAT_GROUP_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interface/indicator_interfaces.h"
#include "sectorcalc/indicator_names.h"
#include "interface/abi.h"
#include "platform/lock.h"
#include "plugin/module_state.h"
#include "plugin/plugin_core.h"

namespace qm {

class CPriceStatGroup;
class IndicatorRegistry;
class OutputTable;

constexpr int kPriceStatCount = 2;

// The capacity of the buffer that GetOutputName of a series fills, its
// terminating NUL included.
constexpr std::size_t kPriceStatOutputNameSize = 23;

// Writes "name(parameter)" into `out` (capacity `size`), cut to fit at a
// character boundary and always terminated; nothing when `size` is 0.
void FormatParamName(char* out, std::size_t size, std::string_view name, std::uint32_t parameter);

// `value` truncated toward zero, as the x86 conversion does it: NaN and
// values outside the 32-bit range give the lowest 32-bit integer.
std::int32_t TruncateToInt32(float value);

class CPriceStatSeries final : public IndicatorSet {
 public:
  // A series for `owner` with the parameter params[0] (truncated toward
  // zero); registers its two outputs, position 0 first. `params` must hold
  // at least one value. Allocate with new: the owner ends it with Destroy.
  CPriceStatSeries(const float* params, int count, CPriceStatGroup* owner);
  CPriceStatSeries(const CPriceStatSeries&) = delete;
  CPriceStatSeries& operator=(const CPriceStatSeries&) = delete;

  void* QM_CALL Query(int id) override;
  // Gives position 0 or 1 the id `id`; other positions: no effect.
  void QM_CALL SetOutputId(int position, int id) override;
  int QM_CALL GetOutputId(int position) override;
  // Always 2.
  int QM_CALL GetOutputCount() override;
  // Needs the buffers of both outputs in `context`; writes the one of
  // `outputId`: for each bar the median (position 0) or the mean (1) of the
  // prices of the sector's members that day, each member counting once per
  // listing. A member's price is read at the bar that its series' FindDate
  // gives, whatever that bar's date; a member without a series, or whose
  // FindDate finds no bar, counts as 0.
  int QM_CALL Compute(CalcContext* context, std::int32_t reserved1, std::int32_t reserved2,
                      int outputId) override;
  // Writes "name(parameter)" of the first position holding `outputId`,
  // within kPriceStatOutputNameSize bytes.
  void QM_CALL GetOutputName(char* buffer, int outputId) override;
  int QM_CALL Reserved6(std::int32_t value) override;
  int QM_CALL Reserved7() override;
  void QM_CALL Reserved8(std::int32_t value) override;
  int QM_CALL Reserved9(std::int32_t value) override;
  // Frees the names only; the owner withdraws the outputs.
  void* QM_CALL Destroy(std::uint32_t flags) override;

  // True when `params` is present and `count` is exactly 1.
  static bool Accepts(const float* params, int count);
  // Accepts(params, count) and `name` is one of the series' names exactly.
  bool Matches(const char* name, const float* params, int count) const;
  // The id of the first position named exactly `name`, -1 if none.
  int OutputIdOf(const char* name) const;
  // The first position (0, then 1) holding `outputId`, -1 if none.
  int PositionOf(int outputId) const;
  std::int32_t parameter() const { return parameter_; }

 private:
  template <class T>
  friend void* DestroySlot(T*, std::uint32_t);
  ~CPriceStatSeries() = default;

  // The position named exactly `name`, -1 if none.
  int NameIndex(const char* name) const;

  CPriceStatGroup* owner_;
  std::int32_t ids_[kPriceStatCount] = {-1, -1};
  std::vector<std::string> names_;
  std::int32_t parameter_;
};

// Both outputs of the sector of `context` over its bars, from one walk over
// the sector's members in `core`'s current snapshot, into `median` and
// `mean` (room for GetBarCount() values each): every value the one Compute
// of that output writes, for the tools in this process that want both at
// once (the Python package); a host asks Compute output by output.
// kIndicatorOk; kIndicatorRefused, writing nothing, for no context, no bars
// or no security, as Compute refuses.
int ComputePriceStatSector(const PluginCore* core, CalcContext* context, float* median,
                           float* mean);

class CPriceStatGroup final : public IndicatorGroup {
 public:
  // Takes the OutputTable of `registry` (null: none, and series register
  // nothing) and computes on `core` (null: no sector has members). No output
  // exists until the first series. Allocate with new.
  CPriceStatGroup(IndicatorRegistry* registry, CoreRef core);
  CPriceStatGroup(const CPriceStatGroup&) = delete;
  CPriceStatGroup& operator=(const CPriceStatGroup&) = delete;

  void* QM_CALL Query(int id) override;
  // 1.
  int QM_CALL GetParamCount() override;
  void QM_CALL GetParamInfo(std::int32_t* info) override;
  int QM_CALL FindIndicator(const char* name) override;
  void QM_CALL Release() override;
  const char* QM_CALL GetGroupName() override;
  // Always 0. Writes the id from the newest series that matches, or from a
  // new series when none does and the name is the group's; a request
  // without a parameter value creates nothing and writes nothing. A request
  // that runs out of memory writes -1 and leaves no output registered.
  int QM_CALL GetIndicatorId(const float* params, int count, int* outputId,
                             const char* name) override;
  // The newest series that accepts the parameters, null if none; never
  // creates one.
  IndicatorSet* QM_CALL GetIndicatorSet(const float* params, int count) override;
  void QM_CALL GetIndicatorNames(const IndicatorNameList** names) override;
  void* QM_CALL Destroy(std::uint32_t flags) override;

  OutputTable* outputTable() const { return outputs_; }
  PluginCore* core() const { return core_.get(); }
  // Every series created so far, in creation order (a copy of the list).
  std::vector<CPriceStatSeries*> series();

 private:
  // For each series in creation order withdraws its two outputs, then
  // destroys it.
  template <class T>
  friend void* DestroySlot(T*, std::uint32_t);
  ~CPriceStatGroup();

  CoreRef core_;
  IndicatorNames names_;
  OutputTable* outputs_;
  SharedLock seriesLock_;                        // guards series_
  std::vector<SlotOwned<CPriceStatSeries>> series_;  // in creation order
  char groupName_[52];
};

}  // namespace qm

#endif  // QUILLMARK_INDICATORS_PRICESTAT_PRICE_STAT_GROUP_H_
