// refhost/data: the data side of the reference host. It reads and writes
// the data root on disk: the quote files in their dialects (quote_csv.h),
// CSV cells (csv.h), dates and numbers, the calendar and sectors.csv (here),
// the sample generator (sample_data.h) and the HisBoard.dat tool
// (hisboard_tool.h). It is portable and uses only the portable core and
// refhost/console; the host objects, the pane and the commands build on it.
//
// DataRoot: the reference host's market data, loaded from a folder.
//
//   ANALYSE/Data/HisBoard/HisBoard.dat   sector membership (the plug-in reads it)
//   ANALYSE/Data/HisBoard/PJGJParams.dat average-price parameters (the plug-in's)
//   sectors.csv                          the sector securities: code,name
//   quotes/<code>.csv                    one stock's daily bars (quote_csv.h)
//   calendar.csv (optional)              date: the sectors' trading days, or a
//                                        trade calendar (cal_date,is_open)
//   units.csv (optional)                 file,volume,amount,float_shares: the
//                                        units of quote files, stated
//
// Stocks are found by StockKey (codes.h): quotes/600000.SH.csv serves the
// member 600000, and two files of one stock are an error, as is a file
// whose code column names another stock than its name. A file whose
// numbers disagree with the units it is read in (quote_csv.h) is left out,
// and quoteReport() names it. Sector codes
// lose their exchange or index marker (801050.SI serves as 801050); a code
// whose last four characters hold no number is kept, and the plug-in
// answers it as sector 0, without members. Quote values are converted to
// the host's units (quote_csv.h) unless the options keep them raw.
//
// Loading reads the CSV files only and changes nothing under the root. Any
// malformed file stops the load with an InputError naming the file, the
// line and the column. Without calendar.csv the calendar is the sorted
// union of the loaded stocks' dates.
#ifndef QUILLMARK_REFHOST_DATA_DATA_ROOT_H_
#define QUILLMARK_REFHOST_DATA_DATA_ROOT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "refhost/data/day_bars.h"
#include "refhost/data/input_error.h"
#include "refhost/data/quote_assembly.h"
#include "refhost/data/quote_csv.h"

namespace qm::refhost {

class Console;

// A sector security of sectors.csv; the code's last four characters carry
// the sector number. Both texts GBK.
struct SectorSecurity {
  std::string code;     // as served (SectorCode of the written code)
  std::string name;
  std::string written;  // as sectors.csv writes it
  std::uint32_t number = 0;  // what the plug-in reads from `code`; 0: none
  int line = 0;              // its line in sectors.csv
};

// Why a quote file whose name the host's code page cannot hold is not read.
constexpr char kUnheldNameText[] =
    "the host's code page (GBK) cannot hold this file name, so the file cannot be opened";

struct DataRootOptions {
  bool allStocks = true;           // false: only the quote files of `codes`
  std::vector<std::string> codes;  // GBK, matched by StockKey
  bool rawUnits = false;           // keep every quote value as written
  // The threads that read the quote files; 0: the machine's cores, at most 8.
  unsigned threads = 0;
  Console* console = nullptr;      // shows progress over the quote files; may be null
  bool strictNames = false;        // refuse a quote file whose name GBK cannot hold
};

class DataRoot {
 public:
  DataRoot() = default;
  DataRoot(const DataRoot&) = delete;
  DataRoot& operator=(const DataRoot&) = delete;

  // Loads the root folder `root` (host path). False with `error` set when
  // the folder, sectors.csv or quotes/ is missing or a file is malformed;
  // the root is then left empty.
  bool Load(const std::string& root, const DataRootOptions& options, InputError& error);

  // The root, ending in a separator, as GetDataRoot gives it.
  const std::string& root() const { return root_; }
  const std::vector<SectorSecurity>& sectors() const { return sectors_; }
  // The trading days of the sectors' series, ascending.
  const std::vector<std::int32_t>& calendar() const { return calendar_; }
  bool calendarFromFile() const { return calendarFromFile_; }

  // The bars of the stock whose StockKey is that of `code`, or null.
  const DayBars* FindStock(const std::string& code) const;
  // The sector of sectors.csv that `code` names, as served or as written
  // (801050.SI and 801050 alike), or null.
  const SectorSecurity* FindSector(const std::string& code) const;
  const QuoteLoadReport& quoteReport() const { return quoteReport_; }
  // The names in quotes/ that the host's code page cannot hold, so that no
  // file of theirs can be opened: skipped (GBK excerpts, in listing order).
  const std::vector<std::string>& unheldQuoteNames() const { return unheldQuoteNames_; }
  // The codes of the loaded stocks (their StockKey), ascending by bytes.
  std::vector<std::string> Codes() const;
  std::size_t stockCount() const { return stocks_.size(); }
  // Every loaded stock's bars together.
  std::size_t BarCount() const;
  // The values held (dates included) and the bytes that hold them.
  std::size_t StoredValues() const;
  std::size_t StorageBytes() const;
  // The bytes of the CSV files read by the load.
  std::size_t bytesRead() const { return bytesRead_; }

  // The path of a file under the root; `relative` uses '/' (converted).
  std::string PathOf(const std::string& relative) const;

  // The files a load of `root` reads (sectors.csv, calendar.csv when there,
  // every quotes/<code>.csv), for measuring the reading alone. False when
  // the root has no quotes folder.
  static bool InputFiles(const std::string& root, std::vector<std::string>& paths);

 private:
  void Clear();
  bool LoadSectors(InputError& error);
  bool LoadCalendar(InputError& error);
  // The quote files, each read into its pieces (quote_csv.h), then put
  // together into the stocks (quote_assembly.h).
  bool LoadQuotes(const DataRootOptions& options, InputError& error);
  // The quote files to read, (code of the name, path) in name order; a name
  // the host's code page cannot hold is said and skipped (refused when strict).
  bool ListQuoteFiles(const DataRootOptions& options, std::vector<std::pair<std::string, std::string>>& files,
                      InputError& error);
  // Reads `files` on the load's threads into `read`, in the same order; the
  // first bad file in that order is the error.
  bool ReadQuoteFiles(const std::vector<std::pair<std::string, std::string>>& files,
                      const DataRootOptions& options, std::vector<QuoteFile>& read, InputError& error);
  bool LoadUnits(InputError& error);
  // The units units.csv states for the quote file `name`, into `read`.
  void StateUnits(const std::string& name, QuoteReadOptions& read) const;

  std::string root_;
  std::vector<SectorSecurity> sectors_;
  std::vector<std::int32_t> calendar_;
  bool calendarFromFile_ = false;
  std::map<std::string, DayBars> stocks_;
  std::size_t bytesRead_ = 0;
  QuoteLoadReport quoteReport_;
  std::vector<std::string> unheldQuoteNames_;
  // units.csv: by file name in lower case, and the row "*" for the rest.
  std::map<std::string, std::array<int, 3>> statedUnits_;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_DATA_ROOT_H_
