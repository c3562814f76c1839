/*
 * Reduces stock and sector codes to the forms used for matching. StripExchange does the work for
 * both: SectorCode passes its result on, while StockKey takes it only when six digits remain.
 * SectorNumberOf strips nothing itself, so its callers pass a code already stripped.
 */
#include "refhost/data/codes.h"

#include "history/sector_history.h"

namespace qm::refhost {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace

std::string StripExchange(std::string_view code) {
  const std::size_t dot = code.rfind('.');
  // In "sh.600000" six characters follow the dot, too many for a trailing marker, so the code goes
  // on to the prefix test.
  if (dot != std::string_view::npos && dot > 0 && code.size() - dot - 1 >= 1 &&
      code.size() - dot - 1 <= 4) {
    bool letters = true;
    for (std::size_t i = dot + 1; i < code.size(); ++i) letters = letters && IsLetter(code[i]);
    if (letters) return std::string(code.substr(0, dot));
  }
  if (code.size() > 2 && IsLetter(code[0]) && IsLetter(code[1])) {
    // The size test makes code[2] readable. "SH." leaves an empty rest, which AllDigits refuses,
    // so it comes back unchanged.
    const std::size_t digits = code[2] == '.' ? 3 : 2;
    if (AllDigits(code.substr(digits))) return std::string(code.substr(digits));
  }
  return std::string(code);
}

std::string StockKey(std::string_view code) {
  const std::string stripped = StripExchange(code);
  return stripped.size() == 6 && AllDigits(stripped) ? stripped : std::string(code);
}

std::string SectorCode(std::string_view code) { return StripExchange(code); }

std::uint32_t SectorNumberOf(std::string_view code) {
  return SectorNumberOfCode(std::string(code).c_str());
}

}  // namespace qm::refhost
