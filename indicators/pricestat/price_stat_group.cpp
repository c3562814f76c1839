#include "indicators/pricestat/price_stat_group.h"

#include <cmath>
#include <limits>
#include <utility>

#include "interface/market_data.h"
#include "interface/registry.h"
#include "sectorcalc/reduction.h"
#include "sectorcalc/sector_walk.h"
#include "platform/gbk.h"
#include "plugin/module_state.h"

namespace qm {
namespace {

constexpr char kPriceStatGroupName[] = "日期成分股股价";

struct PriceStatIndicator {
  const char* name;
  Reduction reduction;
};

// The row order is a contract: the row number is also the index of the name in the group's list,
// of the id in ids_ and of the buffer in Compute.
constexpr PriceStatIndicator kPriceStatIndicators[kPriceStatCount] = {
    {"股价中位数", Reduction::kMedian},
    {"股价平均数", Reduction::kMean},
};

// A member's price on a day: every member listed counts, with 0 where it
// has no series, and where its series holds no bar of the date: a bar of
// -1 (no such date) is not passed on, the series holds nothing there. A
// function object, not a function, so that the walk's loop inlines it.
struct PriceOn {
  bool operator()(MemberSeries& member, int date, float& price) const {
    price = 0.0f;
    if (DaySeries* series = member.series()) {
      const int bar = member.FindDate(date);
      if (bar != -1) price = series->GetValue(bar, kFieldPrice);
    }
    return true;
  }
};

// The security and the dates of the `count` bars of `context`, as Compute
// and ComputePriceStatSector read them: false (refused) without a security.
bool ReadContext(CalcContext* context, int count, std::vector<int>& dates, SecurityRef*& sector) {
  sector = context->GetSecurity();
  if (sector == nullptr) return false;
  BarDates(context, 0, count, dates);
  return true;
}

}  // namespace

int ComputePriceStatSector(const PluginCore* core, CalcContext* context, float* median,
                           float* mean) {
  return HostCall(kIndicatorRefused, [&] {
    if (context == nullptr) return kIndicatorRefused;
    const int count = context->GetBarCount();
    std::vector<int> dates;
    SecurityRef* sector = nullptr;
    if (count <= 0 || !ReadContext(context, count, dates, sector)) return kIndicatorRefused;
    SectorWalk walk(SnapshotOf(core), sector, dates);
    std::vector<std::uint32_t> keys(walk.width()), scratch(2 * walk.width());
    // Both outputs from the bar's prices as Compute reduces them: the
    // median of their keys, and the mean of their sum in double in list
    // order from 0.
    walk.RunLists(PriceOn{}, [&](int i, const float* prices, std::size_t n) {
      double sum = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        keys[j] = MedianKey(prices[j]);
        sum += static_cast<double>(prices[j]);
      }
      median[i] = MedianOfKeys(keys.data(), n, scratch.data());
      mean[i] = MeanOfSum(sum, n);
    });
    return kIndicatorOk;
  });
}

// Writes the name with the parameter in brackets, cut to size if needed. The parameter is
// unsigned, so a series made with 5 shows (5), while one made with -1 shows (4294967295).
void FormatParamName(char* out, std::size_t size, std::string_view name, std::uint32_t parameter) {
  std::string text(name);
  text += '(';
  text += std::to_string(parameter);
  text += ')';
  gbk::CopyTruncated(out, size, text);
}

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. The range test is written negated so that
// NaN, which fails every comparison, also takes the early return; converting it or an outside
// value such as 3e9 would be undefined.
std::int32_t TruncateToInt32(float value) {
  // Every float in [-2^31, 2^31) truncates into the 32-bit range.
  if (!(value >= -2147483648.0f && value < 2147483648.0f))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// CPriceStatSeries

CPriceStatSeries::CPriceStatSeries(const float* params, int, CPriceStatGroup* owner)
    : owner_(owner), parameter_(TruncateToInt32(params[0])) {
  const IndicatorNameList* list = nullptr;
  owner_->GetIndicatorNames(&list);
  // Every allocation comes before the first registration, so that a series
  // that cannot be made leaves no output of its own behind.
  for (std::int32_t i = 0; list != nullptr && i < list->count && i < kPriceStatCount; ++i)
    names_.emplace_back(list->names[i]);
  OutputTable* outputs = owner_->outputTable();
  // Without an output table the series still exists and knows its names, but nothing is registered
  // for it.
  if (outputs == nullptr) return;
  for (std::size_t i = 0; i < names_.size(); ++i) ids_[i] = outputs->RegisterOutput(this);
}

void* QM_CALL CPriceStatSeries::Query(int id) {
  // The cast comes before the conversion to void*, so the caller gets the address of the
  // IndicatorSet part, which is what it will treat the pointer as.
  return (id == 0 || id == kIndicatorSetId) ? static_cast<IndicatorSet*>(this) : nullptr;
}

void QM_CALL CPriceStatSeries::SetOutputId(int position, int id) {
  // Positions outside the table are ignored. A replaced id is the one that Compute, GetOutputName
  // and the group's final unregistering use from then on.
  if (position >= 0 && position < kPriceStatCount) ids_[position] = id;
}

int QM_CALL CPriceStatSeries::GetOutputId(int position) {
  if (position < 0 || position >= kPriceStatCount) return -1;
  return ids_[position];
}

int QM_CALL CPriceStatSeries::GetOutputCount() { return kPriceStatCount; }

int QM_CALL CPriceStatSeries::Compute(CalcContext* context, std::int32_t, std::int32_t,
                                      int outputId) {
  return HostCall(kIndicatorRefused, [&] {
    if (context == nullptr) return kIndicatorRefused;
    const int position = PositionOf(outputId);
    if (position < 0) return kIndicatorRefused;
    const int count = context->GetBarCount();
    if (count <= 0) return kIndicatorRefused;
    float* buffers[kPriceStatCount];
    for (int i = 0; i < kPriceStatCount; ++i) {
      buffers[i] = context->GetOutputBuffer(ids_[i]);
      if (buffers[i] == nullptr) return kIndicatorRefused;
    }
    std::vector<int> dates;
    SecurityRef* sector = nullptr;
    if (!ReadContext(context, count, dates, sector)) return kIndicatorRefused;

    float* buffer = buffers[position];
    const Reduction reduction = kPriceStatIndicators[position].reduction;
    SectorWalk walk(SnapshotOf(owner_->core()), sector, dates);
    const PriceOn collect;
    if (reduction == Reduction::kMedian) {
      std::vector<std::uint32_t> scratch(2 * walk.width());
      walk.RunKeys(collect, [&](int i, const std::uint32_t* keys, std::size_t n) {
        buffer[i] = MedianOfKeys(keys, n, scratch.data());
      });
    } else {
      walk.RunSums(collect, [&](int i, double sum, std::size_t n) { buffer[i] = MeanOfSum(sum, n); });
    }
    return kIndicatorOk;
  });
}

void QM_CALL CPriceStatSeries::GetOutputName(char* buffer, int outputId) {
  HostCall([&] {
    const int position = PositionOf(outputId);
    // The last test is needed because names_ can be shorter than the table when the group supplied
    // fewer names. In each of these cases the buffer is left untouched.
    if (position < 0 || buffer == nullptr ||
        static_cast<std::size_t>(position) >= names_.size())
      return;
    // No size is passed in, so the caller's buffer must hold at least kPriceStatOutputNameSize
    // bytes.
    FormatParamName(buffer, kPriceStatOutputNameSize, names_[static_cast<std::size_t>(position)],
                    static_cast<std::uint32_t>(parameter_));
  });
}

int QM_CALL CPriceStatSeries::Reserved6(std::int32_t) { return 0; }
int QM_CALL CPriceStatSeries::Reserved7() { return 0; }
void QM_CALL CPriceStatSeries::Reserved8(std::int32_t) {}
int QM_CALL CPriceStatSeries::Reserved9(std::int32_t) { return 0; }

void* QM_CALL CPriceStatSeries::Destroy(std::uint32_t flags) { return DestroySlot(this, flags); }

bool CPriceStatSeries::Accepts(const float* params, int count) {
  return params != nullptr && count == 1;
}

// Only the number of parameters and the name decide; the parameter's value is not compared.
bool CPriceStatSeries::Matches(const char* name, const float* params, int count) const {
  return Accepts(params, count) && NameIndex(name) != -1;
}

int CPriceStatSeries::OutputIdOf(const char* name) const {
  const int position = NameIndex(name);
  return position == -1 ? -1 : ids_[position];
}

int CPriceStatSeries::NameIndex(const char* name) const {
  if (name == nullptr) return -1;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (gbk::Compare(names_[i], name) == 0) return static_cast<int>(i);
  return -1;
}

int CPriceStatSeries::PositionOf(int outputId) const {
  for (int position = 0; position < kPriceStatCount; ++position)
    if (ids_[position] == outputId) return position;
  return -1;
}

// CPriceStatGroup

CPriceStatGroup::CPriceStatGroup(IndicatorRegistry* registry, CoreRef core)
    : core_(std::move(core)), outputs_(registry != nullptr ? registry->GetOutputTable() : nullptr) {
  gbk::CopyTruncated(groupName_, sizeof groupName_, kPriceStatGroupName);
  // Appended in table order, which lets a series use an index into this list as its output
  // position.
  for (const PriceStatIndicator& indicator : kPriceStatIndicators) names_.Append(indicator.name);
}

CPriceStatGroup::~CPriceStatGroup() {
  for (SlotOwned<CPriceStatSeries>& series : series_) {
    // Both ids are withdrawn before the series is freed, since the output table was given the
    // series' address at registration.
    if (outputs_ != nullptr) {
      outputs_->UnregisterOutput(series->GetOutputId(0));
      outputs_->UnregisterOutput(series->GetOutputId(1));
    }
    series.reset();
  }
}

// The returned list is a snapshot in creation order, taken under the lock; the series in it remain
// owned by the group.
std::vector<CPriceStatSeries*> CPriceStatGroup::series() {
  SharedHold hold(seriesLock_);
  std::vector<CPriceStatSeries*> list;
  for (const SlotOwned<CPriceStatSeries>& series : series_) list.push_back(series.get());
  return list;
}

void* QM_CALL CPriceStatGroup::Query(int id) {
  return (id == 0 || id == kIndicatorGroupId) ? static_cast<IndicatorGroup*>(this) : nullptr;
}

int QM_CALL CPriceStatGroup::GetParamCount() { return 1; }

void QM_CALL CPriceStatGroup::GetParamInfo(std::int32_t* info) {
  if (info != nullptr) *info = 0;
}

int QM_CALL CPriceStatGroup::FindIndicator(const char* name) {
  // This lookup ignores case, whereas GetIndicatorId creates a series only for an exact name.
  return HostCall(-1, [&] { return names_.FindNoCase(name); });
}

void QM_CALL CPriceStatGroup::Release() { Destroy(kDestroyFree); }

const char* QM_CALL CPriceStatGroup::GetGroupName() { return groupName_; }

int QM_CALL CPriceStatGroup::GetIndicatorId(const float* params, int count, int* outputId,
                                            const char* name) {
  // A request that fails for want of memory still answers 0 (the operation
  // never fails), but writes -1, the id of no output: the caller's variable
  // must not keep a value it could take for an id.
  constexpr int kFailed = -1;
  const int result = HostCall(kFailed, [&] {
    // Held alone throughout, so that two requests that match no series
    // create one series, not two.
    ExclusiveHold hold(seriesLock_);
    // Searched from the newest series to the oldest, so the latest match answers.
    for (auto it = series_.rbegin(); it != series_.rend(); ++it) {
      if ((*it)->Matches(name, params, count)) {
        if (outputId != nullptr) *outputId = (*it)->OutputIdOf(name);
        return kIndicatorOk;
      }
    }
    // An unknown name also answers kIndicatorOk and leaves *outputId as it was, so the return
    // value alone does not tell a caller that an id was written.
    if (names_.FindExact(name) < 0) return kIndicatorOk;
    // A new series reads its parameter from the first value; without one
    // there is nothing to create.
    if (params == nullptr || count < 1) return kIndicatorOk;
    series_.reserve(series_.size() + 1);  // the append below cannot fail
    series_.emplace_back(new CPriceStatSeries(params, count, this));
    if (outputId != nullptr) *outputId = series_.back()->OutputIdOf(name);
    return kIndicatorOk;
  });
  if (result == kFailed && outputId != nullptr) *outputId = -1;
  return kIndicatorOk;
}

IndicatorSet* QM_CALL CPriceStatGroup::GetIndicatorSet(const float* params, int count) {
  // Acceptance depends on the request alone, so the newest series answers
  // whenever any does.
  if (!CPriceStatSeries::Accepts(params, count)) return nullptr;
  // A shared hold is enough for reading, and keeps the list from being extended by GetIndicatorId
  // meanwhile.
  SharedHold hold(seriesLock_);
  return series_.empty() ? nullptr : series_.back().get();
}

void QM_CALL CPriceStatGroup::GetIndicatorNames(const IndicatorNameList** names) {
  // Hands out the group's own record, so the pointer must not be used after the group is gone.
  if (names != nullptr) *names = names_.record();
}

void* QM_CALL CPriceStatGroup::Destroy(std::uint32_t flags) { return DestroySlot(this, flags); }

}  // namespace qm
