// Text in the host's code page 936 (GBK).
//
// Every text that crosses the boundary (names, stock codes, paths, help
// texts) is a byte string in GBK: ASCII bytes stand for themselves, and a
// byte from 0x81 to 0xFE starts a double-byte character whose second byte
// may itself look like ASCII (a letter, a backslash). These helpers walk
// texts character by character without consulting the process locale, so
// results do not change with the machine's code page.
#ifndef QUILLMARK_PLATFORM_GBK_H_
#define QUILLMARK_PLATFORM_GBK_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::gbk {

// True for a byte that starts a double-byte character.
constexpr bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Compares like _mbsicmp: ASCII letters fold to lower case, a double-byte
// character compares exactly by its two bytes. Returns <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b);

// Compares like _mbscmp: exact, by unsigned bytes. Returns <0, 0 or >0.
int Compare(std::string_view a, std::string_view b);

// The length of the longest prefix of `text` that has at most `limit` bytes
// and does not end inside a double-byte character.
std::size_t FitPrefix(std::string_view text, std::size_t limit);

// Copies as much of `text` as fits into `out` (capacity `size` bytes,
// terminator included) without splitting a character, and terminates it.
// Nothing is written when `size` is 0. Returns the bytes copied.
std::size_t CopyTruncated(char* out, std::size_t size, std::string_view text);

// Converts between GBK and UTF-8 (for the reference host's edges: CSV,
// console). Bytes that do not decode become U+FFFD / '?'.
std::string ToUtf8(std::string_view gbk);
std::string FromUtf8(std::string_view utf8);

// The GBK `text` in UTF-8 as a person reads it on a terminal: characters
// that are text stand for themselves; every other byte (a control such as
// ESC, BEL, NUL or a line break, DEL, a byte that does not decode as GBK)
// is written \xHH with two upper-case hex digits, so that no byte of it
// can move the cursor, set a title, colour the output or split a line.
// With `escapeBackslash` a backslash is written \x5C as well, which makes
// the form read back without doubt.
std::string ToShownUtf8(std::string_view text, bool escapeBackslash = false);

}  // namespace qm::gbk

#endif  // QUILLMARK_PLATFORM_GBK_H_
