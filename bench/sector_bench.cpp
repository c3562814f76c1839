// The sector computations on a full market, side by side with their
// baselines, summed up in one table.
//
// The market is the reference host's sample of 5,000 stocks over 3,000
// days in 250 sectors (bench_market.h); the work is every sector whose
// largest day lists 10 to 800 members. For each reduction kind it times
//   shipped  Compute through the group's IndicatorSet, against the
//            reference host's objects;
//   literal  the step-by-step version (literal_compute.h);
//   floor    the same reductions over the same values gathered beforehand
//            into plain arrays, without a host call;
//   host     the host calls alone that shipped must make per bar of each
//            listed member: the FindDate of the bar's date, the GetDate
//            that checks the bar found (not for the price statistics,
//            which take that bar as it is) and the kind's GetValue calls;
//   numpy    numpy's NaN-aware median, mean and sum per bar over the same
//            values laid out as one matrix per sector (numpy_peer.py),
//            timed inside Python;
// and reports nanoseconds per constituent-bar (a member listed on a bar)
// with the ratios of shipped to each. Before any timing, shipped, literal
// and floor must agree bit for bit on every bar of every sector. Then the
// average-price calculation, shipped against literal, and 1, 2, 4 and 8
// threads computing different sectors at once.
//
// Run: build/<tree>/bench/sector_bench [--data=DIR] [--stocks=N --days=N
// --sectors=N] [Google Benchmark flags]. Without --data the sample is
// written to a temporary folder and removed at the end; with it, the
// folder is generated once and kept.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "avgprice/avg_price_calc.h"
#include "bench/bench_market.h"
#include "testing/literal_compute.h"
#include "history/sector_history.h"
#include "interface/market_data.h"
#include "interface/indicator_interfaces.h"
#include "sectorcalc/reduction.h"
#include "sectorcalc/sector_walk.h"
#include "plugin/plugin_core.h"
#include "entry/sector_plugin.h"
#include "refhost/data/day_bars.h"
#include "refhost/data/host_files.h"

#ifndef QM_SOURCE_DIR
#define QM_SOURCE_DIR "."
#endif

namespace qm::bench {
namespace {

// One reduction kind: which set and position computes it, how its values
// reduce, and the gathered source and numpy operation of its peer.
struct Kind {
  const char* name;
  bool priceStat;
  int position;
  Reduction reduction;
  const char* source;
  const char* numpyOp;
  int fields[3];  // the DaySeries fields read per constituent-bar, -1 ends
};

// The reference host's field numbers of the money-flow outputs.
constexpr int kBullVolume = refhost::kBullVolume, kBearVolume = refhost::kBearVolume;
constexpr int kBullAmount = refhost::kBullAmount, kBearAmount = refhost::kBearAmount;

const Kind kKinds[] = {
    {"median (price change)", false, 4, Reduction::kMedian, "change", "median", {4, -1, -1}},
    {"mean (price change)", false, 5, Reduction::kMean, "change", "mean", {4, -1, -1}},
    {"total (amount)", false, 7, Reduction::kTotal, "amount", "sum", {6, -1, -1}},
    {"position change median", false, 8, Reduction::kMedian, "position", "median",
     {kBullVolume, kBearVolume, 7}},
    {"net flow total", false, 10, Reduction::kTotal, "flow", "sum", {kBullAmount, kBearAmount, -1}},
    {"price median", true, 0, Reduction::kMedian, "price", "median", {3, -1, -1}},
    {"price mean", true, 1, Reduction::kMean, "price", "mean", {3, -1, -1}},
};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);
constexpr int kThreadCounts[] = {1, 2, 4, 8};

// The bars of one member's series that its membership lists on the
// calendar: what the host must at least be asked for.
struct SeriesRun {
  DaySeries* series;
  int first;
  int end;
  std::vector<int> dates;  // of bars first to end - 1
};

struct Setup {
  BenchMarket market;
  std::vector<SeriesRun> runs;  // of every bench sector's members
  // contexts[t][s]: thread t's context of bench sector s (t 0: the main one).
  std::vector<std::vector<std::unique_ptr<refhost::RefCalcContext>>> contexts;
  // gathered[k][s]: the values kind k reduces on each bar of sector s.
  std::vector<std::vector<literal::GatheredValues>> gathered;
  std::vector<bool> identical;  // per kind, then the average price last
  std::int64_t listings = 0;
};

Setup* g_setup = nullptr;

IndicatorSet* SetOf(const Kind& kind) {
  return kind.priceStat ? g_setup->market.priceSet() : g_setup->market.basicSet();
}

int IdOf(const Kind& kind) { return SetOf(kind)->GetOutputId(kind.position); }

const std::vector<float>& BufferOf(refhost::RefCalcContext& context, int id) {
  return *context.Buffer(id);
}

bool SameBits(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The floor: the kind's reduction of each bar's gathered values into `out`.
void Floor(const Kind& kind, const literal::GatheredValues& values, BarReduction& bar,
           std::vector<float>& out) {
  const std::size_t bars = values.offsets.size() - 1;
  out.resize(bars);
  for (std::size_t i = 0; i < bars; ++i) {
    bar.Assign(values.values.data() + values.offsets[i], values.offsets[i + 1] - values.offsets[i]);
    out[i] = bar.Result(kind.reduction);
  }
}

void ComputeShipped(const Kind& kind, refhost::RefCalcContext& context) {
  if (SetOf(kind)->Compute(&context, 0, 0, IdOf(kind)) != kIndicatorOk) std::abort();
}

void ComputeLiteral(const Kind& kind, refhost::RefCalcContext& context) {
  const int result = kind.priceStat ? literal::ComputePriceStat(SetOf(kind), &context, IdOf(kind))
                                    : literal::ComputeBasic(SetOf(kind), &context, IdOf(kind));
  if (result != kIndicatorOk) std::abort();
}

void SetCounters(benchmark::State& state) {
  state.counters["cbars"] = static_cast<double>(g_setup->listings);
}

void BM_Shipped(benchmark::State& state, int k) {
  for (auto _ : state)
    for (auto& context : g_setup->contexts[0]) ComputeShipped(kKinds[k], *context);
  SetCounters(state);
}

void BM_Literal(benchmark::State& state, int k) {
  for (auto _ : state)
    for (auto& context : g_setup->contexts[0]) ComputeLiteral(kKinds[k], *context);
  SetCounters(state);
}

void BM_Floor(benchmark::State& state, int k) {
  BarReduction bar(BarReduction::KeepFor(kKinds[k].reduction));
  bar.Reserve(1000);
  std::vector<float> out;
  for (auto _ : state) {
    for (const literal::GatheredValues& values : g_setup->gathered[static_cast<std::size_t>(k)]) {
      Floor(kKinds[k], values, bar, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  SetCounters(state);
}

constexpr float kMedianCoef = 0.5f;

// The host calls alone, for every bar that a member's series holds within
// its listing: the FindDate of its date, the GetDate that checks the bar
// found (not for the price statistics) and the kind's GetValue calls.
void BM_Host(benchmark::State& state, int k) {
  const int* fields = kKinds[k].fields;
  const bool checkDate = !kKinds[k].priceStat;
  for (auto _ : state) {
    double sink = 0;
    for (const SeriesRun& run : g_setup->runs) {
      for (const int date : run.dates) {
        const int bar = run.series->FindDate(date);
        if (checkDate) sink += run.series->GetDate(bar);
        for (int f = 0; f < 3 && fields[f] >= 0; ++f) sink += run.series->GetValue(bar, fields[f]);
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  SetCounters(state);
}

void BM_AvgShipped(benchmark::State& state) {
  const std::int32_t initialDate = g_setup->market.root().calendar().front();
  for (auto _ : state) {
    for (auto& context : g_setup->contexts[0]) {
      CAvgPriceCalc calc(g_setup->market.core());
      calc.Calculate(context.get(), initialDate, kMedianCoef, kMedianCoef);
      benchmark::DoNotOptimize(calc.GetAvgPrice(1));
    }
  }
  SetCounters(state);
}

void BM_AvgLiteral(benchmark::State& state) {
  const std::int32_t initialDate = g_setup->market.root().calendar().front();
  for (auto _ : state) {
    for (auto& context : g_setup->contexts[0]) {
      literal::AvgPriceCalc calc;
      calc.Calculate(context.get(), initialDate, kMedianCoef, kMedianCoef);
      benchmark::DoNotOptimize(calc.GetAvgPrice(1));
    }
  }
  SetCounters(state);
}

// `threads` threads at once, each computing every bench sector with its own
// contexts, each starting at a different sector. Each iteration first times
// one thread doing the same alone, so that the speed-up compares passes run
// moments apart, whatever the rest of the machine does meanwhile.
void ComputeOnThreads(int k, int threads) {
  const std::size_t sectors = g_setup->contexts[0].size();
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([k, t, threads, sectors] {
      auto& mine = g_setup->contexts[static_cast<std::size_t>(t)];
      const std::size_t first = sectors * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads);
      for (std::size_t i = 0; i < sectors; ++i) ComputeShipped(kKinds[k], *mine[(first + i) % sectors]);
    });
  }
  for (std::thread& thread : running) thread.join();
}

void BM_Threads(benchmark::State& state, int k, int threads) {
  using Clock = std::chrono::steady_clock;
  double alone = 0;
  double together = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    ComputeOnThreads(k, 1);
    const auto middle = Clock::now();
    ComputeOnThreads(k, threads);
    const auto end = Clock::now();
    alone += std::chrono::duration<double>(middle - start).count();
    together += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.counters["cbars"] = static_cast<double>(g_setup->listings) * threads;
  state.counters["speedup"] = together > 0 ? threads * alone / together : 0;
}

// Keeps every run's time per iteration by name and shows one progress line
// per benchmark on standard error.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const double ns = run.GetAdjustedRealTime() *
                        (run.time_unit == benchmark::kMillisecond   ? 1e6
                         : run.time_unit == benchmark::kMicrosecond ? 1e3
                         : run.time_unit == benchmark::kSecond      ? 1e9
                                                                    : 1.0);
      std::string name = run.run_name.function_name;
      // With repetitions the fastest counts: the least disturbed by the
      // rest of the machine.
      const auto kept = nsPerIteration.find(name);
      if (kept == nsPerIteration.end() || ns < kept->second) nsPerIteration[name] = ns;
      const auto speedup = run.counters.find("speedup");
      if (speedup != run.counters.end()) speedups[name].push_back(speedup->second.value);
      std::fprintf(stderr, "  %-40s %10.2f ms  (%lld iterations)\n", name.c_str(), ns / 1e6,
                   static_cast<long long>(run.iterations));
    }
  }
  // The median of the repetitions' speed-ups of `name`, 0 for none.
  double Speedup(const std::string& name) const {
    const auto found = speedups.find(name);
    if (found == speedups.end() || found->second.empty()) return 0;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  std::map<std::string, double> nsPerIteration;
  std::map<std::string, std::vector<double>> speedups;
};

// Writes each source's gathered values as one NaN-padded matrix per sector
// into `folder`/<source>.bin for the numpy peer.
bool WriteMatrices(const std::string& folder) {
  std::map<std::string, int> written;
  for (int k = 0; k < kKindCount; ++k) {
    if (!written.emplace(kKinds[k].source, k).second) continue;
    const std::string path = folder + "/" + kKinds[k].source + ".bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    for (const literal::GatheredValues& values : g_setup->gathered[static_cast<std::size_t>(k)]) {
      const std::int32_t rows = static_cast<std::int32_t>(values.offsets.size() - 1);
      std::int32_t cols = 1;
      for (std::int32_t i = 0; i < rows; ++i)
        cols = std::max(cols, static_cast<std::int32_t>(values.offsets[i + 1] - values.offsets[i]));
      std::vector<float> matrix(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols),
                                std::numeric_limits<float>::quiet_NaN());
      for (std::int32_t i = 0; i < rows; ++i)
        std::copy(values.values.begin() + static_cast<std::ptrdiff_t>(values.offsets[i]),
                  values.values.begin() + static_cast<std::ptrdiff_t>(values.offsets[i + 1]),
                  matrix.begin() + static_cast<std::ptrdiff_t>(i) * cols);
      const std::int32_t shape[2] = {rows, cols};
      std::fwrite(shape, sizeof shape, 1, f);
      std::fwrite(matrix.data(), sizeof(float), matrix.size(), f);
    }
    if (std::fclose(f) != 0) return false;
  }
  return true;
}

// Seconds per request of the numpy peer, by "source:op"; empty when
// Python or numpy is missing.
std::map<std::string, double> RunNumpy(const std::string& folder) {
  std::map<std::string, double> seconds;
  const char* python = std::getenv("QM_PYTHON");
  std::string command = python != nullptr ? python : (access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3");
  command += std::string(" ") + QM_SOURCE_DIR + "/bench/numpy_peer.py " + folder;
  std::map<std::string, int> asked;
  for (const Kind& kind : kKinds) {
    const std::string request = std::string(kind.source) + ":" + kind.numpyOp;
    if (asked.emplace(request, 0).second) command += " " + request;
  }
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return seconds;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char request[128];
    double s = 0;
    if (std::sscanf(line, "%127s %lf", request, &s) == 2) seconds[request] = s;
  }
  pclose(pipe);
  return seconds;
}

// Shipped, literal and floor over every bench sector: true when all three
// give the same bits on every bar.
bool Agree(int k) {
  const Kind& kind = kKinds[k];
  BarReduction bar(BarReduction::KeepFor(kind.reduction));
  std::vector<float> floor;
  auto& contexts = g_setup->contexts[0];
  for (std::size_t s = 0; s < contexts.size(); ++s) {
    ComputeShipped(kind, *contexts[s]);
    const std::vector<float> shipped = BufferOf(*contexts[s], IdOf(kind));
    ComputeLiteral(kind, *contexts[s]);
    const std::vector<float>& lit = BufferOf(*contexts[s], IdOf(kind));
    Floor(kind, g_setup->gathered[static_cast<std::size_t>(k)][s], bar, floor);
    if (shipped.size() != lit.size() || floor.size() != lit.size()) return false;
    for (std::size_t i = 0; i < lit.size(); ++i)
      if (!SameBits(shipped[i], lit[i]) || !SameBits(floor[i], lit[i])) return false;
  }
  return true;
}

bool AveragesAgree() {
  const std::int32_t initialDate = g_setup->market.root().calendar().front();
  for (auto& context : g_setup->contexts[0]) {
    CAvgPriceCalc shipped(g_setup->market.core());
    literal::AvgPriceCalc lit;
    shipped.Calculate(context.get(), initialDate, kMedianCoef, kMedianCoef);
    lit.Calculate(context.get(), initialDate, kMedianCoef, kMedianCoef);
    for (int bar = 0; bar < context->GetBarCount(); ++bar)
      if (!SameBits(shipped.GetAvgPrice(bar), lit.GetAvgPrice(bar))) return false;
  }
  return true;
}

std::string Ratio(double a, double b) {
  if (!(a > 0) || !(b > 0)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, b / a >= 10 ? "%.3f" : "%.2f", a / b);
  return text;
}

void PrintTable(const Collector& runs, const std::map<std::string, double>& numpy) {
  const double cbars = static_cast<double>(g_setup->listings);
  const auto nsPer = [&](const std::string& name) {
    const auto found = runs.nsPerIteration.find(name);
    return found == runs.nsPerIteration.end() ? 0.0 : found->second / cbars;
  };
  const auto cell = [](double ns) {
    char text[32];
    if (ns > 0) {
      std::snprintf(text, sizeof text, "%.2f", ns);
    } else {
      std::snprintf(text, sizeof text, "-");
    }
    return std::string(text);
  };
  const BenchMarket& m = g_setup->market;
  std::printf("\nSector computations: %zu stocks, %zu days, %zu sectors; %zu bench sectors of 10 to 800 "
              "members, %.1f M constituent-bars\n",
              m.root().stockCount(), m.root().calendar().size(), m.sectors().size(),
              m.benchSectors().size(), cbars / 1e6);
  std::printf("ns per constituent-bar (goals: shipped/literal <= 0.05, shipped/floor <= 4, "
              "shipped/numpy < 1); host: the host calls alone that shipped must make\n\n");
  std::printf("%-24s %9s %9s %9s %9s %9s | %9s %9s %9s | %-9s\n", "kind", "shipped", "literal",
              "floor", "host", "numpy", "/literal", "/floor", "/numpy", "identical");
  for (int k = 0; k < kKindCount; ++k) {
    const Kind& kind = kKinds[k];
    const double shipped = nsPer(std::string("shipped/") + kind.name);
    const double lit = nsPer(std::string("literal/") + kind.name);
    const double floor = nsPer(std::string("floor/") + kind.name);
    const double host = nsPer(std::string("host/") + kind.name);
    const auto found = numpy.find(std::string(kind.source) + ":" + kind.numpyOp);
    const double peer = found == numpy.end() ? 0.0 : found->second * 1e9 / cbars;
    std::printf("%-24s %9s %9s %9s %9s %9s | %9s %9s %9s | %-9s\n", kind.name, cell(shipped).c_str(),
                cell(lit).c_str(), cell(floor).c_str(), cell(host).c_str(), cell(peer).c_str(),
                Ratio(shipped, lit).c_str(), Ratio(shipped, floor).c_str(),
                Ratio(shipped, peer).c_str(), g_setup->identical[static_cast<std::size_t>(k)] ? "yes" : "NO");
  }
  const double avgShipped = nsPer("shipped/average price");
  const double avgLiteral = nsPer("literal/average price");
  std::printf("%-24s %9s %9s %9s %9s %9s | %9s %9s %9s | %-9s\n", "average price Calculate",
              cell(avgShipped).c_str(), cell(avgLiteral).c_str(), "-", "-", "-",
              Ratio(avgShipped, avgLiteral).c_str(), "-", "-",
              g_setup->identical.back() ? "yes" : "NO");

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("\nThreads computing different sectors at once (%u cores; goal: speed-up >= 0.7 x "
              "min(N, cores)); speed-up: N x one thread's pass / N threads' passes, timed in turn, "
              "the median of 5 runs\n\n",
              cores);
  std::printf("%-24s %8s %12s %12s %9s %7s\n", "kind", "threads", "ms/pass", "ns/cbar", "speed-up", "goal");
  for (const int k : {1, 0}) {
    for (const int n : kThreadCounts) {
      const std::string name = "threads/" + std::string(kKinds[k].name) + "/" + std::to_string(n);
      const auto found = runs.nsPerIteration.find(name);
      if (found == runs.nsPerIteration.end()) continue;
      const double perPass = found->second;  // n passes at once
      const double speedup = runs.Speedup(name);
      const double goal = 0.7 * std::min<double>(n, cores);
      std::printf("%-24s %8d %12.1f %12.2f %9.2f %7s\n", kKinds[k].name, n, perPass / 1e6,
                  perPass / (cbars * n), speedup, speedup >= goal ? "met" : "not met");
    }
  }

  // What the plug-in keeps while computing, against what it reads: a
  // Compute's walk (a cursor per record, each record's run of bars, the
  // bars' dates, sums and counts, a block of median keys and the
  // selection's scratch), and the cache's entries.
  const BenchSector* largest = &m.benchSectors().front();
  for (const BenchSector& s : m.benchSectors())
    if (s.records > largest->records) largest = &s;
  const double bars = static_cast<double>(m.root().calendar().size());
  const double records = static_cast<double>(largest->records);
  const double width = largest->largestDay;
  const double walk = records * (sizeof(MemberSeries) + 2 * sizeof(int)) +
                      bars * (2 * sizeof(int) + sizeof(double) + sizeof(std::size_t)) +
                      128 * width * sizeof(std::uint32_t) + 2 * width * sizeof(std::uint32_t);
  const double read = static_cast<double>(largest->listings) * 8.0;
  std::printf("\nMemory: a Compute of the largest bench sector (%zu records, up to %d a day) keeps "
              "about %.0f KB while it runs and reads about %.0f KB of the host's values (a date "
              "and a value per constituent-bar): %.1f%%. The series cache keeps at most one entry "
              "per stock (%zu here): a code and a pointer.\n",
              largest->records, largest->largestDay, walk / 1024.0, read / 1024.0,
              100.0 * walk / read, m.root().stockCount());
}

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  using namespace qm::bench;
  qm::refhost::SampleOptions options;
  options.stocks = 5000;
  options.days = 3000;
  options.sectors = 250;
  std::string data;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&arg](const char* flag) -> const char* {
      const std::size_t n = std::strlen(flag);
      return arg.compare(0, n, flag) == 0 ? arg.c_str() + n : nullptr;
    };
    if (const char* v = value("--data=")) {
      data = v;
    } else if (const char* v2 = value("--stocks=")) {
      options.stocks = std::atoi(v2);
    } else if (const char* v3 = value("--days=")) {
      options.days = std::atoi(v3);
    } else if (const char* v4 = value("--sectors=")) {
      options.sectors = std::atoi(v4);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());

  char temp[] = "/tmp/qm-sector-bench-XXXXXX";
  if (mkdtemp(temp) == nullptr) return 1;
  const bool keep = !data.empty();
  if (!keep) data = std::string(temp) + "/root";

  Setup setup;
  g_setup = &setup;
  std::fprintf(stderr, "sector_bench: preparing the sample (%d stocks, %d days, %d sectors) in %s\n",
               options.stocks, options.days, options.sectors, data.c_str());
  std::string error;
  if (!setup.market.Open(data, options, error)) {
    std::fprintf(stderr, "sector_bench: %s\n", error.c_str());
    qm::refhost::RemoveTree(temp);
    return 1;
  }
  std::fprintf(stderr, "  generated in %.1f s, loaded in %.1f s\n", setup.market.generateSeconds(),
               setup.market.loadSeconds());
  setup.listings = setup.market.benchListings();
  qm::literal::UseCore(setup.market.core().get());
  const int maxThreads = kThreadCounts[sizeof kThreadCounts / sizeof kThreadCounts[0] - 1];
  setup.contexts.resize(static_cast<std::size_t>(maxThreads));
  for (auto& contexts : setup.contexts)
    for (const BenchSector& sector : setup.market.benchSectors())
      contexts.push_back(setup.market.host().NewContext(sector.code));

  // Each listed member's run of series bars within its listing.
  {
    const qm::CoreSnapshot plugin = setup.market.core()->Snapshot();
    const std::vector<std::int32_t>& calendar = setup.market.root().calendar();
    for (const BenchSector& sector : setup.market.benchSectors()) {
      const qm::CSectorMembers* members =
          plugin->history().FindSector(qm::SectorNumberOfCode(sector.code.c_str()));
      if (members == nullptr) continue;
      for (const qm::MembershipRecord& record : members->members()) {
        const auto from = std::max<std::uint32_t>(record.firstDate, static_cast<std::uint32_t>(calendar.front()));
        const auto to = std::min<std::uint32_t>(record.lastDate, static_cast<std::uint32_t>(calendar.back()));
        if (from > to) continue;
        char code[sizeof record.stockCode + 1] = {};
        std::memcpy(code, record.stockCode, sizeof record.stockCode);
        qm::DaySeries* series = plugin->FindSeries(code);
        if (series == nullptr) continue;
        SeriesRun run{series, 0, 0, {}};
        while (static_cast<std::uint32_t>(series->GetDate(run.first)) < from && series->GetDate(run.first) != 0) ++run.first;
        run.end = run.first;
        while (series->GetDate(run.end) != 0 && static_cast<std::uint32_t>(series->GetDate(run.end)) <= to) ++run.end;
        for (int bar = run.first; bar < run.end; ++bar) run.dates.push_back(series->GetDate(bar));
        if (run.end > run.first) setup.runs.push_back(std::move(run));
      }
    }
  }
  std::fprintf(stderr, "  gathering values and comparing shipped, literal and floor\n");
  setup.gathered.resize(static_cast<std::size_t>(kKindCount));
  for (int k = 0; k < kKindCount; ++k) {
    for (auto& context : setup.contexts[0]) {
      qm::literal::GatheredValues values;
      if (kKinds[k].priceStat) {
        qm::literal::GatherPriceStat(context.get(), values);
      } else {
        qm::literal::GatherBasic(kKinds[k].position, context.get(), values);
      }
      setup.gathered[static_cast<std::size_t>(k)].push_back(std::move(values));
    }
    setup.identical.push_back(Agree(k));
  }
  setup.identical.push_back(AveragesAgree());

  // Each fast benchmark runs several times and the fastest run counts, so
  // that the rest of the machine disturbs the table less; the literal
  // versions take seconds and run twice.
  const auto quick = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.2);
  };
  const auto slow = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(2)->MinTime(0.1);
  };
  for (int k = 0; k < kKindCount; ++k) {
    const std::string name = kKinds[k].name;
    quick(benchmark::RegisterBenchmark(("shipped/" + name).c_str(), BM_Shipped, k));
    slow(benchmark::RegisterBenchmark(("literal/" + name).c_str(), BM_Literal, k));
    quick(benchmark::RegisterBenchmark(("floor/" + name).c_str(), BM_Floor, k));
    quick(benchmark::RegisterBenchmark(("host/" + name).c_str(), BM_Host, k));
  }
  quick(benchmark::RegisterBenchmark("shipped/average price", BM_AvgShipped));
  slow(benchmark::RegisterBenchmark("literal/average price", BM_AvgLiteral));
  for (const int k : {1, 0})
    for (const int n : kThreadCounts)
      quick(benchmark::RegisterBenchmark(
                ("threads/" + std::string(kKinds[k].name) + "/" + std::to_string(n)).c_str(), BM_Threads,
                k, n)
                ->UseManualTime());

  std::fprintf(stderr, "  running the benchmarks\n");
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  std::map<std::string, double> numpy;
  const std::string matrices = std::string(temp) + "/matrices";
  if (qm::refhost::MakeDirectories(matrices) && WriteMatrices(matrices)) {
    std::fprintf(stderr, "  timing the numpy peer\n");
    numpy = RunNumpy(matrices);
  }
  PrintTable(collector, numpy);
  benchmark::Shutdown();
  // The literal computations' snapshot goes before the market it reads.
  qm::literal::UseCore(nullptr);
  g_setup = nullptr;
  qm::refhost::RemoveTree(temp);
  return setup.identical.end() == std::find(setup.identical.begin(), setup.identical.end(), false) ? 0 : 3;
}
