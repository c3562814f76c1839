// HostSession: one run of the reference host, the same for every front end
// (each qmhost command that reads a data root, the chart session of render
// and show, and the Python package): the loaded data root, the host objects
// serving it, and the plug-in started as the host starts it.
//
// The steps, in this order: Open loads the root and makes the host objects;
// where a run needs the plug-in, Start starts it through the DLL's entry,
// or StartInProcess starts the plug-in's portable core linked into this
// process, whose core the in-process calculators then use; then the
// requests (AskGroup, FindChartIndicator) and the reports, which are values
// (Reports) that each front end passes on in its own way. Stop, or the
// end of the session, ends the plug-in as the host shuts down.
//
// The data root and the host objects do not change after Open, so any
// thread may use them; Start, StartInProcess and Stop are for one thread
// while nothing else uses the session.
#ifndef QUILLMARK_REFHOST_SESSION_HOST_SESSION_H_
#define QUILLMARK_REFHOST_SESSION_HOST_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin_core.h"
#include "refhost/data/data_root.h"
#include "refhost/data/input_error.h"
#include "refhost/session/host_objects.h"
#include "refhost/session/plugin_session.h"
#include "refhost/session/root_reports.h"

namespace qm {
class ChartIndicator;
class IndicatorSet;
}  // namespace qm

namespace qm::refhost {

// What a session is opened from.
struct SessionOptions {
  std::string root;      // the data root's folder
  DataRootOptions load;  // how its files are read
  HostOptions host;      // what the host objects serve
};

// The groups the plug-in files, by the names GetGroupName gives (GBK).
constexpr char kBasicGroupName[] = "板块基本指标";
constexpr char kPriceStatGroupName[] = "日期成分股股价";
// The one parameter value the price statistics are asked with unless
// another is given: P of 股价中位数(P), which names the outputs only.
constexpr float kDefaultPriceStatParam = 5.0f;

// One output of an asked group: its id and the set that computes it.
struct OutputColumn {
  IndicatorSet* set = nullptr;
  int id = 0;
  std::string name;  // GBK, as GetOutputName gives it
};

class HostSession {
 public:
  HostSession() = default;
  // Stops the plug-in if it runs.
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Loads the root of `options` and makes the host objects serving it.
  // False with `error` (nothing is served then); a session opens once, and
  // a second Open is refused without touching what the first loaded.
  bool Open(const SessionOptions& options, InputError& error);

  // Starts the plug-in through `entry` as the host does (PluginSession).
  // False with a GBK `error`; the plug-in is then stopped.
  bool Start(PluginEntry entry, std::string& error);
  // The same with the plug-in object made in this process, whose core
  // core() then gives.
  bool StartInProcess(std::string& error);
  // Releases what the plug-in filed, then the plug-in object; nothing
  // when it does not run.
  void Stop();

  const DataRoot& data() const { return data_; }
  // Whether Open succeeded.
  bool open() const { return host_ != nullptr; }
  // The host objects; only after a successful Open.
  ReferenceHost& host() const { return *host_; }
  // The running plug-in's session, null when none runs.
  const PluginSession* plugin() const { return plugin_ != nullptr && plugin_->running() ? plugin_.get() : nullptr; }
  // The root's sector history as the plug-in reads it, read once at Open,
  // with what the quote source knows of its members; only after a
  // successful Open.
  const CoverageCheck& history() const { return *history_; }
  // The core of the plug-in StartInProcess made, while the session holds
  // it; null otherwise.
  const CoreRef& core() const { return core_; }

  // True when the sectors' series have a trading day (within the host
  // options' from and to).
  bool HasTradingDays() const;

  // Asks the filed group `groupName` (GBK) for the output id of each of its
  // indicators with the parameter values `params` (`count` of them), and
  // for its set, as the host asks when a user adds the group; appends one
  // column per indicator. False with a GBK `error` when the plug-in filed
  // no such group or refuses a request.
  bool AskGroup(const char* groupName, const float* params, int count,
                std::vector<OutputColumn>& columns, std::string& error) const;

  // The chart indicator the plug-in filed under the short name
  // `shortName`, or null.
  ChartIndicator* FindChartIndicator(const char* shortName) const;

  // The order in which to compute `sectors` over `days` (ascending) so that
  // the largest come first and a pool of threads ends on small ones:
  // indices into `sectors`, by the member-bars each one's membership
  // records list over the days (HisBoard.dat as the plug-in reads it),
  // descending, ties in the given order.
  std::vector<std::size_t> LargestFirst(const std::vector<const SectorSecurity*>& sectors,
                                        const std::vector<std::int32_t>& days) const;
  // The member-bars that LargestFirst orders by: for each of `sectors`,
  // the days of `days` on which each of its membership records lists its
  // stock, summed over the records.
  std::vector<std::size_t> MemberBars(const std::vector<const SectorSecurity*>& sectors,
                                      const std::vector<std::int32_t>& days) const;

  // The root's own reports: the quote names skipped, the columns and empty
  // cells its quote files lack, the quote files left out, the sectors
  // without a number, a sector history that does not load, and the
  // sectors that list a stock twice on a day of the calendar.
  Reports RootReports() const;

  // The reports of what reads 0 in the computed `results` (a bit set of
  // ComputedResults) of `sectors`, over the computed `days` (ascending;
  // null: the days the host serves each sector):
  // the quote names skipped, the columns that their members' files lack
  // of the fields those results read, the quote files left out, the
  // sectors without a number, the members the quote source does not know,
  // and the stocks listed twice on a day. Added to `reports`; the number
  // of those that --strict makes fatal (all but the skipped names and the
  // repeats, which are notes).
  std::size_t ComputeReports(const std::vector<const SectorSecurity*>& sectors,
                             std::uint32_t results, Reports& reports,
                             const std::vector<std::int32_t>* days = nullptr) const;

 private:
  bool opened_ = false;  // Open was called
  DataRoot data_;
  std::unique_ptr<ReferenceHost> host_;
  std::unique_ptr<PluginSession> plugin_;
  std::unique_ptr<CoverageCheck> history_;
  CoreRef core_;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_SESSION_HOST_SESSION_H_
