// The average-price parameters and their file.
//
// The chart indicator "平均股价" is governed by three values the user sets
// in its parameter bar: the date of the initial average price and the two
// median coefficients. The plug-in keeps one set of them for all charts
// (PluginCore::GetParams / SetParams, plugin_core.h) and keeps it between runs in
// "ANALYSE\Data\HisBoard\PJGJParams.dat" under the host's data root: the
// record's 12 bytes, little-endian, no header. The file is read at
// Initialize and written when the plug-in object is destroyed; a file of any
// other length is removed at load, and only its own name in the root: a
// link there goes, never the file it names (RemoveFile). Saving writes a new temporary file beside
// the old one, created exclusively under a name of this process's own (never
// a link or file already there, which a fixed name would follow and
// truncate), and puts it in the old one's place only once all 12 bytes are
// written and flushed, so an interrupted save never leaves a short file that
// would lose the user's values at the next start, and concurrent saves and
// loads by several processes never see one (platform/file.h).
#ifndef QUILLMARK_PLUGIN_AVG_PRICE_PARAMS_H_
#define QUILLMARK_PLUGIN_AVG_PRICE_PARAMS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace qm {

struct AvgPriceParams {
  std::int32_t initialDate;   // yyyymmdd of the initial average price
  float priceMedianCoef;      // weight of the median price in the initial value
  float changeMedianCoef;     // weight of the median change in each day's growth
};

static_assert(std::numeric_limits<float>::is_iec559, "the file holds IEEE-754 singles");
static_assert(sizeof(AvgPriceParams) == 12);
static_assert(offsetof(AvgPriceParams, initialDate) == 0);
static_assert(offsetof(AvgPriceParams, priceMedianCoef) == 4);
static_assert(offsetof(AvgPriceParams, changeMedianCoef) == 8);

constexpr std::size_t kAvgPriceParamsFileSize = 12;
using AvgPriceParamsBytes = std::array<std::uint8_t, kAvgPriceParamsFileSize>;

// The parameter file's path relative to the host's data root.
constexpr const char kAvgPriceParamsFile[] = "ANALYSE\\Data\\HisBoard\\PJGJParams.dat";

// The file's 12 bytes for `params`: initialDate, priceMedianCoef and
// changeMedianCoef, each 4 bytes little-endian.
AvgPriceParamsBytes EncodeAvgPriceParams(const AvgPriceParams& params);

// The parameters that the 12 bytes `bytes` hold; inverse of the encoding.
AvgPriceParams DecodeAvgPriceParams(const AvgPriceParamsBytes& bytes);

// Reads the parameter file at `path` (host form) into `params`. True when
// the file is exactly 12 bytes long and all were read; `params` is then
// overwritten, otherwise untouched. A file of any other length is removed
// from its folder, a link itself and not the file it names (one that cannot
// be removed stays and still reads as false).
bool LoadAvgPriceParamsFile(const std::string& path, AvgPriceParams& params);

// Writes the 12 bytes of `params` as the file at `path` (host form),
// replacing any file there only once all bytes are written. False when the
// file could not be written; nothing on disk has changed then.
bool SaveAvgPriceParamsFile(const std::string& path, const AvgPriceParams& params);

}  // namespace qm

#endif  // QUILLMARK_PLUGIN_AVG_PRICE_PARAMS_H_
