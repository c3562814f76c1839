// Folder entry/ (library qm_entry, and the DLL): the library's entry and the
// plug-in object, which creates the core and assembles every part. It may
// use every product folder; none uses it.
//
// CSectorPlugin: the plug-in object.
//
// The host obtains it through DllGetPluginObject, initialises it with its
// HostApp, and notifies it at its start-up stages 50000 and 70000, at which
// the plug-in files its indicator groups and its chart indicator.
//
// The object creates one PluginCore (plugin_core.h): the host's services,
// the sector history model, the stock series cache and the average-price
// parameters. Every group, indicator and layer it makes holds a counted
// reference to that core and uses nothing else of the object's, so nothing
// module-wide is read by a computation. Destruction (Release) gives every
// cached series back to the host (a computation still running keeps the
// snapshot it reads, and its series go back when it ends), writes the
// parameter file and drops only the object's own reference to the core:
// parts that still hold it keep their history, services and parameters,
// fetch series anew when they compute, and the core's last holder gives
// those back.
//
// Ownership at filing: a group or indicator handed to AddGroup or
// AddIndicator is the host's from that call on; the object keeps no pointer
// to it and reads no result of the call.
#ifndef QUILLMARK_ENTRY_SECTOR_PLUGIN_H_
#define QUILLMARK_ENTRY_SECTOR_PLUGIN_H_

#include <cstdint>

#include "history/sector_history.h"
#include "interface/host_app.h"
#include "interface/market_data.h"
#include "interface/registry.h"
#include "plugin/module_state.h"
#include "plugin/plugin_core.h"
#include "interface/plugin_interfaces.h"

namespace qm {

constexpr int kStageGroups = 50000;
constexpr int kStageChartIndicator = 70000;

class CSectorPlugin final : public PluginMain, public MessageFilter {
 public:
  // A plug-in object with a new, unbound core.
  CSectorPlugin();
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

  // The object's core, which its parts share.
  const CoreRef& core() const { return core_; }

  // The core's operations (plugin_core.h), for the tools and tests that
  // hold the object. What a snapshot holds stays valid while it is held;
  // FindSeries's series while the core's current snapshot stands (until the
  // next Initialize or the object's end).
  CoreSnapshot snapshot() const { return core_->Snapshot(); }
  DaySeries* FindSeries(const char* code) { return core_->Snapshot()->FindSeries(code); }
  int GetParams(std::uint32_t context, std::int32_t* initialDate, float* priceMedianCoef,
                float* changeMedianCoef) const {
    return core_->GetParams(context, initialDate, priceMedianCoef, changeMedianCoef);
  }
  void SetParams(std::uint32_t context, std::int32_t initialDate, float priceMedianCoef,
                 float changeMedianCoef) {
    core_->SetParams(context, initialDate, priceMedianCoef, changeMedianCoef);
  }

 private:
  template <class T>
  friend void* DestroySlot(T*, std::uint32_t);
  ~CSectorPlugin();

  void FileIndicatorGroups();
  void FileChartIndicator();

  CoreRef core_;
};

// What DllGetPluginObject answers: for kind 1 a new plug-in object's
// interface `id` (0 or 1: PluginMain, 91: MessageFilter); null otherwise,
// and then nothing is left behind.
void* CreatePluginObject(int kind, int id);

}  // namespace qm

#endif  // QUILLMARK_ENTRY_SECTOR_PLUGIN_H_
