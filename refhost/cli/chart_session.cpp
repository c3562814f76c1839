/*
 * Brings up what a chart pane needs and takes it down again. Open settles the host options, the
 * root path and the output file, then loads the data, finds the sector, and only after that starts
 * the plug-in and looks up its indicator. The host is built on the loaded data and the plug-in
 * session on the host, so Close has to undo them in the opposite order.
 */
#include "refhost/cli/chart_session.h"

#include <cstring>

#include "interface/chart_interfaces.h"
#include "refhost/cli/command_support.h"
#include "refhost/cli/sector_setup.h"
#include "refhost/console/console.h"
#include "refhost/data/host_files.h"

namespace qm::refhost {

ChartSession::~ChartSession() { Close(); }

// Entries without an indicator or a name are skipped, and the first match wins.
ChartIndicator* FindChartIndicator(const ReferenceHost& host, const char* shortName) {
  for (const ReferenceHost::FiledIndicator& filed : host.Indicators()) {
    const char* name = filed.indicator != nullptr ? filed.indicator->GetShortName() : nullptr;
    if (name != nullptr && std::strcmp(name, shortName) == 0) return filed.indicator;
  }
  return nullptr;
}

int ChartSession::Open(const ParsedArgs& parsed, const ChartOptions& options,
                       const HostEnvironment& env, Console& console) {
  // Lets a session be opened again: the old plug-in ends before `data_`, which its host was built
  // on, is loaded anew.
  Close();
  HostOptions hostOptions;
  std::string error;
  if (!ReadHostOptions(parsed, hostOptions, error)) {
    console.Error(error);
    return kExitBadInput;
  }
  hostOptions.screenDpi = options.dpi;

  std::string rootPath;
  if (!ResolveRoot(parsed, env, console, rootPath)) return kExitFailure;
  // show leaves `out` empty, so this check concerns render alone, and it runs before the data is
  // loaded.
  if (!options.out.empty() && RefuseOutputOverRoot(console, "render", "--out", options.out, rootPath))
    return kExitBadInput;
  if (!LoadRoot(rootPath, RootOptionsOf(parsed), console, data_)) return kExitBadInput;
  const SectorSecurity* found = FindSectorOrSay(data_, options.sector, console);
  if (found == nullptr) return kExitBadInput;
  sector_ = *found;

  const std::string dll = PluginPath(parsed, env);
  const PluginEntry entry = LoadPluginEntry(dll, env, console);
  if (entry == nullptr) return kExitFailure;
  host_ = std::make_unique<ReferenceHost>(data_, hostOptions);
  session_ = std::make_unique<PluginSession>(*host_);
  if (!session_->Start(entry, error)) {
    console.Error(console.ShowPath(dll) + ": " + error);
    // Drops the host and session already made, so a failed Open leaves nothing half open.
    Close();
    return kExitFailure;
  }
  indicator_ = FindChartIndicator(*host_, kAvgPriceShortName);
  if (indicator_ == nullptr) {
    console.Error(console.ShowPath(dll) + ": the plug-in filed no chart indicator " +
                  kAvgPriceShortName);
    Close();
    return kExitFailure;
  }
  series_ = host_->NewContext(sector_.code);
  return kExitOk;
}

// Stop runs while the host still exists, because the session works on it. A second call finds null
// pointers and does nothing.
void ChartSession::Close() {
  indicator_ = nullptr;
  if (session_ != nullptr) session_->Stop();
  session_.reset();
  series_.reset();
  host_.reset();
}

}  // namespace qm::refhost
