/*
 * Prepares a sample market on disk, loads it into a host session and starts the plug-in there,
 * then measures how large its sectors are. Open does this in a fixed order: the folder must exist
 * before the session loads it, and the plug-in must run before its groups are asked or its history
 * is queried. A failing step returns false with the error text set.
 */
#include "bench/bench_market.h"

#include <algorithm>
#include <chrono>

#include "history/sector_history.h"
#include "interface/indicator_interfaces.h"
#include "refhost/data/host_files.h"

namespace qm::bench {
namespace {

// The steady clock keeps a change of the system time out of the result.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool BenchMarket::Open(const std::string& folder, const refhost::SampleOptions& options,
                       std::string& error) {
  auto start = std::chrono::steady_clock::now();
  // An existing folder is loaded as it stands, so `options` then has no effect and the generation
  // time is close to zero.
  if (!refhost::IsDirectory(folder)) {
    if (!refhost::WriteSampleRoot(folder, options, nullptr, error)) {
      error = folder + ": " + error;
      return false;
    }
  }
  generateSeconds_ = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  refhost::InputError loadError;
  refhost::SessionOptions setup;
  setup.root = folder;
  if (!session_.Open(setup, loadError)) {
    error = loadError.path + ":" + std::to_string(loadError.line) + ": " + loadError.message;
    return false;
  }
  loadSeconds_ = SecondsSince(start);
  if (!session_.StartInProcess(error)) return false;

  const float parameter[1] = {refhost::kDefaultPriceStatParam};
  std::vector<refhost::OutputColumn> basic, prices;
  if (!session_.AskGroup(refhost::kBasicGroupName, nullptr, 0, basic, error) ||
      !session_.AskGroup(refhost::kPriceStatGroupName, parameter, 1, prices, error))
    return false;
  basicSet_ = basic.front().set;
  priceSet_ = prices.front().set;

  // Each sector's size, counted through the model's own query.
  const CoreSnapshot plugin = core()->Snapshot();
  std::vector<std::string> codes;
  for (const refhost::SectorSecurity& security : root().sectors()) {
    BenchSector sector;
    sector.code = security.code;
    const CSectorMembers* members =
        plugin->history().FindSector(SectorNumberOfCode(security.code.c_str()));
    // A sector the history does not know keeps zero records.
    if (members != nullptr) sector.records = members->members().size();
    refhost::RefSecurity ref(security.code);
    for (const std::int32_t day : root().calendar()) {
      plugin->history().GetConstituents(&ref, static_cast<std::uint32_t>(day), codes);
      // Days listing 9, 12 and 11 codes give a largestDay of 12 and 32 listings.
      sector.largestDay = std::max(sector.largestDay, static_cast<int>(codes.size()));
      sector.listings += static_cast<std::int64_t>(codes.size());
    }
    sectors_.push_back(sector);
    // Both bounds are inclusive and test the largest day only, so a kept sector may list fewer
    // than 10 on other days.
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
