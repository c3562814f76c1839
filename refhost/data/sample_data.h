// The sample data root: synthetic but realistic market data, the same for
// the same options on every run.
//
// Prices are random walks in whole cents that respect the daily price
// limits of the board (10%, or 20% for codes 300... and 688...); some days
// are locked at the limit (high = low). Stocks list late or delist early
// and are suspended for spells of days (no rows). Sectors differ greatly in
// size; their members join and leave over time, so many stocks belong to
// several sectors, a few intervals overlap, and one member has no quote
// file. The quote files come in the three dialects the host reads
// (canonical, Chinese headers newest first, a market-data export newest
// first), some with money-flow columns, most without.
//
// All arithmetic that reaches the files is integer or correctly rounded
// double arithmetic, so both builds write the same bytes.
#ifndef QUILLMARK_REFHOST_DATA_SAMPLE_DATA_H_
#define QUILLMARK_REFHOST_DATA_SAMPLE_DATA_H_

#include <cstdint>
#include <string>

namespace qm::refhost {

class Console;

struct SampleOptions {
  int stocks = 300;
  int days = 1500;
  int sectors = 20;
  std::uint64_t seed = 1;
};

// The ranges the options must lie in; each of min and max included.
constexpr int kMinSampleStocks = 10, kMaxSampleStocks = 20000;
constexpr int kMinSampleDays = 20, kMaxSampleDays = 10000;
constexpr int kMinSampleSectors = 1, kMaxSampleSectors = 600;

// Writes a complete data root into the folder `folder`, which must not
// exist: it is generated in a folder beside it and renamed once complete,
// so a half-written root is never seen. `console` (may be null) shows
// progress. False with a GBK `error` (to follow the folder's name in a
// message); nothing is left behind then.
bool WriteSampleRoot(const std::string& folder, const SampleOptions& options, Console* console,
                     std::string& error);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_SAMPLE_DATA_H_
