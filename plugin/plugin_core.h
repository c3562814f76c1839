// Folder plugin/ (library qm_plugin): the core that a plug-in object shares
// with its parts, the series cache and the parameter file it holds, and the
// module state of every operation the host calls. Uses history/,
// interface/ and platform/; every folder after it may use it.
//
// PluginCore: what one plug-in object and every part it makes share.
//
// A core holds the host's services that Initialize obtains, the sector
// history model, the stock series cache and the average-price parameters.
// The plug-in object creates its core and hands each group, indicator and
// layer it makes a counted reference to it (CoreRef); a part uses only the
// core it was made with, never another object's. Ownership rule: the core
// lives as long as its last holder, so a part that outlives the plug-in
// object keeps computing on what it was made with, and a second plug-in
// object in the same library changes nothing of the first one's. The count
// is thread-safe (std::shared_ptr), so a holder may end on any thread.
//
// Threads: BindHost runs during Initialize, before the plug-in object makes
// any part, and writes the services and the history model; afterwards they
// are read without a lock. The cache has its own lock; the parameters are
// guarded by a lock of their own, since a layer may set them on the
// user-interface thread while the plug-in object saves them as it ends.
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
#include "plugin/series_cache.h"

namespace qm {

// The sector history file's path relative to the host's data root.
constexpr char kHistoryFile[] = "ANALYSE\\Data\\HisBoard\\HisBoard.dat";

class PluginCore {
 public:
  PluginCore() = default;
  // Releases every cached series, then writes the parameters when they
  // were set after the last write.
  ~PluginCore();
  PluginCore(const PluginCore&) = delete;
  PluginCore& operator=(const PluginCore&) = delete;

  // Initialize's steps: obtains services 100, 45 and 94 (each once; a
  // refusal ends the steps and returns 0, keeping what was obtained), the
  // quote source, loads the history file and the parameter file. 0 without
  // `app`.
  int BindHost(HostApp* app);

  // The host's objects; null until BindHost obtained them.
  HostApp* app() const { return app_; }
  HostDataService* data() const { return data_; }
  HostUiService* ui() const { return ui_; }
  QuoteSource* quotes() const { return quotes_; }
  void* appSlot29() const { return appSlot29_; }
  void* service94() const { return service94_; }

  // The host's data root followed directly by `relative` (host form), built
  // anew on each call from GetDataRoot with a 256-byte buffer and the limit
  // 255. Empty without a HostApp or when GetDataRoot fails (answers 0), so
  // that nothing is read or written relative to the current folder.
  std::string DataPath(const char* relative) const;

  // The host's IndicatorRegistry, looked up afresh through HostDataService
  // (object 23, 193, then the registry's interface id); null when any step
  // fails.
  IndicatorRegistry* FindIndicatorRegistry() const;

  // The series of stock `code` from the host's QuoteSource, cached for the
  // core's life (series_cache.h). Any thread.
  DaySeries* FindSeries(const char* code) { return cache_.FindSeries(quotes_, code); }

  // Gives every cached series back to the host and forgets it; a later
  // FindSeries asks the host anew. Any thread.
  void ReleaseAllSeries() { cache_.ReleaseAllSeries(); }

  // The sector history model; read-only after BindHost.
  const CSectorHistory& history() const { return history_; }

  // The average-price parameters (avg_price_params.h), one set for every
  // chart. 1 with the three values copied out when they were loaded or set;
  // 0 otherwise, and the outputs are untouched. `context` is ignored.
  int GetParams(std::uint32_t context, std::int32_t* initialDate, float* priceMedianCoef,
                float* changeMedianCoef) const;
  // Makes the three values the parameters and marks them valid. `context`
  // is ignored.
  void SetParams(std::uint32_t context, std::int32_t initialDate, float priceMedianCoef,
                 float changeMedianCoef);
  // Writes the parameter file when the parameters are valid and a HostApp
  // was given; never throws.
  void SaveParams();

 private:
  // Reads the parameter file under the data root; never throws.
  void LoadParams();

  HostApp* app_ = nullptr;
  HostDataService* data_ = nullptr;
  HostUiService* ui_ = nullptr;
  void* appSlot29_ = nullptr;
  void* service94_ = nullptr;
  QuoteSource* quotes_ = nullptr;
  CSectorHistory history_;
  StockSeriesCache cache_;
  mutable std::mutex paramsLock_;  // guards the three members below
  AvgPriceParams params_{};
  std::int32_t paramsValid_ = 0;  // 1 once loaded or set; never back to 0
  bool paramsDue_ = false;        // set since the last write
};

// The counted reference that the plug-in object and its parts hold.
using CoreRef = std::shared_ptr<PluginCore>;

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_PLUGIN_CORE_H_
