#include "platform/gbk.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace qm::gbk {
namespace {

// One character as a comparable unit: a double-byte character is its two
// bytes, a single byte (letters folded) sits in the high byte so that units
// order as their first bytes do.
unsigned NextUnit(std::string_view text, std::size_t& pos, bool fold) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (IsLeadByte(lead) && pos + 1 < text.size()) {
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    pos += 2;
    return (unsigned{lead} << 8) | trail;
  }
  ++pos;
  unsigned byte = lead;
  if (fold && byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
  return byte << 8;
}

}  // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned ua = NextUnit(a, i, true);
    const unsigned ub = NextUnit(b, j, true);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int Compare(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = std::memcmp(a.data(), b.data(), n);  // compares unsigned bytes
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::size_t FitPrefix(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t width =
        IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
    if (pos + width > limit) break;
    pos += width;
  }
  return pos;
}

std::size_t CopyTruncated(char* out, std::size_t size, std::string_view text) {
  if (size == 0) return 0;
  const std::size_t n = FitPrefix(text, size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n;
}

#if defined(_WIN32)
namespace {
std::string Convert(std::string_view in, UINT from, UINT to) {
  if (in.empty()) return {};
  const int wide = MultiByteToWideChar(from, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(from, 0, in.data(), static_cast<int>(in.size()), w.data(), wide);
  const int bytes = WideCharToMultiByte(to, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(to, 0, w.data(), wide, out.data(), bytes, nullptr, nullptr);
  return out;
}
}  // namespace
std::string ToUtf8(std::string_view text) { return Convert(text, 936, CP_UTF8); }
std::string FromUtf8(std::string_view text) { return Convert(text, CP_UTF8, 936); }
#else
namespace {
std::string Convert(std::string_view in, const char* from, const char* to, const char* bad) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out.append(bad);  // an undecodable byte: replace it and go on
      ++src;
      --left;
    }
  }
  iconv_close(cd);
  return out;
}
}  // namespace
std::string ToUtf8(std::string_view text) { return Convert(text, "GBK", "UTF-8", "\xEF\xBF\xBD"); }
std::string FromUtf8(std::string_view text) { return Convert(text, "UTF-8", "GBK", "?"); }
#endif

namespace {

bool ShownAsItself(unsigned char c, bool escapeBackslash) {
  return c >= 0x20 && c < 0x7F && !(escapeBackslash && c == '\\');
}

}  // namespace

std::string ToShownUtf8(std::string_view text, bool escapeBackslash) {
  // Most texts hold nothing to escape: one conversion, checked by its way back.
  // A byte above 0x7F that starts no double-byte character (0x80, 0xFF, a
  // lead byte at the end) is no text, even where code page 936 maps it to a
  // character of its own (0x80 to the euro sign on Windows).
  bool plain = true;
  for (std::size_t i = 0; i < text.size() && plain; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(byte) && i + 1 < text.size())
      ++i;
    else if (!ShownAsItself(byte, escapeBackslash))
      plain = false;
  }
  std::string utf8 = ToUtf8(text);
  if (plain && FromUtf8(utf8) == text) return utf8;
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (ShownAsItself(c, escapeBackslash)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (IsLeadByte(c) && i + 1 < text.size()) {
      const std::string_view pair = text.substr(i, 2);
      utf8 = ToUtf8(pair);
      if (FromUtf8(utf8) == pair) {
        out += utf8;
        ++i;
        continue;
      }
    }
    out += "\\x";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

}  // namespace qm::gbk
