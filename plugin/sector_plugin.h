// CSectorPlugin: the plug-in object.
//
// The host obtains it through DllGetPluginObject, initialises it with its
// HostApp, and notifies it at its start-up stages 50000 and 70000, at which
// the plug-in files its indicator groups and its chart indicator. The
// object owns what the computations share: the sector history model, the
// stock series cache and the average-price parameters. The computations
// reach it through Module().plugin.
//
// Destruction (Release) clears Module().plugin when it names this object,
// releases every cached series, writes the parameter file, then frees the
// cache and finally the history model.
#ifndef QUILLMARK_PLUGIN_SECTOR_PLUGIN_H_
#define QUILLMARK_PLUGIN_SECTOR_PLUGIN_H_

#include <cstdint>

#include "history/sector_history.h"
#include "host/host_app.h"
#include "host/market_data.h"
#include "host/registry.h"
#include "plugin/avg_price_params.h"
#include "plugin/plugin_interfaces.h"
#include "plugin/module_state.h"
#include "plugin/series_cache.h"

namespace qm {

constexpr int kStageGroups = 50000;
constexpr int kStageChartIndicator = 70000;

class CSectorPlugin final : public PluginMain, public MessageFilter {
 public:
  CSectorPlugin() = default;
  CSectorPlugin(const CSectorPlugin&) = delete;
  CSectorPlugin& operator=(const CSectorPlugin&) = delete;

  // PluginMain and MessageFilter (one Query serves both tables).
  void* QM_CALL Query(int id) override;
  const void* QM_CALL GetPluginInfo() override;
  const std::int32_t* QM_CALL GetStageList() override;
  int QM_CALL Initialize(HostApp* app) override;
  void QM_CALL OnStage(int stage) override;
  void QM_CALL Release() override;
  void* QM_CALL Destroy(std::uint32_t flags) override;
  int QM_CALL PreTranslateMessage(void* msg) override;
  int QM_CALL OnIdle(std::int32_t count) override;

  // The series of stock `code` from the host's QuoteSource, cached for the
  // plug-in's life (see StockSeriesCache). Any thread.
  DaySeries* FindSeries(const char* code);

  // The sector history model; read-only after Initialize.
  const CSectorHistory& history() const { return history_; }

  // The average-price parameters (avg_price_params.h), one set for every
  // chart. 1 with the three values copied out when they were loaded or set;
  // 0 otherwise, and the outputs are untouched. `context` is ignored.
  int GetParams(std::uint32_t context, std::int32_t* initialDate, float* priceMedianCoef,
                float* changeMedianCoef) const;
  // Makes the three values the parameters and marks them valid; they reach
  // the file when the object is destroyed. `context` is ignored.
  void SetParams(std::uint32_t context, std::int32_t initialDate, float priceMedianCoef,
                 float changeMedianCoef);

 private:
  template <class T>
  friend void* DestroySlot(T*, std::uint32_t);
  ~CSectorPlugin();

  int InitializeSteps(HostApp* app);
  void FileIndicatorGroups();
  void FileChartIndicator();
  // Reads the parameter file under the data root (Initialize).
  void LoadParams();
  // Writes the parameter file when the parameters are valid and a HostApp
  // was given (destruction).
  void SaveParams();

  CSectorHistory history_;
  StockSeriesCache cache_;
  AvgPriceParams params_{};
  std::int32_t paramsValid_ = 0;  // 1 once loaded or set; never back to 0
};

// What DllGetPluginObject answers: for kind 1 a new plug-in object's
// interface `id` (0 or 1: PluginMain, 91: MessageFilter); null otherwise,
// and then nothing is left behind.
void* CreatePluginObject(int kind, int id);

// The host's IndicatorRegistry, looked up afresh through HostDataService
// (object 23, 193, then the registry's interface id); null when any step
// fails.
IndicatorRegistry* FindIndicatorRegistry();

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_SECTOR_PLUGIN_H_
