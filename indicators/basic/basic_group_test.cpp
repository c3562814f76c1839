/*
 * Checks the basic group and its set through the calls a host makes: slot order, registration,
 * name and id lookups, refusals and the ways to end the group. Most tests build a GroupFixture,
 * whose fake host records the ids it gave out and took back, and compare the group's answers with
 * that record. Two tests pass a table of their own choosing, or none, to reach shared ids and the
 * unregistered state. The core is null throughout, so nothing here calls Compute.
 */
#include "indicators/basic/basic_group.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sectorcalc/indicator_names.h"
#include "testing/sector_fixture.h"
#include "testing/fake_host.h"
#include "testing/slot_of.h"

namespace qm {
namespace {

using testing::FakeHost;
using testing::ListedIdTable;
using testing::SlotCase;
using testing::SlotOf;

// The eleven names in position order, as the host finds them.
const char* const kNames[] = {
    "换手率中位数", "算术平均换手率", "流通盘中位数", "算术平均流通盘",
    "涨跌幅中位数", "算术平均涨跌幅", "成交量累计",   "成交额累计",
    "增减仓中位数", "算术平均增减仓", "资金流向净额累计",
};


// A slot is a method's place in the order of virtual declarations. Inserting a method before
// IndicatorGroup::Release, for example, would move Release from 4 to 5 and shift those after it.
// Destroy is also checked on the concrete classes, whose overrides must keep the interface's slot.
TEST(IndicatorInterfaces, OperationsSitAtTheirSlots) {
  const SlotCase cases[] = {
      {"IndicatorGroup::Query", SlotOf(&IndicatorGroup::Query), 0},
      {"IndicatorGroup::GetParamCount", SlotOf(&IndicatorGroup::GetParamCount), 1},
      {"IndicatorGroup::GetParamInfo", SlotOf(&IndicatorGroup::GetParamInfo), 2},
      {"IndicatorGroup::FindIndicator", SlotOf(&IndicatorGroup::FindIndicator), 3},
      {"IndicatorGroup::Release", SlotOf(&IndicatorGroup::Release), 4},
      {"IndicatorGroup::GetGroupName", SlotOf(&IndicatorGroup::GetGroupName), 5},
      {"IndicatorGroup::GetIndicatorId", SlotOf(&IndicatorGroup::GetIndicatorId), 6},
      {"IndicatorGroup::GetIndicatorSet", SlotOf(&IndicatorGroup::GetIndicatorSet), 7},
      {"IndicatorGroup::GetIndicatorNames", SlotOf(&IndicatorGroup::GetIndicatorNames), 8},
      {"IndicatorGroup::Destroy", SlotOf(&IndicatorGroup::Destroy), 9},
      {"CBasicIndicatorGroup::Destroy", SlotOf(&CBasicIndicatorGroup::Destroy), 9},
      {"IndicatorSet::Query", SlotOf(&IndicatorSet::Query), 0},
      {"IndicatorSet::SetOutputId", SlotOf(&IndicatorSet::SetOutputId), 1},
      {"IndicatorSet::GetOutputId", SlotOf(&IndicatorSet::GetOutputId), 2},
      {"IndicatorSet::GetOutputCount", SlotOf(&IndicatorSet::GetOutputCount), 3},
      {"IndicatorSet::Compute", SlotOf(&IndicatorSet::Compute), 4},
      {"IndicatorSet::GetOutputName", SlotOf(&IndicatorSet::GetOutputName), 5},
      {"IndicatorSet::Reserved6", SlotOf(&IndicatorSet::Reserved6), 6},
      {"IndicatorSet::Reserved7", SlotOf(&IndicatorSet::Reserved7), 7},
      {"IndicatorSet::Reserved8", SlotOf(&IndicatorSet::Reserved8), 8},
      {"IndicatorSet::Reserved9", SlotOf(&IndicatorSet::Reserved9), 9},
      {"IndicatorSet::Destroy", SlotOf(&IndicatorSet::Destroy), 10},
      {"CBasicIndicatorSet::Destroy", SlotOf(&CBasicIndicatorSet::Destroy), 10},
  };
  for (const SlotCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// A group made for the fake host's registry, released at the end of the
// test unless the test releases it itself.
struct GroupFixture {
  // The group registers with host.registry inside this initialiser, so `host` must stay declared
  // before `group`: members are initialised in declaration order.
  GroupFixture() : group(new CBasicIndicatorGroup(&host.registry, nullptr)) {}
  ~GroupFixture() {
    // A test that ends the group itself must set `group` to null, or this would release it a
    // second time. The host is still alive here to take the ids back.
    if (group != nullptr) group->Release();
  }
  IndicatorSet* set() { return group->GetIndicatorSet(nullptr, 0); }

  FakeHost host;
  CBasicIndicatorGroup* group;
};

TEST(BasicGroup, RegistersTheSetOncePerIndicatorInPositionOrder) {
  GroupFixture f;
  ASSERT_EQ(f.host.outputs.registered.size(), 11u);
  IndicatorSet* set = f.set();
  ASSERT_NE(set, nullptr);
  for (int position = 0; position < 11; ++position) {
    EXPECT_EQ(f.host.outputs.sets[static_cast<std::size_t>(position)], set);
    EXPECT_EQ(set->GetOutputId(position), f.host.outputs.registered[static_cast<std::size_t>(position)]);
  }
  // The group asks for the table once and keeps the pointer for its destructor.
  EXPECT_EQ(f.host.log.Count("GetOutputTable"), 1);
}

TEST(BasicGroup, NamesAndFixedAnswers) {
  GroupFixture f;
  EXPECT_STREQ(f.group->GetGroupName(), "板块基本指标");
  const IndicatorNameList* list = nullptr;
  f.group->GetIndicatorNames(&list);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 11);
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(list->names[i], kNames[i]) << i;
  EXPECT_EQ(f.group->GetParamCount(), 0);
  // Starts at a value other than 0, so that the check below proves GetParamInfo wrote to it.
  std::int32_t info = 77;
  f.group->GetParamInfo(&info);
  EXPECT_EQ(info, 0);
  IndicatorSet* set = f.set();
  EXPECT_EQ(set->GetOutputCount(), 11);
  EXPECT_EQ(set->Reserved6(5), 0);
  EXPECT_EQ(set->Reserved7(), 0);
  EXPECT_EQ(set->Reserved9(5), 0);
}

// The group and its set each answer 0 and their own number, and each gives null for the other's
// number.
TEST(BasicGroup, QueryAnswersItsOwnNumbersOnly) {
  GroupFixture f;
  IndicatorSet* set = f.set();
  EXPECT_EQ(f.group->Query(0), static_cast<IndicatorGroup*>(f.group));
  EXPECT_EQ(f.group->Query(kIndicatorGroupId), static_cast<IndicatorGroup*>(f.group));
  EXPECT_EQ(f.group->Query(kIndicatorSetId), nullptr);
  EXPECT_EQ(f.group->Query(1), nullptr);
  EXPECT_EQ(set->Query(0), set);
  EXPECT_EQ(set->Query(kIndicatorSetId), set);
  EXPECT_EQ(set->Query(kIndicatorGroupId), nullptr);
}

TEST(BasicGroup, FindIndicator) {
  GroupFixture f;
  // "成交量累" is the name at position 6 without its last character, so its -1 shows that only whole
  // names match. "股价中位数" is a name of the price statistics group, unknown here. The empty string
  // and null count as unknown names too.
  const struct {
    const char* name;
    int position;
  } cases[] = {
      {"换手率中位数", 0}, {"成交量累计", 6}, {"资金流向净额累计", 10}, {"PJGJ", -1},
      {"股价中位数", -1},  {"", -1},           {"成交量累", -1},        {nullptr, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.group->FindIndicator(c.name), c.position) << (c.name ? c.name : "(null)");
}

TEST(IndicatorNames, NoCaseFoldsAsciiLettersButNotDoubleByteCharacters) {
  IndicatorNames names;
  names.Append("Abc");
  names.Append("\x81\x61x");  // a double-byte character whose trail byte is 'a'
  EXPECT_EQ(names.FindNoCase("aBC"), 0);
  EXPECT_EQ(names.FindExact("aBC"), -1);
  EXPECT_EQ(names.FindExact("Abc"), 0);
  EXPECT_EQ(names.FindNoCase("\x81\x61X"), 1);
  // 0x41 and 0x61 are 'A' and 'a' when taken as single bytes. Folding byte by byte would make this
  // equal to the name at position 1; as trail bytes they belong to two different characters.
  EXPECT_EQ(names.FindNoCase("\x81\x41x"), -1);
}

TEST(BasicGroup, GetIndicatorIdRefusesParametersAndUnknownNames) {
  GroupFixture f;
  const float params[] = {5.0f};
  int id = 4242;
  // The name is a known one, so only the parameter count can cause this refusal. The 4242 in `id`
  // must survive it, as it must survive the unknown name below.
  EXPECT_EQ(f.group->GetIndicatorId(params, 1, &id, "成交量累计"), kIndicatorRefused);
  EXPECT_EQ(id, 4242);
  EXPECT_EQ(f.group->GetIndicatorId(nullptr, 0, &id, "PJGJ"), kIndicatorRefused);
  EXPECT_EQ(id, 4242);
  EXPECT_EQ(f.group->GetIndicatorId(nullptr, 0, &id, "资金流向净额累计"), kIndicatorOk);
  EXPECT_EQ(id, f.host.outputs.registered[10]);
  EXPECT_EQ(f.group->GetIndicatorSet(params, 1), nullptr);
  EXPECT_NE(f.group->GetIndicatorSet(nullptr, 0), nullptr);
}

TEST(BasicGroup, OutputIdsOutsideThePositions) {
  GroupFixture f;
  IndicatorSet* set = f.set();
  // The valid positions are 0 to 10, so 11 is the first one past the end.
  EXPECT_EQ(set->GetOutputId(11), -1);
  EXPECT_EQ(set->GetOutputId(-1), -1);
  set->SetOutputId(0, 1);  // ignored: the set keeps the ids it registered
  EXPECT_EQ(set->GetOutputId(0), f.host.outputs.registered[0]);
}

TEST(BasicGroup, OutputNamesFitAndLeaveTheRestOfTheBuffer) {
  GroupFixture f;
  IndicatorSet* set = f.set();
  for (int position = 0; position < 11; ++position) {
    char buffer[64];
    // The filler shows which bytes were written. A name of 12 bytes, for example, takes indexes 0
    // to 12 with its NUL, and 13 to 63 must still hold 0x7F. Every name here is shorter than the
    // 50 bytes allowed, so none is cut.
    std::memset(buffer, 0x7F, sizeof buffer);
    set->GetOutputName(buffer, set->GetOutputId(position));
    const std::size_t length = std::strlen(kNames[position]);
    EXPECT_EQ(std::string(buffer, length + 1), std::string(kNames[position], length + 1));
    for (std::size_t i = length + 1; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7F) << i;
  }
  char buffer[64];
  std::memset(buffer, 0x7F, sizeof buffer);
  // For an id that no position holds, not even a terminating NUL is written.
  set->GetOutputName(buffer, 99999);
  for (char c : buffer) ASSERT_EQ(c, 0x7F);
}

TEST(BasicGroup, SharedIdActsOnTheLowerPosition) {
  testing::CallLog log;
  // Positions 1 and 10 both get id 8. Looking up the name of 8 scans from position 0 and stops at
  // 1, while asking for the id of the last name goes by position and still yields 8.
  ListedIdTable table({7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 8});
  testing::FakeIndicatorRegistry registry(&log, &table, nullptr, nullptr);
  auto* group = new CBasicIndicatorGroup(&registry, nullptr);
  IndicatorSet* set = group->GetIndicatorSet(nullptr, 0);
  char buffer[64] = {};
  set->GetOutputName(buffer, 8);
  EXPECT_STREQ(buffer, kNames[1]);
  int id = 0;
  EXPECT_EQ(group->GetIndicatorId(nullptr, 0, &id, kNames[10]), kIndicatorOk);
  EXPECT_EQ(id, 8);
  group->Release();
  // Withdrawal goes by position and not by distinct id, so 8 is given back twice, once for each
  // registration.
  EXPECT_EQ(table.unregistered, (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 8}));
}

TEST(BasicGroup, ReleaseWithdrawsTheOutputsInPositionOrder) {
  GroupFixture f;
  const std::vector<int> registered = f.host.outputs.registered;
  f.group->Release();
  // Keeps the fixture's destructor from releasing the group again.
  f.group = nullptr;
  EXPECT_EQ(f.host.outputs.unregistered, registered);
}

TEST(BasicGroup, DestroyWithoutFreeRunsTheDestructorOnly) {
  FakeHost host;
  auto* group = new CBasicIndicatorGroup(&host.registry, nullptr);
  // With flags 0 the outputs are withdrawn and the address comes back, but the memory is left to
  // the caller. Only the pointer's value is compared, since the object has already ended.
  EXPECT_EQ(group->Destroy(0), static_cast<void*>(group));
  EXPECT_EQ(host.outputs.unregistered, host.outputs.registered);
  ::operator delete(static_cast<void*>(group));  // the memory is still ours
}

TEST(BasicGroup, EmbeddedSetOutlivesItsOwnDestructorSlot) {
  GroupFixture f;
  IndicatorSet* set = f.set();
  // The set is a member inside the group's allocation, so freeing it by its own address would be
  // invalid. Even with the free flag the call must leave the set answering and its outputs
  // registered.
  set->Destroy(kDestroyFree);  // the set ends only with its group
  EXPECT_EQ(set->GetOutputCount(), 11);
  EXPECT_EQ(f.host.outputs.unregistered.size(), 0u);
}

// Names are stored before the constructor looks at the table, so FindIndicator still finds
// position 7 while the ids stay -1. Release must also work with no table to withdraw from.
TEST(BasicGroup, WithoutAnOutputTableNothingIsRegistered) {
  testing::CallLog log;
  testing::FakeIndicatorRegistry registry(&log, nullptr, nullptr, nullptr);
  auto* group = new CBasicIndicatorGroup(&registry, nullptr);
  IndicatorSet* set = group->GetIndicatorSet(nullptr, 0);
  for (int position = 0; position < 11; ++position) EXPECT_EQ(set->GetOutputId(position), -1);
  EXPECT_EQ(group->FindIndicator("成交额累计"), 7);
  group->Release();
}

}  // namespace
}  // namespace qm
