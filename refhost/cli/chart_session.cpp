/*
 * Sets up a chart command in stages, from the cheapest check to the plug-in, so a bad option or
 * unknown sector ends the run before a library is loaded. The indicator and series are available
 * only after Open returns kExitOk. Close serves the destructor, a repeated Open and the failed
 * indicator lookup alike.
 */
#include "refhost/cli/chart_session.h"

#include "refhost/cli/command_support.h"
#include "refhost/cli/sector_setup.h"
#include "refhost/console/console.h"
#include "refhost/data/host_files.h"

namespace qm::refhost {

ChartSession::~ChartSession() { Close(); }

int ChartSession::Open(const ParsedArgs& parsed, const ChartOptions& options,
                       const HostEnvironment& env, Console& console) {
  Close();
  HostOptions hostOptions;
  std::string error;
  if (!ReadHostOptions(parsed, hostOptions, error)) {
    console.Error(error);
    return kExitBadInput;
  }
  hostOptions.screenDpi = options.dpi;

  std::string rootPath;
  if (!ResolveRoot(parsed, console, rootPath)) return kExitBadInput;
  // show leaves `out` empty and so skips this check.
  if (!options.out.empty() && RefuseOutputOverRoot(console, "render", "--out", options.out, rootPath))
    return kExitBadInput;
  if (!OpenSession(rootPath, {"", RootOptionsOf(parsed), hostOptions}, console, session_))
    return kExitBadInput;
  const SectorSecurity* found = FindSectorOrSay(session_.data(), options.sector, console);
  if (found == nullptr) return kExitBadInput;
  sector_ = *found;

  const std::string dll = PluginPath(parsed, env);
  if (!StartPlugin(dll, env, console, session_)) return kExitFailure;
  indicator_ = session_.FindChartIndicator(kAvgPriceShortName);
  if (indicator_ == nullptr) {
    console.Error(console.ShowPath(dll) + ": the plug-in filed no chart indicator " +
                  kAvgPriceShortName);
    Close();
    return kExitFailure;
  }
  series_ = session_.host().NewContext(sector_.code);
  return kExitOk;
}

void ChartSession::Close() {
  // Cleared first, because the indicator goes away with the plug-in that Stop ends.
  indicator_ = nullptr;
  session_.Stop();
  series_.reset();
}

}  // namespace qm::refhost
