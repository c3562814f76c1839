#include "plugin/core_data.h"

#include <cstring>
#include <utility>

namespace qm {
namespace {

// A slot whose series is not known yet. Never the address of a series: an
// object's address is aligned, so never odd.
constexpr std::uintptr_t kUnknown = 1;

}  // namespace

std::string DataPathOf(HostApp* app, const char* relative) {
  if (app == nullptr) return {};
  char root[256] = {};
  app->GetDataRoot(root, 255);
  root[255] = '\0';  // the text ends at the first NUL, never past the buffer
  // A host that wrote nothing gave no root: nothing is then read or written
  // relative to the current folder.
  if (root[0] == '\0') return {};
  return std::string(root) + relative;
}

CoreData::CoreData(const CoreServices& services, std::shared_ptr<const CSectorHistory> history,
                   std::shared_ptr<StockSeriesCache> cache)
    : services_(services), history_(std::move(history)), cache_(std::move(cache)) {
  const std::vector<std::uint32_t> numbers = history_->SectorNumbers();
  sectors_.reserve(numbers.size());
  for (const std::uint32_t number : numbers) {
    const CSectorMembers* sector = history_->FindSector(number);
    const std::size_t count = sector->members().size();
    Sector entry{sector, std::unique_ptr<std::atomic<std::uintptr_t>[]>(
                             new std::atomic<std::uintptr_t>[count])};
    for (std::size_t k = 0; k < count; ++k) entry.slots[k].store(kUnknown, std::memory_order_relaxed);
    sectors_.emplace(number, std::move(entry));
  }
}

const CoreData::Sector* CoreData::FindSector(std::uint32_t number) const {
  const auto found = sectors_.find(number);
  return found == sectors_.end() ? nullptr : &found->second;
}

DaySeries* CoreData::SeriesOfMember(const Sector& sector, const MembershipRecord& record) const {
  std::atomic<std::uintptr_t>& slot =
      sector.slots[static_cast<std::size_t>(&record - sector.sector->members().data())];
  const std::uintptr_t known = slot.load(std::memory_order_acquire);
  if (known != kUnknown) return reinterpret_cast<DaySeries*>(known);
  // The code as the model lists it: its text up to the NUL, or all 12 bytes.
  char code[sizeof record.stockCode + 1] = {};
  std::memcpy(code, record.stockCode, sizeof record.stockCode);
  const SeriesLookup found = cache_->Find(code);
  if (found.cached) slot.store(reinterpret_cast<std::uintptr_t>(found.series), std::memory_order_release);
  return found.series;
}

IndicatorRegistry* CoreData::FindIndicatorRegistry() const {
  if (services_.data == nullptr) return nullptr;
  auto* provider = static_cast<RegistryProvider*>(services_.data->GetHostObject(23, 193));
  if (provider == nullptr) return nullptr;
  return static_cast<IndicatorRegistry*>(provider->QueryByGuid(&kIndicatorRegistryId));
}

}  // namespace qm
