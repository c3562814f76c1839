// BenchMarket: a full market served by the reference host, with the plug-in
// running in it, for the sector benchmarks.
//
// The data root is the reference host's sample (refhost/data/sample_data.h),
// written to disk by its generator and loaded as qmhost loads a root; the
// plug-in is started in the reference host's session as qmhost starts it
// (refhost/session/host_session.h), so that Compute runs against the reference
// host's DaySeries, CalcContext and OutputTable. The benchmarks use the
// sectors whose largest day lists 10 to 800 members.
#ifndef QUILLMARK_BENCH_BENCH_MARKET_H_
#define QUILLMARK_BENCH_BENCH_MARKET_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin_core.h"
#include "refhost/data/data_root.h"
#include "refhost/session/host_objects.h"
#include "refhost/session/host_session.h"
#include "refhost/data/sample_data.h"

namespace qm {

class IndicatorGroup;
class IndicatorSet;

namespace bench {

struct BenchSector {
  std::string code;
  std::size_t records = 0;      // membership records of the sector
  int largestDay = 0;           // the most members listed on one bar
  std::int64_t listings = 0;    // members listed, summed over the bars
};

class BenchMarket {
 public:
  BenchMarket() = default;
  BenchMarket(const BenchMarket&) = delete;
  BenchMarket& operator=(const BenchMarket&) = delete;

  // Writes the sample of `options` into `folder` unless it holds a data
  // root already, loads it and starts the plug-in. False with `error`.
  bool Open(const std::string& folder, const refhost::SampleOptions& options,
            std::string& error);

  refhost::ReferenceHost& host() { return session_.host(); }
  const refhost::DataRoot& root() const { return session_.data(); }
  IndicatorSet* basicSet() const { return basicSet_; }
  // The core of the plug-in object that the session started.
  const CoreRef& core() const { return session_.core(); }
  IndicatorSet* priceSet() const { return priceSet_; }
  // Every sector of the root, and those the benchmarks use.
  const std::vector<BenchSector>& sectors() const { return sectors_; }
  const std::vector<BenchSector>& benchSectors() const { return benchSectors_; }
  // Listings of the bench sectors together.
  std::int64_t benchListings() const;

  double generateSeconds() const { return generateSeconds_; }
  double loadSeconds() const { return loadSeconds_; }

 private:
  refhost::HostSession session_;
  IndicatorSet* basicSet_ = nullptr;
  IndicatorSet* priceSet_ = nullptr;
  std::vector<BenchSector> sectors_;
  std::vector<BenchSector> benchSectors_;
  double generateSeconds_ = 0;
  double loadSeconds_ = 0;
};

}  // namespace bench
}  // namespace qm

#endif  // QUILLMARK_BENCH_BENCH_MARKET_H_
