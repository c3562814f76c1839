// CoreData: what a computation reads of the plug-in core, as one immutable
// snapshot held by count.
//
// A snapshot holds the host's services as Initialize obtained them, the
// sector history model, and the stock series cache that hands out the
// members' series. The core publishes a new snapshot whenever one of these
// changes (a second Initialize, the plug-in object's end) and never changes
// a published one. A computation takes the current snapshot when it starts
// and holds it to its end (CoreSnapshot, a std::shared_ptr), so nothing it
// reads is changed or freed under it: the history it walks stays, and the
// series it reads stay held. A snapshot's cache gives its series back to
// the host when its last holder lets go; two snapshots over the same quote
// source share one cache, so each stock still reaches the host once.
//
// Besides the cache, a snapshot remembers each membership record's series
// once it is known (one slot per record of every sector), so that the walk
// over a sector finds a member's series without a code lookup in the cache.
// A slot is written once, by whichever thread first knows the answer; all
// of them write the same value. Only answers the cache keeps are
// remembered: a code the host does not know is asked for again, as the
// cache asks.
//
// Threads: every operation may be called from any thread, several at once.
#ifndef QUILLMARK_PLUGIN_CORE_DATA_H_
#define QUILLMARK_PLUGIN_CORE_DATA_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "history/sector_history.h"
#include "interface/host_app.h"
#include "interface/market_data.h"
#include "interface/registry.h"
#include "plugin/series_cache.h"

namespace qm {

// The host's objects that Initialize obtains; null until obtained. Owned by
// the host; the plug-in never releases them.
struct CoreServices {
  HostApp* app = nullptr;
  HostDataService* data = nullptr;
  HostUiService* ui = nullptr;
  void* appSlot29 = nullptr;
  void* service94 = nullptr;
  QuoteSource* quotes = nullptr;
};

// The host's data root followed directly by `relative` (host form), built
// anew on each call from GetDataRoot of `app` into a cleared 256-byte buffer
// with the limit 255. Empty without `app` or when the host wrote no root
// into the buffer (GetDataRoot gives no result to tell), so that nothing is
// read or written relative to the current folder.
std::string DataPathOf(HostApp* app, const char* relative);

class CoreData {
 public:
  // One sector of the history with the remembered series of its records
  // (slot k belongs to record k of sector->members()).
  struct Sector {
    const CSectorMembers* sector;
    std::unique_ptr<std::atomic<std::uintptr_t>[]> slots;
  };

  // A snapshot of `services` over `history` (not null) whose series come
  // from `cache` (not null, a cache of services.quotes).
  CoreData(const CoreServices& services, std::shared_ptr<const CSectorHistory> history,
           std::shared_ptr<StockSeriesCache> cache);
  CoreData(const CoreData&) = delete;
  CoreData& operator=(const CoreData&) = delete;

  const CoreServices& services() const { return services_; }
  const CSectorHistory& history() const { return *history_; }
  const std::shared_ptr<const CSectorHistory>& sharedHistory() const { return history_; }
  const std::shared_ptr<StockSeriesCache>& sharedCache() const { return cache_; }

  // The sector `number` of the history with its slots, or null.
  const Sector* FindSector(std::uint32_t number) const;

  // The series of the member whose record is `record` of `sector` (one of
  // sector.sector->members()); null when the host has none. Valid while
  // the snapshot lives.
  DaySeries* SeriesOfMember(const Sector& sector, const MembershipRecord& record) const;

  // The series of stock `code` from the snapshot's cache; null when the
  // host has none. Valid while the snapshot lives.
  DaySeries* FindSeries(const char* code) const { return cache_->FindSeries(code); }

  // The host's IndicatorRegistry, looked up afresh through HostDataService
  // (object 23, 193, then the registry's interface id); null when any step
  // fails.
  IndicatorRegistry* FindIndicatorRegistry() const;

  // DataPathOf the snapshot's HostApp.
  std::string DataPath(const char* relative) const { return DataPathOf(services_.app, relative); }

 private:
  const CoreServices services_;
  const std::shared_ptr<const CSectorHistory> history_;
  const std::shared_ptr<StockSeriesCache> cache_;
  std::unordered_map<std::uint32_t, Sector> sectors_;
};

// The counted hold on a snapshot that a computation keeps for its call.
using CoreSnapshot = std::shared_ptr<const CoreData>;

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_CORE_DATA_H_
