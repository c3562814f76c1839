// The bit pattern of a 32-bit IEEE-754 float as an unsigned integer, and
// the float of a bit pattern: every bit kept, NaN payloads and the sign of
// zero included. Results compare bit for bit through these.
#ifndef QUILLMARK_PLATFORM_FLOAT_BITS_H_
#define QUILLMARK_PLATFORM_FLOAT_BITS_H_

#include <cstdint>
#include <cstring>
#include <limits>

namespace qm {

static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "floats are IEEE-754 singles");

// The bits of `value`.
inline std::uint32_t FloatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The float whose bits are `bits`.
inline float FloatFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_FLOAT_BITS_H_
