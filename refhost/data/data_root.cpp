#include "refhost/data/data_root.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
#include "refhost/data/number_text.h"
#include "refhost/data/quote_csv.h"
#include "refhost/data/text_file.h"

namespace qm::refhost {
namespace {

// Loads of fewer quote files end before a progress line would be seen.
constexpr std::uint64_t kFilesWorthProgress = 200;
// Without a thread count, loads use the machine's cores up to this many:
// more gain nothing, reading the files is then the limit.
constexpr unsigned kMaxLoadThreads = 8;
// The factors units.csv takes are 10^-8 to 10^8: 10^8 is the largest unit
// exports write (亿, 100 million shares or CNY); a factor further out is a
// slip, and one near 10^38 would carry every value past a float's range.
constexpr int kMaxStatedShift = 8;

// The header names of sectors.csv's code and name columns, as the usual
// exports of index and industry lists write them (GBK; ASCII letters in
// any case).
constexpr const char* kSectorCodeHeaders[] = {
    "code", "index_code", "ts_code", "sector_code", "industry_code",
    "代码", "板块代码",   "指数代码", "行业代码"};
constexpr const char* kSectorNameHeaders[] = {
    "name", "index_name", "industry_name", "sector_name",
    "名称", "板块名称",   "指数名称",      "行业名称"};

// The first line of `text`, without a byte-order mark.
std::string_view FirstLine(std::string_view text) {
  // The result is a view into the caller's text, so it must not outlive that string.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t end = 0;
  while (end < text.size() && LineEndLength(text, end) == 0) ++end;
  return text.substr(0, end);
}

// Trims a UTF-8 cell and gives it in GBK. Pure ASCII is the same bytes in both encodings, so the
// conversion runs only once a byte of 0x80 or above is found.
std::string CellText(std::string_view cell) {
  cell = Trim(cell);
  for (const char c : cell)
    if (static_cast<unsigned char>(c) >= 0x80) return gbk::FromUtf8(cell);
  return std::string(cell);
}

// Line and column count from 1, so callers holding a cell index pass index + 1. They pass 0 where
// no single line or column is at fault, as for a file that cannot be read.
InputError ErrorIn(const std::string& path, int line, int column, std::string message) {
  InputError e;
  e.path = path;
  e.line = line;
  e.column = column;
  e.message = std::move(message);
  return e;
}

// Whether `code` (a quote file's name) names a stock: six digits once its
// exchange marker is dropped.
bool IsStockCode(const std::string& code) {
  const std::string key = StockKey(code);
  return key.size() == 6 && std::all_of(key.begin(), key.end(), [](char c) {
           return c >= '0' && c <= '9';
         });
}

// "name.csv" with the extension in any case gives "name"; others give "".
std::string CodeOfQuoteFile(const std::string& name) {
  // A bare ".csv" has no name to give, and for anything shorter size() - 4 would wrap round.
  // "600000.CSV" passes and gives "600000".
  if (name.size() <= 4) return "";
  const std::string ext = LowerAscii(name.substr(name.size() - 4));
  return ext == ".csv" ? name.substr(0, name.size() - 4) : "";
}

// Reads the file at `path` into `text` and checks that it is UTF-8;
// false with `error` set otherwise (a FIFO, a device or a folder at `path`
// is refused by its kind, never opened for reading).
bool ReadUtf8File(const std::string& path, std::string& text, InputError& error) {
  std::string reason;
  if (!ReadWholeFile(path, text, &reason)) {
    error = ErrorIn(path, 0, 0, reason);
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

// Relative paths are written with '/' in this code and turned into the platform's separator here.
// root_ must already end in a separator, which Load sees to, because the two parts are simply
// joined.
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
    // Names the folder as the caller wrote it, without the separator added to root_.
    error = ErrorIn(root, 0, 0, "the data root does not exist or is not a folder");
    ok = false;
  }
  ok = ok && LoadSectors(error) && LoadUnits(error) && LoadQuotes(options, error) &&
       LoadCalendar(error);
  // A step that fails may have filled some members already, so everything is cleared again and no
  // caller sees half a data root. Clear also empties root_, hence the copy that puts it back.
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
  unheldQuoteNames_.clear();
  statedUnits_.clear();
}

bool DataRoot::LoadUnits(InputError& error) {
  // units.csv states the units of quote files where the numbers check
  // cannot decide: one row per file (or "*" for every other file), each
  // factor the one that turns the file's numbers into the host's units
  // (100 for lots, 1000 for thousands of CNY, 10000 for units of 10,000
  // shares, 1 for the host's own), an empty cell the dialect's own.
  const std::string path = PathOf("units.csv");
  // Only where nothing stands: a FIFO or a folder of that name is refused.
  if (KindOfItem(path) == ItemKind::kMissing) return true;
  std::string text;
  if (!ReadUtf8File(path, text, error)) return false;
  bytesRead_ += text.size();
  CsvReader reader(text, ',');
  if (!reader.Next()) {
    error = ErrorIn(path, reader.errorLine(), 0,
                    reader.error().empty()
                        ? "the file is empty: expected the header file,volume,amount,float_shares"
                        : reader.error());
    return false;
  }
  int fileCell = -1;
  int cellOf[3] = {-1, -1, -1};  // volume, amount, float shares
  static const char* const kNames[3] = {"volume", "amount", "float_shares"};
  // Every column is one of these, once: a column of another name would
  // state nothing while the file counted as stated, and a second one of a
  // name would leave it open which is meant.
  const char* const kColumns = "units.csv has the columns file, volume, amount and float_shares, "
                               "each at most once";
  const std::size_t headerCells = reader.fields().size();
  // A header without a file column is told as such, before its other columns.
  if (std::none_of(reader.fields().begin(), reader.fields().end(),
                   [](std::string_view cell) { return LowerAscii(Trim(cell)) == "file"; })) {
    error = ErrorIn(path, reader.line(), 0,
                    "no file column: the header is file,volume,amount,float_shares");
    return false;
  }
  for (std::size_t i = 0; i < headerCells; ++i) {
    const std::string name = LowerAscii(Trim(reader.fields()[i]));
    int* cell = name == "file" ? &fileCell : nullptr;
    for (int k = 0; k < 3; ++k)
      if (name == kNames[k]) cell = &cellOf[k];
    const int column = static_cast<int>(i) + 1;
    if (cell == nullptr) {
      error = ErrorIn(path, reader.line(), column,
                      name.empty() ? "column " + std::to_string(column) + " has no name: " + kColumns
                                   : "unknown column '" + CellText(Excerpt(reader.fields()[i])) +
                                         "': " + kColumns);
      return false;
    }
    if (*cell >= 0) {
      error = ErrorIn(path, reader.line(), column,
                      "column '" + CellText(Excerpt(reader.fields()[i])) + "' repeated (first in column " +
                          std::to_string(*cell + 1) + "): " + kColumns);
      return false;
    }
    *cell = static_cast<int>(i);
  }
  std::map<std::string, int> lineOf;
  while (reader.Next()) {
    const auto& f = reader.fields();
    if (f.size() > headerCells) {
      error = ErrorIn(path, reader.line(), static_cast<int>(headerCells) + 1,
                      "the row has " + std::to_string(f.size()) + " cells, the header " +
                          std::to_string(headerCells) + ": a value without a column");
      return false;
    }
    std::array<int, 3> shifts{kDialectUnits, kDialectUnits, kDialectUnits};
    for (int k = 0; k < 3; ++k) {
      const int cell = cellOf[k];
      if (cell < 0 || static_cast<std::size_t>(cell) >= f.size()) continue;
      const std::string_view factor = Trim(f[static_cast<std::size_t>(cell)]);
      if (factor.empty()) continue;
      // In double, so that a factor beyond a float's range is told as such.
      double value = 0;
      const bool number = ParseDecimalArg(std::string(factor), value) && value > 0;
      const int power = number ? static_cast<int>(std::lround(std::log10(value))) : 0;
      if (number && (power < -kMaxStatedShift || power > kMaxStatedShift)) {
        error = ErrorIn(path, reader.line(), cell + 1,
                        std::string(kNames[k]) + " factor '" + CellText(Excerpt(factor)) +
                            "' is out of range: a factor is a power of ten from 0.00000001 to "
                            "100000000 (1e-8 to 1e8)");
        return false;
      }
      double exact = 0;
      if (!number || !ParseDecimalArg("1e" + std::to_string(power), exact) || exact != value) {
        error = ErrorIn(path, reader.line(), cell + 1,
                        std::string(kNames[k]) + " factor '" + CellText(Excerpt(factor)) +
                            "' is not a power of ten (1, 100, 1000, 10000, 0.01, ...)");
        return false;
      }
      shifts[static_cast<std::size_t>(k)] = power;
    }
    const std::string name =
        static_cast<std::size_t>(fileCell) < f.size()
            ? LowerAscii(CellText(f[static_cast<std::size_t>(fileCell)]))
            : "";
    if (name.empty()) {
      error = ErrorIn(path, reader.line(), fileCell + 1,
                      "no file name (a quote file's name, or * for every other file)");
      return false;
    }
    const auto seen = lineOf.emplace(name, reader.line());
    if (!seen.second) {
      error = ErrorIn(path, reader.line(), fileCell + 1,
                      GbkExcerpt(name) + " stated again (first on line " +
                          std::to_string(seen.first->second) + ")");
      return false;
    }
    statedUnits_[name] = shifts;
  }
  if (!reader.error().empty()) {
    error = ErrorIn(path, reader.errorLine(), 0, reader.error());
    return false;
  }
  return true;
}

// Sets the stated units for one quote file, given its name with the extension: the file's own row
// wins, and the "*" row serves the rest. Several load threads call it at once, which works because
// statedUnits_ is only read while they run.
void DataRoot::StateUnits(const std::string& name, QuoteReadOptions& read) const {
  auto it = statedUnits_.find(LowerAscii(name));
  if (it == statedUnits_.end()) it = statedUnits_.find("*");
  // Assigned whether or not a row was found, because the workers reuse one options object:
  // otherwise a file without a row would inherit the answer of the file before it.
  read.unitsStated = it != statedUnits_.end();
  if (read.unitsStated) read.statedShifts = it->second;
}

bool DataRoot::LoadSectors(InputError& error) {
  const std::string path = PathOf("sectors.csv");
  std::string text;
  if (KindOfItem(path) == ItemKind::kMissing) {
    error =
        ErrorIn(path, 0, 0, "missing: the data root lists its sectors in sectors.csv (code,name)");
    return false;
  }
  if (!ReadUtf8File(path, text, error)) return false;
  bytesRead_ += text.size();
  CsvReader reader(text, ',');
  std::map<std::string, int> lineOfCode;
  bool first = true;
  std::size_t codeCell = 0, nameCell = 1;
  while (reader.Next()) {
    const auto& f = reader.fields();
    if (first) {
      // An optional header row, in the names of the usual exports; a
      // first row that is neither one nor a sector row is refused, so that
      // an unknown header never becomes a sector.
      first = false;
      int code = -1, name = -1;
      // The known headers met so far, with their columns: of two known
      // names the first is read (index_code before industry_code, as an
      // industry list has both), but the same name twice leaves it open
      // which column is meant.
      std::vector<std::pair<std::string, int>> known;
      for (std::size_t i = 0; i < f.size(); ++i) {
        const std::string cell = CellText(f[i]);
        bool isCode = false, isName = false;
        for (const char* header : kSectorCodeHeaders)
          isCode = isCode || gbk::CompareNoCase(cell, header) == 0;
        for (const char* header : kSectorNameHeaders)
          isName = isName || gbk::CompareNoCase(cell, header) == 0;
        if (!isCode && !isName) continue;
        for (const auto& seen : known) {
          if (gbk::CompareNoCase(seen.first, cell) != 0) continue;
          error = ErrorIn(path, reader.line(), static_cast<int>(i) + 1,
                          "column '" + cell + "' repeated (first in column " +
                              std::to_string(seen.second + 1) + "): keep one " +
                              (isCode ? "code" : "name") + " column");
          return false;
        }
        known.emplace_back(cell, static_cast<int>(i));
        if (isCode && code < 0) code = static_cast<int>(i);
        if (isName && name < 0) name = static_cast<int>(i);
      }
      if (code >= 0 && name >= 0) {
        codeCell = static_cast<std::size_t>(code);
        nameCell = static_cast<std::size_t>(name);
        continue;
      }
      if (code >= 0 || name >= 0 ||
          Trim(f[0]).find_first_of("0123456789") == std::string_view::npos) {
        error = ErrorIn(path, reader.line(), 0,
                        "the first row '" + CellText(Excerpt(FirstLine(text))) +
                            "' is neither a known header (a code column: code, index_code, "
                            "ts_code, 代码, ...; and a name column: name, industry_name, "
                            "index_name, 名称, ...) nor a sector row (a code holding a number, "
                            "and a name)");
        return false;
      }
    }
    if (f.size() <= std::max(codeCell, nameCell)) {
      error = ErrorIn(path, reader.line(), static_cast<int>(f.size()) + 1,
                      "expected " + std::to_string(std::max(codeCell, nameCell) + 1) +
                          " cells (code,name), found " + std::to_string(f.size()));
      return false;
    }
    SectorSecurity sector;
    sector.line = reader.line();
    sector.written = CellText(f[codeCell]);
    sector.name = CellText(f[nameCell]);
    // Served without its marker, as hisboard build reads index codes.
    sector.code = SectorCode(sector.written);
    sector.number = SectorNumberOf(sector.code);
    if (sector.code.empty()) {
      error = ErrorIn(path, reader.line(), static_cast<int>(codeCell) + 1, "empty sector code");
      return false;
    }
    const auto seen = lineOfCode.emplace(sector.code, reader.line());
    if (!seen.second) {
      error = ErrorIn(path, reader.line(), static_cast<int>(codeCell) + 1,
                      "sector code " + CellText(Excerpt(f[codeCell])) +
                          " repeated (first on line " + std::to_string(seen.first->second) + ")");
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

bool DataRoot::ListQuoteFiles(const DataRootOptions& options,
                              std::vector<std::pair<std::string, std::string>>& files, InputError& error) {
  const std::string folder = PathOf("quotes");
  std::vector<std::string> names, unheld, folders;
  const ItemKind kind = KindOfItem(folder);
  if (kind != ItemKind::kFolder && kind != ItemKind::kMissing) {
    error = ErrorIn(folder, 0, 0, std::string("not a folder (") + ItemKindName(kind) +
                                      "): the data root keeps its daily bars in the folder quotes/");
    return false;
  }
  if (kind == ItemKind::kMissing || !ListFiles(folder, names, &unheld, &folders)) {
    error =
        ErrorIn(folder, 0, 0, "missing: the data root keeps its daily bars in quotes/<code>.csv");
    return false;
  }
  // A folder named as a quote file stands where a file is expected.
  for (const std::string& name : folders) {
    if (CodeOfQuoteFile(name).empty()) continue;
    error = ErrorIn(JoinPath(folder, name), 0, 0, NotRegularFileText(ItemKind::kFolder));
    return false;
  }
  // A name the host's code page cannot hold names no file the host can
  // open: said and skipped, or refused when asked to be strict.
  for (const std::string& name : unheld) {
    if (options.strictNames) {
      // The name in the message, not in the path: messages show paths with '/'.
      error = ErrorIn(folder, 0, 0, GbkExcerpt(name) + ": " + kUnheldNameText + " (--strict)");
      return false;
    }
    unheldQuoteNames_.push_back(GbkExcerpt(name));
  }
  files.clear();
  for (const std::string& name : names) {
    const std::string code = CodeOfQuoteFile(name);
    if (code.empty()) continue;
    // A file named by no stock's code may be a long table holding the codes asked.
    if (!options.allStocks && IsStockCode(code) &&
        std::none_of(options.codes.begin(), options.codes.end(),
                     [&](const std::string& c) { return StockKey(c) == StockKey(code); }))
      continue;
    files.emplace_back(code, JoinPath(folder, name));
  }
  return true;
}

bool DataRoot::ReadQuoteFiles(const std::vector<std::pair<std::string, std::string>>& files,
                              const DataRootOptions& options, std::vector<QuoteFile>& read, InputError& error) {
  // Reading, the road's first stage, runs on several threads, each taking
  // the next file not yet taken; the files keep their order, and the first
  // bad file in that order is the one reported, whatever the timing.
  read.assign(files.size(), QuoteFile());
  std::vector<InputError> errors(files.size());
  std::vector<char> ok(files.size(), 0);
  std::vector<std::size_t> bytes(files.size(), 0);
  std::atomic<std::size_t> next{0}, done{0}, firstBad{files.size()};
  QuoteReadOptions perFile;
  perFile.rawUnits = options.rawUnits;
  // Memory running out on a worker ends the load once every worker ended.
  FirstFailure failure;
  const auto work = [&] {
    failure.Run([&] {
      std::string text;
      QuoteScratch scratch;  // this thread's rows, reused from file to file
      QuoteReadOptions readOptions = perFile;  // its fileCode set per file
      for (std::size_t i; !failure.failed() && (i = next.fetch_add(1)) < files.size();) {
        if (i > firstBad.load()) {  // a bad file before this one ends the load anyway
          done.fetch_add(1);
          continue;
        }
        const std::string& path = files[i].second;
        QuoteFile& file = read[i];
        file.path = path;
        std::string reason;
        if (!ReadWholeFile(path, text, &reason)) {
          errors[i] = ErrorIn(path, 0, 0, reason);
        } else {
          bytes[i] = text.size();
          readOptions.fileCode = files[i].first;
          StateUnits(file.name(), readOptions);
          readOptions.longTable = !IsStockCode(files[i].first);
          readOptions.supplements = true;
          ok[i] = ReadQuotePieces(text, readOptions, file.info, file.pieces, errors[i], scratch) ? 1 : 0;
          errors[i].path = path;
          if (ok[i] != 0) ProvePieces(file, scratch.ratios);
        }
        if (ok[i] == 0) {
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
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (ok[i] == 0) {
      error = errors[i];
      return false;
    }
    bytesRead_ += bytes[i];
  }
  return true;
}


bool DataRoot::LoadQuotes(const DataRootOptions& options, InputError& error) {
  std::vector<std::pair<std::string, std::string>> files;  // code, path
  std::vector<QuoteFile> read;
  if (!ListQuoteFiles(options, files, error) || !ReadQuoteFiles(files, options, read, error)) return false;
  // The stages after reading, for every piece alike (quote_assembly.h).
  const auto wanted = [&options](const std::string& key) {
    return options.allStocks || std::any_of(options.codes.begin(), options.codes.end(),
                                            [&](const std::string& c) { return StockKey(c) == key; });
  };
  return AssembleStocks(read, wanted, stocks_, quoteReport_, error);
}

bool DataRoot::LoadCalendar(InputError& error) {
  const std::string path = PathOf("calendar.csv");
  // Only where nothing stands: a FIFO or a folder of that name is refused.
  if (KindOfItem(path) == ItemKind::kMissing) {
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
    if (name == "is_open") {
      // Two flags may disagree too.
      if (openCell >= 0) {
        error = ErrorIn(path, reader.line(), static_cast<int>(i) + 1,
                        "column '" + CellText(Excerpt(reader.fields()[i])) +
                            "' repeated (first in column " + std::to_string(openCell + 1) +
                            "): keep one is_open column");
        return false;
      }
      openCell = static_cast<int>(i);
    }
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

// Works from the root given and touches no loaded data, so it needs no Load first. paths is
// emptied before the folder is listed, so a false return leaves it empty.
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

// The pointer leads into stocks_ and ends with the next Load or Clear. Null means that no bars are
// held for the code.
const DayBars* DataRoot::FindStock(const std::string& code) const {
  const auto it = stocks_.find(StockKey(code));
  return it == stocks_.end() ? nullptr : &it->second;
}

const SectorSecurity* DataRoot::FindSector(const std::string& code) const {
  const std::string served = SectorCode(code);
  // Accepts the served code, the spelling in sectors.csv, or another spelling that SectorCode
  // turns into the same served code. The pointer is valid until sectors_ is next cleared.
  for (const SectorSecurity& s : sectors_)
    if (s.code == code || s.written == code || s.code == served) return &s;
  return nullptr;
}

// Gives the StockKey forms in ascending order, as the map keeps them, not the names of the files.
std::vector<std::string> DataRoot::Codes() const {
  std::vector<std::string> codes;
  for (const auto& entry : stocks_) codes.push_back(entry.first);
  return codes;
}

std::size_t DataRoot::BarCount() const {
  std::size_t n = 0;
  // Counts dates rather than a column's values, because any column may be empty while dates has
  // one entry per bar.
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
