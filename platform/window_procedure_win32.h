// The window procedure of a window that belongs to a C++ object: the help
// balloon and the reference host's chart frame and pane.
//
// The object is handed to CreateWindowEx as its creation parameter.
// WindowProcedureOf stores it with the window at WM_NCCREATE, the first
// message that carries it, and from then on hands every message to the
// object's member handler, WM_NCCREATE and WM_NCDESTROY included, so that
// the object learns its handle before CreateWindowEx returns (WM_CREATE and
// WM_SIZE come first) and forgets it when the window goes. After
// WM_NCDESTROY the window no longer knows the object. Messages before
// WM_NCCREATE take the default handling, and so does a message whose
// handler throws (memory running out while painting): no exception leaves
// a window procedure, since the message loop that called it belongs to the
// host.
//
//   LRESULT Balloon::HandleMessage(HWND hwnd, UINT message, WPARAM w, LPARAM l);
//   wc.lpfnWndProc = &WindowProcedureOf<Balloon, &Balloon::HandleMessage>;
//   CreateWindowExA(..., this);
//
// Windows build only; the window's user-data slot (GWLP_USERDATA) is the
// procedure's.
#ifndef QUILLMARK_PLATFORM_WINDOW_PROCEDURE_WIN32_H_
#define QUILLMARK_PLATFORM_WINDOW_PROCEDURE_WIN32_H_

#include <windows.h>

namespace qm {

template <class Owner, LRESULT (Owner::*Handler)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK WindowProcedureOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (owner == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  LRESULT result;
  try {
    result = (owner->*Handler)(hwnd, message, wParam, lParam);
  } catch (...) {
    result = DefWindowProcA(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  return result;
}

}  // namespace qm

#endif  // QUILLMARK_PLATFORM_WINDOW_PROCEDURE_WIN32_H_
