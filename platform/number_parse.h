// Number parsing with the C runtime's rules, independent of the locale.
#ifndef QUILLMARK_PLATFORM_NUMBER_PARSE_H_
#define QUILLMARK_PLATFORM_NUMBER_PARSE_H_

#include <string_view>

namespace qm {

// The value of `text` by the rules of atoi: leading white space skipped, an
// optional sign, then decimal digits up to the first non-digit; 0 when no
// digit follows. Values beyond the 32-bit range saturate.
int ParseAtoi(std::string_view text);

// The value of `text` by the rules of atof: leading white space, an optional
// sign, digits with an optional decimal point and exponent; 0 when no number
// begins the text.
double ParseAtof(std::string_view text);

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_NUMBER_PARSE_H_
