/*
 * Draws into a bitmap in memory and reads the pixels straight from its bytes. The constructor
 * makes the context and the bitmap and selects one into the other; the destructor undoes this in
 * reverse. Painting goes through the context while At and Find read the shared bits, so both flush
 * GDI's batch first.
 */
#include "testing/gdi_canvas_win32.h"

#include "platform/gdi_scoped_win32.h"

namespace qm::testing {

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
  const BITMAPINFO info = TopDownRgbBitmapInfo(width, height);
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<const DWORD*>(bits);
  previous_ = SelectObject(dc_, bitmap_);
  Clear();
}

Canvas::~Canvas() {
  // A bitmap cannot be deleted while selected into a context, so the earlier one goes back first.
  SelectObject(dc_, previous_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void Canvas::Clear() {
  RECT all{0, 0, width_, height_};
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

COLORREF Canvas::At(int x, int y) const {
  GdiFlush();
  const DWORD p = bits_[y * width_ + x];
  // The bitmap holds red in bits 16 to 23, COLORREF in the low byte: 0x00FF0000 becomes
  // 0x000000FF.
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

std::vector<POINT> Canvas::Find(COLORREF color, int left, int top, int right, int bottom) const {
  GdiFlush();
  std::vector<POINT> found;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const DWORD p = bits_[y * width_ + x];
      if (RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == color) found.push_back(POINT{x, y});
    }
  }
  return found;
}

int LiveGdiObjects() {
  const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (reported != 0) return static_cast<int>(reported);
  int count = 0;
  for (UINT_PTR index = 1; index < 0x10000; ++index) {
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
  }
  return count;
}

}  // namespace qm::testing
