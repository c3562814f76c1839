// Measuring and drawing multibyte text in a device context: the one way the
// layer, the parameter bar, the help balloon and the reference host's pane
// do it. The text is taken as bytes with their length, so a piece cut out
// of a longer text needs no terminating NUL, and the device context's
// selected font and colours apply.
//
// Windows build only.
#ifndef QUILLMARK_PLATFORM_GDI_TEXT_WIN32_H_
#define QUILLMARK_PLATFORM_GDI_TEXT_WIN32_H_

#include <windows.h>

#include <string_view>

namespace qm {

// The size of `text` in the font selected into `dc`; (0, 0) when it cannot
// be measured.
inline SIZE TextExtent(HDC dc, std::string_view text) {
  SIZE size{};
  if (!GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size)) size = SIZE{};
  return size;
}

// The width of `text` in the font selected into `dc`.
inline int TextWidth(HDC dc, std::string_view text) { return TextExtent(dc, text).cx; }

// Draws `text` into `box` with the DrawText `format` (DT_* flags).
inline void DrawTextIn(HDC dc, std::string_view text, RECT box, UINT format) {
  DrawTextA(dc, text.data(), static_cast<int>(text.size()), &box, format);
}

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_GDI_TEXT_WIN32_H_
