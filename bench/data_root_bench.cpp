// Loading a data root against reading the same bytes: the load must cost
// little more than reading and parsing the CSV files, and hold about four
// bytes per value.
//
// The root is QM_BENCH_ROOT when set, otherwise a sample root of 5,000
// stocks x 3,000 days (about 1.3 GB of CSV) made once in the temporary
// folder and kept for later runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "refhost/data/data_root.h"
#include "refhost/data/host_files.h"
#include "refhost/data/sample_data.h"
#include "refhost/data/text_file.h"

namespace qm::refhost {
namespace {

const std::string& BenchRoot() {
  static const std::string root = [] {
    if (const char* given = std::getenv("QM_BENCH_ROOT")) return std::string(given);
    const std::string path =
        (std::filesystem::temp_directory_path() / "qm-bench-root-5000x3000").string();
    if (!IsDirectory(path)) {
      SampleOptions options;
      options.stocks = 5000;
      options.days = 3000;
      std::string error;
      if (!WriteSampleRoot(path, options, nullptr, error)) std::abort();
    }
    return path;
  }();
  return root;
}

void BM_ReadRootBytes(benchmark::State& state) {
  std::vector<std::string> paths;
  if (!DataRoot::InputFiles(BenchRoot(), paths)) state.SkipWithError("no root");
  std::string bytes;
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const std::string& path : paths) {
      ReadWholeFile(path, bytes);
      total += bytes.size();
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total * state.iterations()));
}
BENCHMARK(BM_ReadRootBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load on range(0) threads (0: the loader's own choice).
void BM_LoadRoot(benchmark::State& state) {
  std::size_t bytes = 0;
  DataRootOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    DataRoot data;
    InputError error;
    if (!data.Load(BenchRoot(), options, error)) state.SkipWithError("load failed");
    bytes = data.bytesRead();
    state.counters["bytes_per_value"] =
        static_cast<double>(data.StorageBytes()) / static_cast<double>(data.StoredValues());
    state.counters["values"] = static_cast<double>(data.StoredValues());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

}  // namespace
}  // namespace qm::refhost

// BM_LoadRoot runs on each thread count of QM_BENCH_LOAD_THREADS (a comma
// list, 0 for the loader's own choice; default 1 and 0).
int main(int argc, char** argv) {
  const char* given = std::getenv("QM_BENCH_LOAD_THREADS");
  std::string list = given != nullptr ? given : "1,0";
  auto* load = benchmark::RegisterBenchmark("BM_LoadRoot", qm::refhost::BM_LoadRoot);
  load->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    load->Arg(std::atoi(list.substr(at, comma - at).c_str()));
    at = comma + 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
