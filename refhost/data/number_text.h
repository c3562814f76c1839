// Decimal numbers at qmhost's edges: read from the command line (parameter
// values, coefficients) and written to CSV (per-bar values), the same way
// whatever the process locale and without the C runtime's number
// formatting, which takes a process-wide lock on some platforms and so
// serialises threads that write CSV at once.
#ifndef QUILLMARK_REFHOST_DATA_NUMBER_TEXT_H_
#define QUILLMARK_REFHOST_DATA_NUMBER_TEXT_H_

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace qm::refhost {

// Parses a decimal number that fills all of `text`: an optional sign,
// digits with an optional fraction and exponent ("5", "-1.5", "2e-1").
// False for anything else and for a value that is not finite; `value` is
// untouched then.
inline bool ParseDecimalArg(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+' && first + 1 != last && first[1] != '-') ++first;
  double v = 0;
  const auto result = std::from_chars(first, last, v, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// How a decimal number for a 32-bit float reads (ParseFloatArg).
enum class FloatArg {
  kNumber,      // a number whose float is finite
  kNotANumber,  // not wholly a decimal number, or not finite as written
  kTooLarge     // a number whose magnitude rounds beyond the largest float
};

// The largest float's magnitude as the messages give it.
constexpr char kFloatLimitText[] = "about 3.4e38";

// Parses `text` as ParseDecimalArg does and rounds it to a 32-bit float:
// kNumber with `value` set when that float is finite; kTooLarge when it is
// not, also for a number beyond the range of double ("1e40", "-1e39",
// "1e400"), which ParseDecimalArg refuses; kNotANumber for anything else
// (a number too small for double, "1e-400", included, as ParseDecimalArg
// refuses it). `value` is untouched unless kNumber.
FloatArg ParseFloatArg(const std::string& text, float& value);

// Appends the 32-bit float `value` as printf's "%.9g" writes it (nine
// significant digits, enough for it to read back as the same float);
// "nan", "inf" and "-inf" for the values that are not finite.
void AppendFloat9(std::string& out, float value);

// The same through std::to_chars alone: the reference that AppendFloat9
// falls back on, and that its tests compare it with.
void AppendFloat9Exact(std::string& out, float value);

// Appends the 32-bit float `value` as the shortest decimal text that reads
// back as the same float ("28.35", where "%.9g" writes "28.3500004"), in
// fixed or scientific notation, whichever is shorter; "nan" for every NaN,
// "inf" and "-inf" for the infinities. What the CSV of the sector outputs
// holds, so that a spreadsheet shows the value as it was meant.
void AppendShortestFloat(std::string& out, float value);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_NUMBER_TEXT_H_
