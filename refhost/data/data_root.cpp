#include "refhost/data/data_root.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "platform/gbk.h"
#include "refhost/console/console.h"
#include "refhost/data/codes.h"
#include "refhost/data/csv.h"
#include "refhost/data/dates.h"
#include "refhost/data/first_failure.h"
#include "refhost/data/host_files.h"
#include "refhost/data/quote_csv.h"
#include "refhost/data/text_file.h"

namespace qm::refhost {
namespace {

// Loads of fewer quote files end before a progress line would be seen.
constexpr std::uint64_t kFilesWorthProgress = 200;
// Without a thread count, loads use the machine's cores up to this many:
// more gain nothing, reading the files is then the limit.
constexpr unsigned kMaxLoadThreads = 8;

std::string CellText(std::string_view cell) {
  cell = Trim(cell);
  for (const char c : cell)
    if (static_cast<unsigned char>(c) >= 0x80) return gbk::FromUtf8(cell);
  return std::string(cell);
}

InputError ErrorIn(const std::string& path, int line, int column, std::string message) {
  InputError e;
  e.path = path;
  e.line = line;
  e.column = column;
  e.message = std::move(message);
  return e;
}

// "name.csv" with the extension in any case gives "name"; others give "".
std::string CodeOfQuoteFile(const std::string& name) {
  if (name.size() <= 4) return "";
  const std::string ext = LowerAscii(name.substr(name.size() - 4));
  return ext == ".csv" ? name.substr(0, name.size() - 4) : "";
}

// Reads the file at `path` into `text` and checks that it is UTF-8;
// false with `error` set otherwise.
bool ReadUtf8File(const std::string& path, std::string& text, InputError& error) {
  if (!ReadWholeFile(path, text)) {
    error = ErrorIn(path, 0, 0, "cannot read the file");
    return false;
  }
  int line = 0, byte = 0;
  if (FindInvalidUtf8(text, line, byte)) {
    error = ErrorIn(path, line, 0, NotUtf8Message(text, line, byte));
    return false;
  }
  return true;
}

}  // namespace

std::string DataRoot::PathOf(const std::string& relative) const {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '/', kPathSeparator);
  return root_ + path;
}

bool DataRoot::Load(const std::string& root, const DataRootOptions& options, InputError& error) {
  Clear();
  root_ = WithTrailingSeparator(root);
  bool ok = true;
  if (!IsDirectory(root_)) {
    error = ErrorIn(root, 0, 0, "the data root does not exist or is not a folder");
    ok = false;
  }
  ok = ok && LoadSectors(error) && LoadQuotes(options, error) && LoadCalendar(error);
  if (!ok) {
    const std::string kept = root_;
    Clear();
    root_ = kept;
  }
  return ok;
}

void DataRoot::Clear() {
  root_.clear();
  sectors_.clear();
  calendar_.clear();
  calendarFromFile_ = false;
  stocks_.clear();
  bytesRead_ = 0;
  quoteReport_ = QuoteLoadReport();
}

bool DataRoot::LoadSectors(InputError& error) {
  const std::string path = PathOf("sectors.csv");
  std::string text;
  if (!IsFile(path)) {
    error =
        ErrorIn(path, 0, 0, "missing: the data root lists its sectors in sectors.csv (code,name)");
    return false;
  }
  if (!ReadUtf8File(path, text, error)) return false;
  bytesRead_ += text.size();
  CsvReader reader(text, ',');
  std::map<std::string, int> lineOfCode;
  bool first = true;
  while (reader.Next()) {
    const auto& f = reader.fields();
    // An optional header row: code,name.
    if (first && LowerAscii(Trim(f[0])) == "code") {
      first = false;
      continue;
    }
    first = false;
    if (f.size() < 2) {
      error = ErrorIn(path, reader.line(), static_cast<int>(f.size()) + 1,
                      "expected 2 cells (code,name), found " + std::to_string(f.size()));
      return false;
    }
    SectorSecurity sector;
    sector.line = reader.line();
    sector.written = CellText(f[0]);
    sector.name = CellText(f[1]);
    // Served without its marker, as hisboard build reads index codes.
    sector.code = SectorCode(sector.written);
    sector.number = SectorNumberOf(sector.code);
    if (sector.code.empty()) {
      error = ErrorIn(path, reader.line(), 1, "empty sector code");
      return false;
    }
    const auto seen = lineOfCode.emplace(sector.code, reader.line());
    if (!seen.second) {
      error = ErrorIn(path, reader.line(), 1,
                      "sector code " + CellText(Excerpt(f[0])) + " repeated (first on line " +
                          std::to_string(seen.first->second) + ")");
      return false;
    }
    sectors_.push_back(std::move(sector));
  }
  if (!reader.error().empty()) {
    error = ErrorIn(path, reader.errorLine(), 0, reader.error());
    return false;
  }
  return true;
}

bool DataRoot::LoadQuotes(const DataRootOptions& options, InputError& error) {
  const std::string folder = PathOf("quotes");
  std::vector<std::string> names, unheld;
  if (!IsDirectory(folder) || !ListFiles(folder, names, &unheld)) {
    error =
        ErrorIn(folder, 0, 0, "missing: the data root keeps its daily bars in quotes/<code>.csv");
    return false;
  }
  // A name the host's code page cannot hold names no file the host can
  // open: said and skipped, or refused when asked to be strict.
  for (const std::string& name : unheld) {
    const std::string why = "the host's code page (GBK) cannot hold this file name, so the file "
                            "cannot be opened";
    if (options.strictNames) {
      // The name in the message, not in the path: messages show paths with '/'.
      error = ErrorIn(folder, 0, 0, GbkExcerpt(name) + ": " + why + " (--strict)");
      return false;
    }
    if (options.console != nullptr)
      options.console->Note("quotes: " + GbkExcerpt(name) + ": " + why + "; skipped");
  }
  std::vector<std::pair<std::string, std::string>> files;  // code, path
  for (const std::string& name : names) {
    const std::string code = CodeOfQuoteFile(name);
    if (code.empty()) continue;
    if (!options.allStocks &&
        std::none_of(options.codes.begin(), options.codes.end(),
                     [&](const std::string& c) { return StockKey(c) == StockKey(code); }))
      continue;
    files.emplace_back(code, JoinPath(folder, name));
  }
  // The files are read and parsed on several threads, each taking the next
  // file not yet taken; the results are kept in file order, and the first
  // bad file in that order is the one reported, whatever the timing.
  struct Result {
    DayBars bars;
    QuoteFileInfo info;
    InputError error;
    bool ok = false;
    std::size_t bytes = 0;
  };
  std::vector<Result> results(files.size());
  std::atomic<std::size_t> next{0}, done{0}, firstBad{files.size()};
  QuoteReadOptions read;
  read.rawUnits = options.rawUnits;
  // Memory running out on a worker ends the load once every worker ended.
  FirstFailure failure;
  const auto work = [&] {
    failure.Run([&] {
      std::string text;
      QuoteScratch scratch;  // this thread's rows, reused from file to file
      for (std::size_t i; !failure.failed() && (i = next.fetch_add(1)) < files.size();) {
        Result& r = results[i];
        if (i > firstBad.load()) {  // a bad file before this one ends the load anyway
          done.fetch_add(1);
          continue;
        }
        const std::string& path = files[i].second;
        if (!ReadWholeFile(path, text)) {
          r.error = ErrorIn(path, 0, 0, "cannot read the file");
        } else {
          r.bytes = text.size();
          r.ok = ParseQuoteCsv(text, read, r.bars, r.info, r.error, scratch);
          r.error.path = path;
        }
        if (!r.ok) {
          std::size_t seen = firstBad.load();
          while (i < seen && !firstBad.compare_exchange_weak(seen, i)) {
          }
        }
        done.fetch_add(1);
      }
    });
  };
  const unsigned threads =
      options.threads > 0
          ? options.threads
          : std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxLoadThreads);
  std::vector<std::thread> workers;
  // Nothing may throw on this thread before every worker is joined.
  failure.Run([&] {
    for (unsigned t = 1; t < threads && t < files.size(); ++t) workers.emplace_back(work);
    // With a progress line to keep up, this thread watches; otherwise it works too.
    const bool watch = options.console != nullptr && options.console->progress() &&
                       files.size() >= kFilesWorthProgress && !workers.empty();
    if (watch) {
      Progress progress(*options.console, "loading quotes", files.size(), kFilesWorthProgress);
      while (done.load() < files.size() && !failure.failed()) {
        progress.Update(done.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    } else {
      work();
    }
  });
  for (std::thread& worker : workers) worker.join();
  failure.Rethrow();

  std::map<std::string, std::size_t> fileOfStock;
  for (std::size_t i = 0; i < files.size(); ++i) {
    Result& r = results[i];
    if (!r.ok) {
      error = r.error;
      return false;
    }
    bytesRead_ += r.bytes;
    const std::string key = StockKey(files[i].first);
    const auto seen = fileOfStock.emplace(key, i);
    if (!seen.second) {
      const std::string& other = files[seen.first->second].second;
      error = ErrorIn(files[i].second, 0, 0,
                      "names the same stock " + key + " as " +
                          other.substr(other.find_last_of(kPathSeparator) + 1) +
                          ": keep one quote file per stock");
      return false;
    }
    stocks_.emplace(key, std::move(r.bars));
    QuoteLoadReport& report = quoteReport_;
    ++report.files[static_cast<std::size_t>(r.info.dialect)];
    if (!r.info.conversion.empty())
      ++report.conversions[std::string(QuoteDialectName(r.info.dialect)) + ": " +
                           r.info.conversion];
    for (int f = 0; f < kFieldCount; ++f)
      if ((r.info.fieldsPresent & (std::uint32_t{1} << f)) == 0)
        ++report.missing[static_cast<std::size_t>(f)];
    if (r.info.notTraded > 0) {
      report.notTradedRows += r.info.notTraded;
      ++report.notTradedFiles;
    }
  }
  return true;
}

bool DataRoot::LoadCalendar(InputError& error) {
  const std::string path = PathOf("calendar.csv");
  if (!IsFile(path)) {
    std::set<std::int32_t> days;
    for (const auto& entry : stocks_)
      days.insert(entry.second.dates.begin(), entry.second.dates.end());
    calendar_.assign(days.begin(), days.end());
    return true;
  }
  std::string text;
  if (!ReadUtf8File(path, text, error)) return false;
  bytesRead_ += text.size();
  calendarFromFile_ = true;
  CsvReader reader(text, ',');
  if (!reader.Next()) {
    error = ErrorIn(
        path, reader.errorLine(), 0,
        reader.error().empty() ? "the file is empty: expected the header 'date'" : reader.error());
    return false;
  }
  // A date column, or a trade calendar's cal_date with is_open (1 for the
  // days the exchange trades).
  int dateCell = -1, openCell = -1;
  for (std::size_t i = 0; i < reader.fields().size(); ++i) {
    const std::string name = LowerAscii(Trim(reader.fields()[i]));
    if (QuoteColumnField(reader.fields()[i]) == kDateColumn || name == "cal_date") {
      // Two date columns may disagree; which one is meant cannot be told.
      if (dateCell >= 0) {
        error = ErrorIn(path, reader.line(), static_cast<int>(i) + 1,
                        "column '" + CellText(Excerpt(reader.fields()[i])) +
                            "' gives the date again (column " + std::to_string(dateCell + 1) +
                            " '" + CellText(Excerpt(reader.fields()[dateCell])) +
                            "'): keep one date column");
        return false;
      }
      dateCell = static_cast<int>(i);
    }
    if (name == "is_open") openCell = static_cast<int>(i);
  }
  if (dateCell < 0) {
    error = ErrorIn(path, reader.line(), 0,
                    "no date column (date, trade_date, 日期, or cal_date with is_open)");
    return false;
  }
  std::map<std::int32_t, int> lineOfDate;
  std::map<std::int32_t, int> lineOfClosed;  // the days is_open marks 0
  const std::size_t needed = static_cast<std::size_t>(std::max(dateCell, openCell)) + 1;
  while (reader.Next()) {
    const auto& f = reader.fields();
    if (f.size() < needed) {
      error = ErrorIn(path, reader.line(), static_cast<int>(f.size()) + 1,
                      "the row has " + std::to_string(f.size()) + " cells, no date");
      return false;
    }
    std::uint32_t date = 0;
    if (!ParseDate(f[static_cast<std::size_t>(dateCell)], date)) {
      error = ErrorIn(path, reader.line(), dateCell + 1,
                      "'" + CellText(Excerpt(f[static_cast<std::size_t>(dateCell)])) +
                          "' is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0)");
      return false;
    }
    if (openCell >= 0) {
      const std::string_view open = Trim(f[static_cast<std::size_t>(openCell)]);
      float flag = 0;
      if (!ParseDecimal(open, flag) || (flag != 0 && flag != 1)) {
        error = ErrorIn(path, reader.line(), openCell + 1,
                        "is_open '" + CellText(Excerpt(open)) + "' is neither 1 nor 0");
        return false;
      }
      // A day both open and closed contradicts itself, in either order.
      const auto& other = flag == 0 ? lineOfDate : lineOfClosed;
      const auto contradicted = other.find(static_cast<std::int32_t>(date));
      if (contradicted != other.end()) {
        error = ErrorIn(path, reader.line(), openCell + 1,
                        "date " + std::to_string(date) + " is " + (flag == 0 ? "closed" : "open") +
                            " here and " + (flag == 0 ? "open" : "closed") + " on line " +
                            std::to_string(contradicted->second) + ": keep one row per day");
        return false;
      }
      if (flag == 0) {
        lineOfClosed.emplace(static_cast<std::int32_t>(date), reader.line());
        continue;
      }
    }
    const auto seen = lineOfDate.emplace(static_cast<std::int32_t>(date), reader.line());
    if (!seen.second) {
      error = ErrorIn(path, reader.line(), dateCell + 1,
                      "date " + std::to_string(date) + " repeated (first on line " +
                          std::to_string(seen.first->second) + ")");
      return false;
    }
  }
  if (!reader.error().empty()) {
    error = ErrorIn(path, reader.errorLine(), 0, reader.error());
    return false;
  }
  for (const auto& entry : lineOfDate) calendar_.push_back(entry.first);
  return true;
}

bool DataRoot::InputFiles(const std::string& root, std::vector<std::string>& paths) {
  const std::string folder = JoinPath(root, "quotes");
  std::vector<std::string> names;
  paths.clear();
  if (!ListFiles(folder, names)) return false;
  for (const char* name : {"sectors.csv", "calendar.csv"})
    if (IsFile(JoinPath(root, name))) paths.push_back(JoinPath(root, name));
  for (const std::string& name : names)
    if (!CodeOfQuoteFile(name).empty()) paths.push_back(JoinPath(folder, name));
  return true;
}

const DayBars* DataRoot::FindStock(const std::string& code) const {
  const auto it = stocks_.find(StockKey(code));
  return it == stocks_.end() ? nullptr : &it->second;
}

const SectorSecurity* DataRoot::FindSector(const std::string& code) const {
  const std::string served = SectorCode(code);
  for (const SectorSecurity& s : sectors_)
    if (s.code == code || s.written == code || s.code == served) return &s;
  return nullptr;
}

std::vector<std::string> DataRoot::Codes() const {
  std::vector<std::string> codes;
  for (const auto& entry : stocks_) codes.push_back(entry.first);
  return codes;
}

std::size_t DataRoot::BarCount() const {
  std::size_t n = 0;
  for (const auto& entry : stocks_) n += entry.second.dates.size();
  return n;
}

std::size_t DataRoot::StoredValues() const {
  std::size_t n = 0;
  for (const auto& entry : stocks_) n += entry.second.StoredValues();
  return n;
}

std::size_t DataRoot::StorageBytes() const {
  std::size_t n = 0;
  for (const auto& entry : stocks_) n += entry.second.StorageBytes();
  return n;
}

}  // namespace qm::refhost
