/*
 * Ties a loaded data root, the host objects over it and a running plug-in into one session. A
 * started plug-in files its groups and chart indicators with the host, and the lookups here search
 * those filed lists by name. Requests and reports go through host_ and history_, which exist only
 * after Open has succeeded. The report methods add lines to a list in a fixed order and leave
 * printing to the caller.
 */
#include "refhost/session/host_session.h"

#include <algorithm>
#include <cstring>

#include "entry/in_process_plugin.h"
#include "interface/chart_interfaces.h"
#include "interface/indicator_interfaces.h"

namespace qm::refhost {
namespace {

// GetOutputName writes at most 51 bytes; the buffer leaves ample room.
constexpr std::size_t kOutputNameBuffer = 256;

// The filed group named `name`, or null.
IndicatorGroup* FiledGroup(const ReferenceHost& host, const char* name) {
  // The first match wins. A group that gives no name is passed over, since strcmp must not be
  // handed null.
  for (const auto& filed : host.Groups()) {
    const char* groupName = filed.group->GetGroupName();
    if (groupName != nullptr && std::strcmp(groupName, name) == 0) return filed.group;
  }
  return nullptr;
}

}  // namespace

// Members are destroyed in reverse order of declaration, which would drop core_ before plugin_;
// calling Stop first keeps the order it needs.
HostSession::~HostSession() { Stop(); }

bool HostSession::Open(const SessionOptions& options, InputError& error) {
  if (opened_) {
    // Clears whatever an earlier failure left in the caller's error before the path and message
    // are filled in.
    error = InputError{};
    error.path = options.root;
    error.message = "this session has opened a data root already; open a new session";
    return false;
  }
  // Set before the load, so a failed Open uses the session up as well; host_ then stays null and
  // open() gives false.
  opened_ = true;
  if (!data_.Load(options.root, options.load, error)) return false;
  host_ = std::make_unique<ReferenceHost>(data_, options.host);
  history_ = std::make_unique<CoverageCheck>(data_);
  return true;
}

bool HostSession::Start(PluginEntry entry, std::string& error) {
  // A plug-in still running is ended first, so two never file with the same host at once.
  Stop();
  plugin_ = std::make_unique<PluginSession>(*host_);
  return plugin_->Start(entry, error);
}

bool HostSession::StartInProcess(std::string& error) {
  Stop();
  InProcessPlugin made = CreateInProcessPlugin();
  plugin_ = std::make_unique<PluginSession>(*host_);
  // On failure core_ stays null, as Stop left it, and the new core reference goes with made at the
  // return.
  if (!plugin_->StartObject(made.object, error)) return false;
  core_ = std::move(made.core);
  return true;
}

void HostSession::Stop() {
  // The plug-in is stopped while host_ still exists. A second Stop does nothing, because both
  // pointers are already null.
  if (plugin_ != nullptr) plugin_->Stop();
  plugin_.reset();
  // The core goes after its object: parts the host still held kept it too.
  core_.reset();
}

bool HostSession::HasTradingDays() const {
  return host_->NewContext(std::string())->GetBarCount() != 0;
}

// Works in three passes: ids, then the set, then the names. Columns are appended only in the last,
// after every request has succeeded, so a refusal leaves the caller's list as it was. Because it
// appends, several groups can be gathered into one list.
bool HostSession::AskGroup(const char* groupName, const float* params, int count,
                           std::vector<OutputColumn>& columns, std::string& error) const {
  IndicatorGroup* group = FiledGroup(*host_, groupName);
  if (group == nullptr) {
    error = std::string("the plug-in filed no group ") + groupName;
    return false;
  }
  const IndicatorNameList* names = nullptr;
  group->GetIndicatorNames(&names);
  if (names == nullptr || names->names == nullptr || names->count <= 0) {
    error = std::string("the group ") + groupName + " lists no indicators";
    return false;
  }
  std::vector<int> ids;
  for (int i = 0; i < names->count; ++i) {
    const char* name = names->names[i];
    int id = -1;
    const int result = group->GetIndicatorId(params, count, &id, name);
    // A result of ok is not enough: the id must also be one the host has registered, since later
    // requests for its buffer depend on that.
    if (result != kIndicatorOk || !host_->IsRegistered(id)) {
      error = std::string(groupName) + ": GetIndicatorId(" + name + ") returned " +
              std::to_string(result) + " and no registered output id";
      return false;
    }
    ids.push_back(id);
  }
  IndicatorSet* set = group->GetIndicatorSet(params, count);
  if (set == nullptr) {
    error = std::string(groupName) + ": GetIndicatorSet returned no set";
    return false;
  }
  for (const int id : ids) {
    // Zeroed first, so a set that writes nothing yields an empty name; the last byte is then set
    // to NUL so that reading the name ends inside the buffer.
    char name[kOutputNameBuffer] = {};
    set->GetOutputName(name, id);
    name[sizeof name - 1] = '\0';
    // The set is kept as a plain pointer without taking a hold, so a column is good only while the
    // plug-in runs.
    columns.push_back({set, id, name});
  }
  return true;
}

ChartIndicator* HostSession::FindChartIndicator(const char* shortName) const {
  for (const ReferenceHost::FiledIndicator& filed : host_->Indicators()) {
    // Entries without an indicator or a name are skipped; the first equal name is returned.
    const char* name = filed.indicator != nullptr ? filed.indicator->GetShortName() : nullptr;
    if (name != nullptr && std::strcmp(name, shortName) == 0) return filed.indicator;
  }
  return nullptr;
}

std::vector<std::size_t> HostSession::MemberBars(
    const std::vector<const SectorSecurity*>& sectors, const std::vector<std::int32_t>& days) const {
  std::vector<std::size_t> sizes;
  for (const SectorSecurity* sector : sectors) sizes.push_back(history_->ListedDays(*sector, days));
  return sizes;
}

std::vector<std::size_t> HostSession::LargestFirst(
    const std::vector<const SectorSecurity*>& sectors, const std::vector<std::int32_t>& days) const {
  const std::vector<std::size_t> sizes = MemberBars(sectors, days);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < sectors.size(); ++i) order.push_back(i);
  // Sorts indices, not the sectors: sizes 10, 40, 10 give the order 1, 0, 2, where the stable sort
  // keeps 0 ahead of 2.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

Reports HostSession::RootReports() const {
  Reports reports;
  ReportUnheldNames(data_, reports);
  ReportMissingColumns(data_, reports);
  ReportUnitProblems(data_, reports);
  std::vector<const SectorSecurity*> all;
  for (const SectorSecurity& s : data_.sectors()) all.push_back(&s);
  ReportSectorsWithoutNumber(all, reports);
  // The text is empty when the history loaded, and then no line is added.
  if (!history_->historyProblem().empty()) reports.push_back(history_->historyProblem());
  // The check takes one list of days per sector, in the same order, so each sector gets a copy of
  // the full calendar, not cut by the host's from and to.
  ReportRepeatedMembers(*history_, all, std::vector<std::vector<std::int32_t>>(all.size(), data_.calendar()),
                        reports);
  return reports;
}

std::size_t HostSession::ComputeReports(const std::vector<const SectorSecurity*>& sectors,
                                        std::uint32_t results, Reports& reports,
                                        const std::vector<std::int32_t>* computed) const {
  const CoverageCheck& coverage = *history_;
  // Runs parallel to sectors: days[i] belongs to sectors[i], whether it is the caller's list or
  // the days of a new context.
  std::vector<std::vector<std::int32_t>> days;
  for (const SectorSecurity* s : sectors)
    days.push_back(computed != nullptr ? *computed : host_->NewContext(s->code)->days());
  // Lacking columns count only where they change a result: in the files of
  // the computed sectors' members, for the fields the results read.
  ReportUnheldNames(data_, reports);
  // The sum starts here; the calls before and after it add lines that are not counted.
  std::size_t counted = ReportMissingMemberColumns(data_, coverage, sectors, days, results,
                                                   host_->options().flowOutputs, reports);
  counted += ReportUnitProblems(data_, reports);
  counted += ReportSectorsWithoutNumber(sectors, reports);
  counted += ReportCoverage(coverage, sectors, days, results, reports);
  ReportRepeatedMembers(coverage, sectors, days, reports);
  return counted;
}

}  // namespace qm::refhost
