/*
 * Presents the rows of kBasicIndicators to the host as one group with one embedded computing set.
 * Construction fills the name list and then obtains one output id per row; from then on a name
 * leads to a position through names_, and a position to an id through the set's ids_.
 * GetOutputName walks back from id to position to the owner's names. Both tables stay as
 * construction left them, and the destructor gives the ids back.
 */
#include "indicators/basic/basic_group.h"

#include <utility>

#include "interface/registry.h"
#include "platform/gbk.h"
#include "plugin/module_state.h"

namespace qm {
namespace {

constexpr char kBasicGroupName[] = "板块基本指标";

}  // namespace

CBasicIndicatorSet::CBasicIndicatorSet(CBasicIndicatorGroup* owner) : owner_(owner) {
  // Without an output table the ids keep this value, and GetOutputId answers -1 at valid positions
  // just as it does outside the range.
  for (std::int32_t& id : ids_) id = -1;
}

void* QM_CALL CBasicIndicatorSet::Query(int id) {
  return (id == 0 || id == kIndicatorSetId) ? static_cast<IndicatorSet*>(this) : nullptr;
}

void QM_CALL CBasicIndicatorSet::SetOutputId(int, int) {}

int QM_CALL CBasicIndicatorSet::GetOutputId(int position) {
  if (position < 0 || position >= kBasicIndicatorCount) return -1;
  return ids_[position];
}

int QM_CALL CBasicIndicatorSet::GetOutputCount() { return kBasicIndicatorCount; }

void QM_CALL CBasicIndicatorSet::GetOutputName(char* buffer, int outputId) {
  HostCall([&] {
    const int position = PositionOf(outputId);
    if (position < 0 || buffer == nullptr) return;
    gbk::CopyTruncated(buffer, kBasicOutputNameSize,
                       owner_->names().at(static_cast<std::size_t>(position)));
  });
}

int QM_CALL CBasicIndicatorSet::Reserved6(std::int32_t) { return 0; }
int QM_CALL CBasicIndicatorSet::Reserved7() { return 0; }
void QM_CALL CBasicIndicatorSet::Reserved8(std::int32_t) {}
int QM_CALL CBasicIndicatorSet::Reserved9(std::int32_t) { return 0; }

void* QM_CALL CBasicIndicatorSet::Destroy(std::uint32_t) { return this; }

int CBasicIndicatorSet::PositionOf(int outputId) const {
  for (int position = 0; position < kBasicIndicatorCount; ++position)
    if (ids_[position] == outputId) return position;
  return -1;
}

// set_ receives `this` while the group is still being built; that works because the set's
// constructor only stores the pointer.
CBasicIndicatorGroup::CBasicIndicatorGroup(IndicatorRegistry* registry, CoreRef core)
    : core_(std::move(core)), outputs_(registry != nullptr ? registry->GetOutputTable() : nullptr), set_(this) {
  gbk::CopyTruncated(groupName_, sizeof groupName_, kBasicGroupName);
  for (const BasicIndicator& indicator : kBasicIndicators) names_.Append(indicator.name);
  // The names stand before the first registration: the host may ask the
  // set for an output's name as soon as it has the id.
  if (outputs_ == nullptr) return;
  // Every call passes the same set, so only the id tells the outputs apart when the host asks for
  // one.
  for (std::int32_t& id : set_.ids_) id = outputs_->RegisterOutput(&set_);
}

CBasicIndicatorGroup::~CBasicIndicatorGroup() {
  if (outputs_ == nullptr) return;
  // set_ still exists here, since members are destroyed after the destructor's body.
  for (std::int32_t id : set_.ids_) outputs_->UnregisterOutput(id);
}

void* QM_CALL CBasicIndicatorGroup::Query(int id) {
  return (id == 0 || id == kIndicatorGroupId) ? static_cast<IndicatorGroup*>(this) : nullptr;
}

int QM_CALL CBasicIndicatorGroup::GetParamCount() { return 0; }

void QM_CALL CBasicIndicatorGroup::GetParamInfo(std::int32_t* info) {
  if (info != nullptr) *info = 0;
}

int QM_CALL CBasicIndicatorGroup::FindIndicator(const char* name) {
  return HostCall(-1, [&] { return names_.FindNoCase(name); });
}

// Ends the group and frees its memory, where Destroy(0) runs the destructor only.
void QM_CALL CBasicIndicatorGroup::Release() { Destroy(kDestroyFree); }

const char* QM_CALL CBasicIndicatorGroup::GetGroupName() { return groupName_; }

int QM_CALL CBasicIndicatorGroup::GetIndicatorId(const float*, int count, int* outputId,
                                                 const char* name) {
  return HostCall(kIndicatorRefused, [&] {
    if (count != 0) return kIndicatorRefused;
    const int position = names_.FindNoCase(name);
    // A refusal leaves *outputId as it was. Without an output table a known name still gives
    // kIndicatorOk, with -1 as the id.
    if (position < 0 || outputId == nullptr) return kIndicatorRefused;
    *outputId = set_.GetOutputId(position);
    return kIndicatorOk;
  });
}

IndicatorSet* QM_CALL CBasicIndicatorGroup::GetIndicatorSet(const float*, int count) {
  return count == 0 ? &set_ : nullptr;
}

void QM_CALL CBasicIndicatorGroup::GetIndicatorNames(const IndicatorNameList** names) {
  if (names != nullptr) *names = names_.record();
}

void* QM_CALL CBasicIndicatorGroup::Destroy(std::uint32_t flags) { return DestroySlot(this, flags); }

}  // namespace qm
