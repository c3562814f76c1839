/*
 * Starts a plug-in object on a fake host whose temporary root holds the given memberships, and
 * lays out guarded buffers for its outputs. An id needs its buffer before Bars or GuardIntact
 * reads it, since at() throws for a missing one.
 */
#include "testing/sector_fixture.h"

#include <gtest/gtest.h>

#include "entry/sector_plugin.h"

namespace qm::testing {

SectorFixture::SectorFixture(const std::vector<Member>& members) {
  std::vector<MemberRow> rows;
  for (const Member& m : members) rows.push_back({kSectorNumber, m.code, m.first, m.last});
  root.WriteFile("ANALYSE\\Data\\HisBoard\\HisBoard.dat", HistoryFileBytes({}, rows));
  host.app.dataRoot = root.root();
  plugin = static_cast<PluginMain*>(CreatePluginObject(1, 1));
  // EXPECT records a failure and goes on, so the pointer is tested again before use.
  EXPECT_NE(plugin, nullptr);
  if (plugin != nullptr) {
    EXPECT_EQ(plugin->Initialize(&host.app), 1);
  }
}

SectorFixture::~SectorFixture() {
  if (plugin != nullptr) plugin->Release();
}

CoreRef SectorFixture::core() const {
  return plugin != nullptr ? static_cast<CSectorPlugin*>(plugin)->core() : nullptr;
}

void SectorFixture::AddBuffer(FakeCalcContext& context, int id) {
  std::vector<float>& buffer = context.buffers[id];
  buffer.assign(context.dates.size(), kUnwritten);
  // Three dates give seven floats: three kUnwritten, then four kGuard.
  buffer.insert(buffer.end(), kGuardCount, kGuard);
}

std::vector<float> SectorFixture::Bars(const FakeCalcContext& context, int id) {
  const std::vector<float>& buffer = context.buffers.at(id);
  return std::vector<float>(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(kGuardCount));
}

bool SectorFixture::GuardIntact(const FakeCalcContext& context, int id) {
  const std::vector<float>& buffer = context.buffers.at(id);
  // Needs at least kGuardCount floats, or the unsigned subtraction wraps.
  for (std::size_t i = buffer.size() - kGuardCount; i < buffer.size(); ++i)
    if (buffer[i] != kGuard) return false;
  return true;
}

}  // namespace qm::testing
