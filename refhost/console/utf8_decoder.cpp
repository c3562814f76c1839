#include "refhost/console/utf8_decoder.h"

namespace qm::refhost {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void Append(char32_t value, std::u16string& out) {
  if (value < 0x10000) {
    out.push_back(static_cast<char16_t>(value));
  } else {
    value -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
  }
}

}  // namespace

void Utf8Decoder::Decode(std::string_view bytes, std::u16string& out) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (needed_ != 0) {
      if (b >= lower_ && b <= upper_) {
        value_ = (value_ << 6) | (b & 0x3Fu);
        lower_ = 0x80;
        upper_ = 0xBF;
        if (--needed_ == 0) Append(value_, out);
        continue;
      }
      // The character ends early; this byte begins what follows.
      out.push_back(kReplacement);
      needed_ = 0;
      lower_ = 0x80;
      upper_ = 0xBF;
    }
    if (b < 0x80) {
      out.push_back(b);
    } else if (b >= 0xC2 && b <= 0xDF) {
      needed_ = 1;
      value_ = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // E0 needs A0 or more (no overlong forms), ED at most 9F (no surrogates).
      needed_ = 2;
      value_ = b & 0x0Fu;
      if (b == 0xE0) lower_ = 0xA0;
      if (b == 0xED) upper_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      // F0 needs 90 or more (no overlong forms), F4 at most 8F (U+10FFFF).
      needed_ = 3;
      value_ = b & 0x07u;
      if (b == 0xF0) lower_ = 0x90;
      if (b == 0xF4) upper_ = 0x8F;
    } else {
      out.push_back(kReplacement);  // a trail byte alone, C0, C1 or F5 to FF
    }
  }
}

void Utf8Decoder::Finish(std::u16string& out) {
  if (needed_ == 0) return;
  out.push_back(kReplacement);
  needed_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

}  // namespace qm::refhost
