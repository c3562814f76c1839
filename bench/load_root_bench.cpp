// The load of a data root beside the bare reading of its files, on given
// thread counts: built natively and for Windows from this one source, so
// that the two builds time the same code the same way (under wine the
// Windows build shows what the system adds to every file it opens).
//
//   load_root_bench ROOT THREADS... [--rounds N]
//
// For each thread count T it prints two lines, each the best of N rounds
// (default 2):
//   files T: S s   open, read and close every input file of ROOT (the
//                  quote files, sectors.csv, calendar.csv) on T threads,
//                  each file read whole as the loader reads it
//   parse T: S s   the first 400 quote files, held in memory, parsed on T
//                  threads as the loader parses them (and their MB/s): the
//                  loader's work without the files' opening and reading
//   load T: S s    DataRoot::Load of ROOT with T loading threads
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "refhost/data/data_root.h"
#include "refhost/data/quote_csv.h"
#include "refhost/data/text_file.h"

namespace qm::refhost {
namespace {

double SecondsOf(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calls `each(i, state)` for every i below `count`, on `threads` threads,
// each taking the next i not yet taken with a `State` of its own; false
// when a call returned false.
template <typename State, typename Each>
bool OnThreads(std::size_t count, unsigned threads, Each each) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  const auto work = [&] {
    State state;
    for (std::size_t i; (i = next.fetch_add(1)) < count;)
      if (!each(i, state)) ok = false;
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  return ok;
}

// Reads every file of `paths` on `threads` threads; false when one cannot
// be read.
bool ReadAll(const std::vector<std::string>& paths, unsigned threads) {
  return OnThreads<std::string>(paths.size(), threads, [&](std::size_t i, std::string& bytes) {
    return ReadWholeFile(paths[i], bytes);
  });
}

// The quote files held in memory for the parse alone.
constexpr std::size_t kFilesParsed = 400;

// Parses each of `texts` on `threads` threads; false when one fails.
bool ParseAll(const std::vector<std::string>& texts, unsigned threads) {
  QuoteReadOptions options;
  options.supplements = true;
  return OnThreads<QuoteScratch>(texts.size(), threads, [&](std::size_t i, QuoteScratch& scratch) {
    DayBars bars;
    QuoteFileInfo info;
    InputError error;
    return ParseQuoteCsv(texts[i], options, bars, info, error, scratch);
  });
}

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: load_root_bench ROOT THREADS... [--rounds N]\n");
    return 2;
  }
  const std::string root = argv[1];
  std::vector<unsigned> counts;
  int rounds = 2;
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--rounds" && a + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++a]));
    } else if (const int t = std::atoi(arg.c_str()); t >= 1 && t <= 64) {
      counts.push_back(static_cast<unsigned>(t));
    } else {
      std::fprintf(stderr, "load_root_bench: %s is no thread count (1 to 64)\n", arg.c_str());
      return 2;
    }
  }
  std::vector<std::string> paths;
  if (!DataRoot::InputFiles(root, paths) || paths.empty()) {
    std::fprintf(stderr, "load_root_bench: %s holds no quotes folder\n", root.c_str());
    return 1;
  }
  std::vector<std::string> texts;
  std::size_t textBytes = 0;
  for (const std::string& path : paths) {
    if (texts.size() == kFilesParsed) break;
    if (path.find("quotes") == std::string::npos) continue;
    texts.emplace_back();
    if (!ReadWholeFile(path, texts.back())) {
      std::fprintf(stderr, "load_root_bench: %s cannot be read\n", path.c_str());
      return 1;
    }
    textBytes += texts.back().size();
  }
  for (const unsigned threads : counts) {
    double files = 1e300, parse = 1e300, load = 1e300;
    for (int r = 0; r < rounds; ++r) {
      auto start = std::chrono::steady_clock::now();
      if (!ReadAll(paths, threads)) {
        std::fprintf(stderr, "load_root_bench: a file of %s cannot be read\n", root.c_str());
        return 1;
      }
      files = std::min(files, SecondsOf(start));
      start = std::chrono::steady_clock::now();
      if (!ParseAll(texts, threads)) {
        std::fprintf(stderr, "load_root_bench: a quote file of %s does not parse\n", root.c_str());
        return 1;
      }
      parse = std::min(parse, SecondsOf(start));
      DataRootOptions options;
      options.threads = threads;
      InputError error;
      start = std::chrono::steady_clock::now();
      {
        DataRoot data;
        if (!data.Load(root, options, error)) {
          std::fprintf(stderr, "load_root_bench: %s:%d: %s\n", error.path.c_str(), error.line,
                       error.message.c_str());
          return 1;
        }
        load = std::min(load, SecondsOf(start));
      }
    }
    std::printf("files %u: %.3f s\nparse %u: %.3f s (%zu files, %.0f MB/s)\nload %u: %.3f s\n",
                threads, files, threads, parse, texts.size(), textBytes / parse / 1e6, threads, load);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace qm::refhost

int main(int argc, char** argv) { return qm::refhost::Run(argc, argv); }
