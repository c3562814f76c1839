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
//   calendar.csv (optional)              date: the sectors' trading days
//
// Loading reads the CSV files only and changes nothing under the root. Any
// malformed file stops the load with an InputError naming the file, the
// line and the column. Without calendar.csv the calendar is the sorted
// union of the loaded stocks' dates.
#ifndef QUILLMARK_REFHOST_DATA_DATA_ROOT_H_
#define QUILLMARK_REFHOST_DATA_DATA_ROOT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "refhost/data/day_bars.h"
#include "refhost/data/input_error.h"

namespace qm::refhost {

class Console;

// A sector security of sectors.csv; the code's last four characters carry
// the sector number. Both texts GBK.
struct SectorSecurity {
  std::string code;
  std::string name;
  int line = 0;  // its line in sectors.csv
};

struct DataRootOptions {
  bool allStocks = true;           // false: only the quote files of `codes`
  std::vector<std::string> codes;  // GBK, as the files are named
  Console* console = nullptr;      // shows progress over the quote files; may be null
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

  // The bars of the stock whose quote file is "<code>.csv", or null.
  const DayBars* FindStock(const std::string& code) const;
  // The codes of the loaded stocks, ascending by bytes.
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
  bool LoadQuotes(const DataRootOptions& options, InputError& error);

  std::string root_;
  std::vector<SectorSecurity> sectors_;
  std::vector<std::int32_t> calendar_;
  bool calendarFromFile_ = false;
  std::map<std::string, DayBars> stocks_;
  std::size_t bytesRead_ = 0;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_DATA_ROOT_H_
