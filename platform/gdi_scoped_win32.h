// Small owners and guards for GDI and window objects (chart layer, help balloon).
//
// Owners (ScopedGdiObject, ScopedIcon, ScopedChildWindow, MemoryDc,
// WindowDc, PaintDc) free what they hold when they go out of scope. Guards (ScopedSelectObject, ScopedBkMode,
// ScopedTextColor, ScopedCurrentPosition) change one piece of a device
// context's state and put the previous one back at the end of the scope, so
// that the host gets its device context back exactly as it handed it over.
// An object must outlive every guard that selects it: declare the owner
// before the guard. None of them can be copied.
//
// Windows build only.
#ifndef QUILLMARK_PLATFORM_GDI_SCOPED_WIN32_H_
#define QUILLMARK_PLATFORM_GDI_SCOPED_WIN32_H_

#include <windows.h>

namespace qm {

// Owns a pen, brush, font, bitmap or region; DeleteObject at the end.
template <class Handle>
class ScopedGdiObject {
 public:
  explicit ScopedGdiObject(Handle object = nullptr) : object_(object) {}
  ~ScopedGdiObject() {
    if (object_ != nullptr) DeleteObject(object_);
  }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

  Handle get() const { return object_; }
  // Deletes the object held, then holds `object`.
  void reset(Handle object = nullptr) {
    if (object_ != nullptr && object_ != object) DeleteObject(object_);
    object_ = object;
  }
  // Hands the object over (to the system, say); the owner holds nothing after.
  Handle release() {
    Handle object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  Handle object_;
};

using ScopedPen = ScopedGdiObject<HPEN>;
using ScopedBrush = ScopedGdiObject<HBRUSH>;
using ScopedFont = ScopedGdiObject<HFONT>;
using ScopedRegion = ScopedGdiObject<HRGN>;

// Owns an icon; DestroyIcon at the end or at reset.
class ScopedIcon {
 public:
  explicit ScopedIcon(HICON icon = nullptr) : icon_(icon) {}
  ~ScopedIcon() { reset(); }
  ScopedIcon(const ScopedIcon&) = delete;
  ScopedIcon& operator=(const ScopedIcon&) = delete;

  HICON get() const { return icon_; }
  void reset(HICON icon = nullptr) {
    if (icon_ != nullptr) DestroyIcon(icon_);
    icon_ = icon;
  }

 private:
  HICON icon_;
};

// Owns a child window; DestroyWindow at the end or at reset.
class ScopedChildWindow {
 public:
  ScopedChildWindow() = default;
  ~ScopedChildWindow() { reset(); }
  ScopedChildWindow(const ScopedChildWindow&) = delete;
  ScopedChildWindow& operator=(const ScopedChildWindow&) = delete;

  HWND get() const { return hwnd_; }
  void reset(HWND hwnd = nullptr) {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    hwnd_ = hwnd;
  }

 private:
  HWND hwnd_ = nullptr;
};

// Selects `object` into `dc` for the scope; a null object selects nothing.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(object != nullptr ? SelectObject(dc, object) : nullptr) {}
  ~ScopedSelectObject() {
    if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Sets the background mode of `dc` for the scope.
class ScopedBkMode {
 public:
  ScopedBkMode(HDC dc, int mode) : dc_(dc), previous_(SetBkMode(dc, mode)) {}
  ~ScopedBkMode() {
    if (previous_ != 0) SetBkMode(dc_, previous_);
  }
  ScopedBkMode(const ScopedBkMode&) = delete;
  ScopedBkMode& operator=(const ScopedBkMode&) = delete;

 private:
  HDC dc_;
  int previous_;
};

// Sets the text colour of `dc` for the scope.
class ScopedTextColor {
 public:
  ScopedTextColor(HDC dc, COLORREF color) : dc_(dc), previous_(SetTextColor(dc, color)) {}
  ~ScopedTextColor() {
    if (previous_ != CLR_INVALID) SetTextColor(dc_, previous_);
  }
  ScopedTextColor(const ScopedTextColor&) = delete;
  ScopedTextColor& operator=(const ScopedTextColor&) = delete;

 private:
  HDC dc_;
  COLORREF previous_;
};

// Keeps the current drawing position of `dc` across the scope.
class ScopedCurrentPosition {
 public:
  explicit ScopedCurrentPosition(HDC dc) : dc_(dc), saved_(GetCurrentPositionEx(dc, &point_) != 0) {}
  ~ScopedCurrentPosition() {
    if (saved_) MoveToEx(dc_, point_.x, point_.y, nullptr);
  }
  ScopedCurrentPosition(const ScopedCurrentPosition&) = delete;
  ScopedCurrentPosition& operator=(const ScopedCurrentPosition&) = delete;

 private:
  HDC dc_;
  POINT point_{};
  bool saved_;
};

// A memory device context compatible with `like`; DeleteDC at the end.
class MemoryDc {
 public:
  explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A device context of a window: its client area (GetDC) or the whole window
// (GetWindowDC); released at the end of the scope.
class WindowDc {
 public:
  enum class Area { kClient, kWhole };
  WindowDc(HWND hwnd, Area area)
      : hwnd_(hwnd), dc_(area == Area::kClient ? GetDC(hwnd) : GetWindowDC(hwnd)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// BeginPaint / EndPaint.
class PaintDc {
 public:
  explicit PaintDc(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}
  ~PaintDc() { EndPaint(hwnd_, &paint_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;

  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// The header of a top-down 32-bit RGB bitmap of `width` x `height` pixels,
// as CreateDIBSection and GetDIBits take it (rows from the top, one
// 0x00RRGGBB value per pixel).
inline BITMAPINFO TopDownRgbBitmapInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_GDI_SCOPED_WIN32_H_
