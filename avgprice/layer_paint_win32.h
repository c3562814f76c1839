// Small drawing and window helpers shared by the layer's two Win32 files.
// Windows build only.
#ifndef QUILLMARK_AVGPRICE_LAYER_PAINT_WIN32_H_
#define QUILLMARK_AVGPRICE_LAYER_PAINT_WIN32_H_

#include <windows.h>

#include <string_view>

#include "avgprice/avg_price_layout.h"
#include "interface/chart_interfaces.h"
#include "interface/host_app.h"
#include "platform/gdi_text_win32.h"

namespace qm {

// The screen resolution that `app` reports (96 without a host).
inline int ScreenDpi(HostApp* app) {
  return app != nullptr ? app->GetScreenDpi() : kBaseDpi;
}

inline RECT ToRect(const LayerRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Asks for `r` of `window` to be repainted, background erased first.
inline void InvalidateArea(HWND window, const LayerRect& r) {
  const RECT rect = ToRect(r);
  InvalidateRect(window, &rect, TRUE);
}

// Draws `text` into `box` with the DrawText `format` (gdi_text_win32.h).
inline void DrawTextIn(HDC dc, std::string_view text, const LayerRect& box, UINT format) {
  DrawTextIn(dc, text, ToRect(box), format);
}

}  // namespace qm

#endif  // QUILLMARK_AVGPRICE_LAYER_PAINT_WIN32_H_
