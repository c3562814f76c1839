// ChartSession: what "qmhost render" and "qmhost show" set up before a
// pane opens, the same for both.
//
// It opens the run's HostSession (the data root, the host objects and the
// plug-in loaded as the host loads it), finds the sector in sectors.csv,
// finds the chart indicator the
// plug-in filed with the IndicatorCatalog at stage 70000 (short name
// "PJGJ") and makes the sector's CalcContext, the series a chart pane
// hands its layers. Close ends the plug-in as the host shuts down, which
// writes back the parameters the user applied; every layer must have been
// released before.
#ifndef QUILLMARK_REFHOST_CLI_CHART_SESSION_H_
#define QUILLMARK_REFHOST_CLI_CHART_SESSION_H_

#include <memory>
#include <string>

#include "refhost/cli/args.h"
#include "refhost/cli/chart_options.h"
#include "refhost/cli/commands.h"
#include "refhost/data/data_root.h"
#include "refhost/session/host_objects.h"
#include "refhost/session/host_session.h"

namespace qm {
class ChartIndicator;
}

namespace qm::refhost {

class Console;

// The short name under which the average-price indicator is filed.
constexpr char kAvgPriceShortName[] = "PJGJ";

class ChartSession {
 public:
  ChartSession() = default;
  // Closes the session if it is still open.
  ~ChartSession();
  ChartSession(const ChartSession&) = delete;
  ChartSession& operator=(const ChartSession&) = delete;

  // Opens the session for `options` (the root and plug-in from `parsed`,
  // the host options too); kExitOk, or after printing why: kExitBadInput
  // for a malformed root, an unknown sector or bad host options,
  // kExitFailure when the plug-in does not load, start or file the chart
  // indicator.
  int Open(const ParsedArgs& parsed, const ChartOptions& options, const HostEnvironment& env,
           Console& console);

  // Ends the plug-in (releasing what it filed, then the plug-in object);
  // nothing when not open.
  void Close();

  ReferenceHost& host() { return session_.host(); }
  const DataRoot& data() const { return session_.data(); }
  // The root's sector history (HostSession::history).
  const CoverageCheck& history() const { return session_.history(); }
  // The filed average-price indicator; owned by the host.
  ChartIndicator* indicator() const { return indicator_; }
  // The sector's series.
  RefCalcContext* series() const { return series_.get(); }
  const SectorSecurity& sector() const { return sector_; }

 private:
  HostSession session_;
  ChartIndicator* indicator_ = nullptr;
  std::unique_ptr<RefCalcContext> series_;
  SectorSecurity sector_;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CLI_CHART_SESSION_H_
