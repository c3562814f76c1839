// Loading the sector history and querying it.
//
// The load of a HisBoard.dat of 1,000,000 membership records (about 24 MB,
// in shuffled order, over 1,000 sectors) is measured beside two baselines:
// reading the same bytes into memory, and reading them and sorting the
// records once. A query is measured on a sector of 1,000 records, repeated
// for 5,000 dates as an indicator does bar by bar.
//
// Run: build/<tree>/bench/history_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "testing/history_test_files.h"
#include "history/sector_history.h"
#include "interface/market_data.h"
#include "platform/file.h"

namespace qm {
namespace {

constexpr int kLoadRecords = 1000000;
constexpr int kLoadSectors = 1000;
constexpr int kQueryRecords = 1000;
constexpr int kQueryDates = 5000;

// A date n trading-ish days after 2000-01-03, as yyyymmdd (28-day months
// keep every value a valid date).
std::uint32_t DateOf(int n) {
  const int year = 2000 + n / (12 * 28);
  const int month = 1 + (n / 28) % 12;
  const int day = 1 + n % 28;
  return static_cast<std::uint32_t>(year * 10000 + month * 100 + day);
}

// Membership rows of `sectors` sectors with random codes and intervals,
// in random order.
std::vector<testing::MemberRow> RandomRows(int count, int sectors, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> sector(1, sectors);
  std::uniform_int_distribution<int> code(0, 999999);
  std::uniform_int_distribution<int> start(0, 20 * 12 * 28);
  std::uniform_int_distribution<int> length(1, 5 * 12 * 28);
  std::vector<testing::MemberRow> rows;
  rows.reserve(count);
  char text[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%06d", code(rng));
    const int first = start(rng);
    rows.push_back({static_cast<std::uint32_t>(sector(rng)), text, DateOf(first),
                    DateOf(first + length(rng))});
  }
  return rows;
}

// The benchmark file, written once into a temporary folder and removed at
// exit.
class BenchFile {
 public:
  BenchFile() {
    char folder[] = "/tmp/qm_history_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    folder_ = folder;
    path_ = folder_ + "/HisBoard.dat";
    const std::string bytes =
        testing::HistoryFileBytes({}, RandomRows(kLoadRecords, kLoadSectors, 20240102));
    size_ = bytes.size();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
  }
  ~BenchFile() {
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
  }
  const std::string& path() const { return path_; }
  std::size_t size() const { return size_; }

 private:
  std::string folder_;
  std::string path_;
  std::size_t size_ = 0;
};

const BenchFile& File() {
  static const BenchFile file;
  return file;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(File().size()));
}

// Baseline: the file's bytes read into memory with one read.
void BM_ReadBytes(benchmark::State& state) {
  const std::string& path = File().path();  // written before the timing starts
  for (auto _ : state) {
    InputFile file;
    if (!file.Open(path)) state.SkipWithError("open");
    std::vector<char> bytes(static_cast<std::size_t>(file.Length()));
    benchmark::DoNotOptimize(file.Read(bytes.data(), bytes.size()));
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

// The reader alone: header, sector and membership records into their arrays.
void BM_ReadHistoryFile(benchmark::State& state) {
  const std::string& path = File().path();  // written before the timing starts
  for (auto _ : state) {
    std::vector<SectorRecord> sectors;
    std::vector<MembershipRecord> members;
    if (CSectorHistory::ReadHistoryFile(path, sectors, members) != 1)
      state.SkipWithError("read");
    benchmark::DoNotOptimize(members.data());
  }
  SetBytes(state);
}

// Baseline: the records read and sorted once.
void BM_ReadAndSort(benchmark::State& state) {
  const std::string& path = File().path();  // written before the timing starts
  for (auto _ : state) {
    std::vector<SectorRecord> sectors;
    std::vector<MembershipRecord> members;
    if (CSectorHistory::ReadHistoryFile(path, sectors, members) != 1)
      state.SkipWithError("read");
    std::sort(members.begin(), members.end(), MembershipLess);
    benchmark::DoNotOptimize(members.data());
  }
  SetBytes(state);
}

// The whole load into a fresh model; the model's destruction is not timed.
void BM_LoadHistory(benchmark::State& state) {
  const std::string& path = File().path();  // written before the timing starts
  for (auto _ : state) {
    auto* model = new CSectorHistory();
    if (!model->LoadHistory(path)) state.SkipWithError("load");
    state.PauseTiming();
    if (model->SectorNumbers().size() != static_cast<std::size_t>(kLoadSectors))
      state.SkipWithError("sectors");
    delete model;
    state.ResumeTiming();
  }
  SetBytes(state);
}

class Security : public SecurityRef {
 public:
  explicit Security(const char* code) : code_(code) {}
  const char* QM_CALL GetCode() override { return code_; }

 private:
  const char* code_;
};

// One sector of 1,000 records queried for 5,000 consecutive dates, the
// codes array reused from date to date as a computation does.
void BM_QuerySector(benchmark::State& state) {
  char folder[] = "/tmp/qm_history_query_XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  const std::string path = std::string(folder) + "/HisBoard.dat";
  const std::string bytes = testing::HistoryFileBytes({}, RandomRows(kQueryRecords, 1, 7));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  CSectorHistory model;
  const bool loaded = model.LoadHistory(path);
  std::remove(path.c_str());
  rmdir(folder);
  if (!loaded) state.SkipWithError("load");

  Security sector("880001");
  std::vector<std::string> codes;
  std::int64_t listed = 0;
  for (auto _ : state) {
    for (int d = 0; d < kQueryDates; ++d) {
      model.GetConstituents(&sector, DateOf(d), codes);
      listed += static_cast<std::int64_t>(codes.size());
    }
    benchmark::DoNotOptimize(codes.data());
  }
  state.counters["queries/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kQueryDates, benchmark::Counter::kIsRate);
  state.counters["codes/query"] = static_cast<double>(listed) /
                                  (static_cast<double>(state.iterations()) * kQueryDates);
}

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHistoryFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuerySector)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
