// The average-price parameter file, and the operations of CSectorPlugin
// that hold the one set of parameters (see avg_price_params.h).
#include "plugin/avg_price_params.h"

#include <cstring>

#include "platform/file.h"
#include "plugin/module_globals.h"
#include "plugin/sector_plugin.h"

namespace qm {
namespace {

void PutUint32(std::uint32_t value, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetUint32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
}

std::uint32_t FloatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FloatOfBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

AvgPriceParamsBytes EncodeAvgPriceParams(const AvgPriceParams& params) {
  AvgPriceParamsBytes bytes{};
  PutUint32(static_cast<std::uint32_t>(params.initialDate), &bytes[0]);
  PutUint32(FloatBits(params.priceMedianCoef), &bytes[4]);
  PutUint32(FloatBits(params.changeMedianCoef), &bytes[8]);
  return bytes;
}

AvgPriceParams DecodeAvgPriceParams(const AvgPriceParamsBytes& bytes) {
  AvgPriceParams params;
  params.initialDate = static_cast<std::int32_t>(GetUint32(&bytes[0]));
  params.priceMedianCoef = FloatOfBits(GetUint32(&bytes[4]));
  params.changeMedianCoef = FloatOfBits(GetUint32(&bytes[8]));
  return params;
}

bool LoadAvgPriceParamsFile(const std::string& path, AvgPriceParams& params) {
  InputFile file;
  if (!file.Open(path)) return false;
  if (file.Length() != static_cast<std::int64_t>(kAvgPriceParamsFileSize)) {
    // A damaged or foreign file: remove it so that the next save starts
    // clean. A link loses itself only; what it names is not the root's.
    file.Close();
    RemoveFile(path);
    return false;
  }
  AvgPriceParamsBytes bytes{};
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  params = DecodeAvgPriceParams(bytes);
  return true;
}

bool SaveAvgPriceParamsFile(const std::string& path, const AvgPriceParams& params) {
  const AvgPriceParamsBytes bytes = EncodeAvgPriceParams(params);
  return ReplaceFileAtomically(path, bytes.data(), bytes.size());
}

// Neither operation lets a failure escape: a parameter file that cannot be
// read must not fail Initialize, and saving runs in the destructor.

void CSectorPlugin::LoadParams() {
  try {
    const std::string path = HostDataPath(kAvgPriceParamsFile);
    if (path.empty()) return;
    if (LoadAvgPriceParamsFile(path, params_)) paramsValid_ = 1;
  } catch (...) {
  }
}

void CSectorPlugin::SaveParams() {
  if (Module().app == nullptr) return;  // never initialised: no data root
  if (paramsValid_ == 0) return;
  try {
    // A file that cannot be written loses the values; the old file stays.
    SaveAvgPriceParamsFile(HostDataPath(kAvgPriceParamsFile), params_);
  } catch (...) {
  }
}

int CSectorPlugin::GetParams(std::uint32_t /*context*/, std::int32_t* initialDate,
                             float* priceMedianCoef, float* changeMedianCoef) const {
  if (paramsValid_ != 1) return 0;
  *initialDate = params_.initialDate;
  *priceMedianCoef = params_.priceMedianCoef;
  *changeMedianCoef = params_.changeMedianCoef;
  return 1;
}

void CSectorPlugin::SetParams(std::uint32_t /*context*/, std::int32_t initialDate,
                              float priceMedianCoef, float changeMedianCoef) {
  params_.initialDate = initialDate;
  params_.priceMedianCoef = priceMedianCoef;
  params_.changeMedianCoef = changeMedianCoef;
  paramsValid_ = 1;
}

}  // namespace qm
