#include "bench/bench_market.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "history/sector_history.h"
#include "interface/indicator_interfaces.h"
#include "entry/sector_plugin.h"
#include "refhost/data/host_files.h"

namespace qm::bench {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

CoreRef BenchMarket::core() const {
  PluginMain* plugin = session_ != nullptr ? session_->plugin() : nullptr;
  return plugin != nullptr ? static_cast<CSectorPlugin*>(plugin)->core() : nullptr;
}

BenchMarket::~BenchMarket() {
  if (session_) session_->Stop();
}

bool BenchMarket::Open(const std::string& folder, const refhost::SampleOptions& options,
                       std::string& error) {
  auto start = std::chrono::steady_clock::now();
  if (!refhost::IsDirectory(folder)) {
    if (!refhost::WriteSampleRoot(folder, options, nullptr, error)) {
      error = folder + ": " + error;
      return false;
    }
  }
  generateSeconds_ = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  refhost::InputError loadError;
  if (!root_.Load(folder, refhost::DataRootOptions{}, loadError)) {
    error = loadError.path + ":" + std::to_string(loadError.line) + ": " + loadError.message;
    return false;
  }
  loadSeconds_ = SecondsSince(start);

  host_ = std::make_unique<refhost::ReferenceHost>(root_, refhost::HostOptions{});
  session_ = std::make_unique<refhost::PluginSession>(*host_);
  if (!session_->Start(&CreatePluginObject, error)) return false;

  IndicatorGroup* basic = nullptr;
  IndicatorGroup* prices = nullptr;
  for (const auto& filed : host_->Groups()) {
    const char* name = filed.group->GetGroupName();
    if (std::strcmp(name, "板块基本指标") == 0) basic = filed.group;
    if (std::strcmp(name, "日期成分股股价") == 0) prices = filed.group;
  }
  if (basic == nullptr || prices == nullptr) {
    error = "the plug-in filed no indicator groups";
    return false;
  }
  basicSet_ = basic->GetIndicatorSet(nullptr, 0);
  const float parameter[1] = {5.0f};
  int id = -1;
  prices->GetIndicatorId(parameter, 1, &id, "股价中位数");
  priceSet_ = prices->GetIndicatorSet(parameter, 1);
  if (basicSet_ == nullptr || priceSet_ == nullptr) {
    error = "the groups handed out no computing sets";
    return false;
  }

  // Each sector's size, counted through the model's own query.
  const CoreSnapshot plugin = core()->Snapshot();
  std::vector<std::string> codes;
  for (const refhost::SectorSecurity& security : root_.sectors()) {
    BenchSector sector;
    sector.code = security.code;
    const CSectorMembers* members =
        plugin->history().FindSector(SectorNumberOfCode(security.code.c_str()));
    if (members != nullptr) sector.records = members->members().size();
    refhost::RefSecurity ref(security.code);
    for (const std::int32_t day : root_.calendar()) {
      plugin->history().GetConstituents(&ref, static_cast<std::uint32_t>(day), codes);
      sector.largestDay = std::max(sector.largestDay, static_cast<int>(codes.size()));
      sector.listings += static_cast<std::int64_t>(codes.size());
    }
    sectors_.push_back(sector);
    if (sector.largestDay >= 10 && sector.largestDay <= 800) benchSectors_.push_back(sector);
  }
  if (benchSectors_.empty()) {
    error = "the sample has no sector of 10 to 800 members";
    return false;
  }
  return true;
}

std::int64_t BenchMarket::benchListings() const {
  std::int64_t total = 0;
  for (const BenchSector& sector : benchSectors_) total += sector.listings;
  return total;
}

}  // namespace qm::bench
