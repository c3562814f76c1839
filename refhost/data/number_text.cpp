#include "refhost/data/number_text.h"

#include <cstdint>

#include "platform/number_parse.h"

namespace qm::refhost {
namespace {

// 10^k, exact in a double for k <= 22.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The nine significant digits of |value| rounded to nearest, ties to even,
// as the integer `digits` in [10^8, 10^9), and the decimal exponent of the
// first: |value| ~ digits x 10^(exponent - 8), as %.9g writes it. False
// when the double arithmetic below cannot tell for certain: the caller then
// takes the exact way.
//
// The float has 24 significant bits, so |value| x 10^p with 0 <= p <= 22
// (10^p is exact) or |value| / 10^-p with -22 <= p < 0 is one correctly
// rounded operation: at most 2^-53 off relatively, which for a result
// below 2^30 is at most 2^-23 off absolutely. Unless the exact result may
// lie on the other side of 10^8 or 10^9 (which decide the exponent) or of a
// point halfway between two integers (which decide the rounding), the
// computed one gives the same digits.
bool NineDigits(double value, std::uint32_t& digits, int& exponent) {
  constexpr double kDoubt = 1.0 / (1 << 22);  // twice the largest error
  // log10(2) ~ 0.30103: the exponent from the binary one, off by one at most.
  int binary = 0;
  std::frexp(value, &binary);
  const int power2 = binary - 1;  // value in [2^power2, 2^(power2 + 1))
  exponent = power2 >= 0 ? power2 * 30103 / 100000 : -((-power2 * 30103 + 99999) / 100000);
  for (int pass = 0; pass < 4; ++pass) {
    const int p = 8 - exponent;
    if (p > 22 || p < -22) return false;
    const double scaled = p >= 0 ? value * kPowersOfTen[p] : value / kPowersOfTen[-p];
    if (std::fabs(scaled - 1e8) < kDoubt || std::fabs(scaled - 1e9) < kDoubt) return false;
    if (scaled < 1e8) {
      --exponent;
      continue;
    }
    if (scaled > 1e9) {
      ++exponent;
      continue;
    }
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;  // exact: both lie below 2^30
    if (std::fabs(fraction - 0.5) < kDoubt) return false;
    std::uint32_t d = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (d == 1000000000u) {  // 999999999.5 and above: ten digits, one more place
      d = 100000000u;
      ++exponent;
    }
    digits = d;
    return true;
  }
  return false;
}

}  // namespace

void AppendFloat9Exact(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                    std::chars_format::general, 9);
  out.append(text, result.ptr);
}

void AppendShortestFloat(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void AppendFloat9(std::string& out, float value) {
  const double v = value;
  std::uint32_t digits = 0;
  int exponent = 0;
  if (!std::isfinite(v) || v == 0 || !NineDigits(std::fabs(v), digits, exponent)) {
    AppendFloat9Exact(out, value);
    return;
  }
  // %g: the digits without their trailing zeros, in fixed notation when the
  // exponent lies in [-4, 9), in scientific notation otherwise; built in
  // place and appended once.
  char digit[9];
  for (int i = 8; i >= 0; --i, digits /= 10) digit[i] = static_cast<char>('0' + digits % 10);
  int length = 9;
  while (length > 1 && digit[length - 1] == '0') --length;
  char text[24];  // "-0.0000" + 9 digits at most, or "-d.dddddddde+38"
  char* p = text;
  if (std::signbit(v)) *p++ = '-';
  if (exponent >= -4 && exponent < 9) {
    if (exponent < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = -1; i > exponent; --i) *p++ = '0';
      for (int i = 0; i < length; ++i) *p++ = digit[i];
    } else {
      const int whole = exponent + 1;
      for (int i = 0; i < whole; ++i) *p++ = i < length ? digit[i] : '0';
      if (length > whole) {
        *p++ = '.';
        for (int i = whole; i < length; ++i) *p++ = digit[i];
      }
    }
  } else {
    *p++ = digit[0];
    if (length > 1) {
      *p++ = '.';
      for (int i = 1; i < length; ++i) *p++ = digit[i];
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    *p++ = static_cast<char>('0' + e / 10);
    *p++ = static_cast<char>('0' + e % 10);
  }
  out.append(text, static_cast<std::size_t>(p - text));
}

FloatArg ParseFloatArg(const std::string& text, float& value) {
  double v = 0;
  if (ParseDecimalArg(text, v)) {
    // Rounded once; a double beyond the largest float (and what rounds to
    // it from above) becomes infinity here.
    const float rounded = static_cast<float>(v);
    if (!std::isfinite(rounded)) return FloatArg::kTooLarge;
    value = rounded;
    return FloatArg::kNumber;
  }
  // from_chars matches the whole of a number beyond the range of double but
  // reports it out of range, for too large and too small alike; atof reads
  // the one as infinity and the other as 0. (from_chars takes a leading
  // '-' and no '+'; a second sign after the first is no number to either.)
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && (*first == '+' || *first == '-')) ++first;
  double ignored = 0;
  const auto result = std::from_chars(first, last, ignored, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range && result.ptr == last &&
      std::isinf(ParseAtof(text)))
    return FloatArg::kTooLarge;
  return FloatArg::kNotANumber;
}

}  // namespace qm::refhost
