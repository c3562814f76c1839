// Folder plugin/ (library qm_plugin): the core that a plug-in object shares
// with its parts, the snapshot its computations read, the series cache and
// the parameter file it holds, and the module state of every operation the
// host calls. Uses history/, interface/ and platform/; every folder after
// it may use it.
//
// PluginCore: what one plug-in object and every part it makes share.
//
// A core holds the host's services that Initialize obtains, the sector
// history model and the stock series cache, published together as one
// immutable snapshot (core_data.h), and the average-price parameters. The
// plug-in object creates its core and hands each group, indicator and layer
// it makes a counted reference to it (CoreRef); a part uses only the core it
// was made with, never another object's. The core lives as long as its last
// holder, so a part that outlives the plug-in object keeps computing on
// what it was made with, and a second plug-in object in the same library
// changes nothing of the first one's. The count is thread-safe
// (std::shared_ptr), so a holder may end on any thread.
//
// Threads, operation by operation:
//  - Snapshot: any thread, at any time. A computation (a Compute, a sector
//    walk, an average-price Calculate) takes one snapshot when it starts and
//    reads only it until it ends.
//  - BindHost (Initialize) and ReleaseAllSeries (the plug-in object's end):
//    any thread, one at a time with each other, also while computations run
//    on other threads. They build a new snapshot and publish it; the old one
//    stays whole for those still reading it, and gives its series back to
//    the host when the last of them lets go (at once when none reads it).
//  - GetParams, SetParams, SaveParams: any thread; the parameters have a
//    lock of their own, since a layer sets them on the user-interface
//    thread while the plug-in object saves them as it ends.
//  - The services accessors (app, data, ui, quotes, ...) and
//    FindIndicatorRegistry read the current snapshot; the host objects they
//    give are the host's and live as long as the host.
//
// The plug-in object's end gives every cached series back and writes the
// parameters (ReleaseAllSeries, SaveParams), as the host expects of it. The
// end of the core gives back the series fetched after that, and writes the
// parameters again when they were set after the last write, so a layer that
// outlives the plug-in object loses nothing the user applied.
#ifndef QUILLMARK_PLUGIN_PLUGIN_CORE_H_
#define QUILLMARK_PLUGIN_PLUGIN_CORE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "history/sector_history.h"
#include "interface/host_app.h"
#include "interface/market_data.h"
#include "interface/registry.h"
#include "plugin/avg_price_params.h"
#include "plugin/core_data.h"

namespace qm {

// The sector history file's path relative to the host's data root.
constexpr char kHistoryFile[] = "ANALYSE\\Data\\HisBoard\\HisBoard.dat";

class PluginCore {
 public:
  // A core with no services, an empty history and a cache without a quote
  // source.
  PluginCore();
  // The core's last holder: the snapshot goes (its series back to the host),
  // then the parameters are written when they were set after the last write.
  ~PluginCore();
  PluginCore(const PluginCore&) = delete;
  PluginCore& operator=(const PluginCore&) = delete;

  // Initialize's steps: obtains services 100, 45 and 94 (each once; a
  // refusal ends the steps and returns 0, keeping what was obtained), the
  // quote source, loads the history file and the parameter file, and
  // publishes what it obtained as the new snapshot. 0 without `app`.
  int BindHost(HostApp* app);

  // The current snapshot; never null. It stays whole as long as it is held.
  CoreSnapshot Snapshot() const;

  // The host's objects in the current snapshot; null until BindHost
  // obtained them.
  CoreServices services() const { return Snapshot()->services(); }
  HostApp* app() const { return services().app; }
  HostDataService* data() const { return services().data; }
  HostUiService* ui() const { return services().ui; }
  QuoteSource* quotes() const { return services().quotes; }
  void* appSlot29() const { return services().appSlot29; }
  void* service94() const { return services().service94; }

  // The host's IndicatorRegistry through the current snapshot's services;
  // null when any step fails.
  IndicatorRegistry* FindIndicatorRegistry() const { return Snapshot()->FindIndicatorRegistry(); }

  // Publishes a snapshot with the same services and history and a new,
  // empty cache. The series of the old cache go back to the host when no
  // computation reads them any more, at once when none does; later
  // computations fetch theirs anew.
  void ReleaseAllSeries();

  // The average-price parameters (avg_price_params.h), one set for every
  // chart. 1 with the three values copied out when they were loaded or set;
  // 0 otherwise, and the outputs are untouched. `context` is ignored.
  int GetParams(std::uint32_t context, std::int32_t* initialDate, float* priceMedianCoef,
                float* changeMedianCoef) const;
  // Makes the three values the parameters and marks them valid; does
  // nothing when a coefficient is infinite or no number. `context` is
  // ignored.
  void SetParams(std::uint32_t context, std::int32_t initialDate, float priceMedianCoef,
                 float changeMedianCoef);
  // Writes the parameter file when the parameters are valid and a HostApp
  // was given; never throws.
  void SaveParams();

 private:
  // Makes `next` the current snapshot.
  void Publish(CoreSnapshot next);
  // Reads the parameter file under the data root of `app`; a file whose
  // coefficients are not both finite leaves the parameters invalid. Never
  // throws.
  void LoadParams(HostApp* app);
  // Writes the parameter file under the data root of `app` when the
  // parameters are valid; never throws.
  void WriteParams(HostApp* app);

  std::mutex bindLock_;                // one BindHost or ReleaseAllSeries at a time
  mutable std::mutex snapshotLock_;    // guards snapshot_ itself, not what it points to
  CoreSnapshot snapshot_;
  mutable std::mutex paramsLock_;  // guards the three members below
  AvgPriceParams params_{};
  std::int32_t paramsValid_ = 0;  // 1 once loaded or set; never back to 0
  bool paramsDue_ = false;        // set since the last write
};

// The counted reference that the plug-in object and its parts hold.
using CoreRef = std::shared_ptr<PluginCore>;

// The current snapshot of `core`, or null without a core.
inline CoreSnapshot SnapshotOf(const PluginCore* core) {
  return core != nullptr ? core->Snapshot() : nullptr;
}

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_PLUGIN_CORE_H_
