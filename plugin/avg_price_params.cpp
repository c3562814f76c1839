// The average-price parameter file (see avg_price_params.h); PluginCore
// holds the one set of parameters.
#include "plugin/avg_price_params.h"

#include <cstring>

#include "platform/file.h"
#include "platform/float_bits.h"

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
  params.priceMedianCoef = FloatFromBits(GetUint32(&bytes[4]));
  params.changeMedianCoef = FloatFromBits(GetUint32(&bytes[8]));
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

}  // namespace qm
