// Drawing surfaces and counters for the Windows tests of painted output:
// a memory device context over a 32-bit bitmap whose pixels a test reads
// back, and the number of GDI objects the process holds, so that a test can
// show that painting frees everything it creates.
//
// Windows build only.
#ifndef QUILLMARK_TESTING_GDI_CANVAS_WIN32_H_
#define QUILLMARK_TESTING_GDI_CANVAS_WIN32_H_

#include <windows.h>

#include <vector>

namespace qm::testing {

// A `width` x `height` 32-bit top-down bitmap selected into a memory device
// context, white at first.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // False when the bitmap could not be made.
  bool ok() const { return bits_ != nullptr; }
  // Paints everything white.
  void Clear();
  // The colour at (x, y), which must lie on the canvas, after GDI's queue
  // has been flushed.
  COLORREF At(int x, int y) const;
  // The pixels of colour `color` within the rectangle [left, right) x
  // [top, bottom), row by row.
  std::vector<POINT> Find(COLORREF color, int left, int top, int right, int bottom) const;

 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  const DWORD* bits_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// The number of GDI objects the process holds. Where the system does not
// report it (wine answers 0), the handle table is probed instead: wine
// accepts a handle given by its table index alone.
int LiveGdiObjects();

}  // namespace qm::testing

#endif  // QUILLMARK_TESTING_GDI_CANVAS_WIN32_H_
