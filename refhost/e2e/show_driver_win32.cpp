// qmhost_show_driver: uses the window of a running "qmhost show" the way a
// person does, with real input (SendInput: the system's queue of mouse and
// key events, as the keyboard and the mouse would fill it), and reports
// what the window did. show_e2e_test.sh starts the window, runs this
// program on the same display and wine server, and then checks the
// parameters the plug-in saved when the window closed.
//
//   qmhost_show_driver BARS      BARS: the bar count of the shown series
//   qmhost_show_driver --whole DPI
//       checks that the window, as it is, shows the whole parameter bar, the
//       scale column beside it and three label rows, at DPI (the window is
//       not touched); prints "pane W H", its client size, for the caller to
//       compare with what the X server shows
//   qmhost_show_driver --hover
//       moves the mouse over the curve (the hover label shows in the scale
//       column), then out of the window (the label goes)
//   qmhost_show_driver --focus-price
//       clicks into the price coefficient's field and selects its text, for
//       the caller to type into with the X server's own key events
//   qmhost_show_driver --price-text
//       prints "price HEX", the GBK bytes of the price coefficient's field
//   qmhost_show_driver --close
//       closes the window as its close button does
//
// Each step prints "ok: ..." or "FAIL: ..."; the exit code is 1 when a step
// failed, 2 when there is no window to drive. The BARS run's last step
// closes the window. Waits poll the window's state, and give up after a
// few seconds.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

namespace {

constexpr int kPriceCoefEditId = 500001;
constexpr int kChangeCoefEditId = 500002;
constexpr int kDatePickerId = 500004;

int failures = 0;

void Report(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Polls `done` every 50 ms for at most five seconds.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

// Stores the first window of the chart frame's class in *result.
BOOL CALLBACK FindFrameWindow(HWND window, LPARAM result) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) != "QmhostChartFrame") return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

HWND FindFrame() {
  HWND found = nullptr;
  EnumWindows(&FindFrameWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string TextOf(HWND window) {
  char text[512] = {};
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The window that has the keyboard focus in `frame`'s thread.
HWND Focus(HWND frame) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &info);
  return info.hwndFocus;
}

void Send(INPUT* inputs, int count) {
  SendInput(static_cast<UINT>(count), inputs, sizeof(INPUT));
}

void ClickAt(int x, int y) {
  SetCursorPos(x, y);
  INPUT click[2] = {};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  Send(click, 2);
}

void ClickCentre(HWND window) {
  const RECT r = ScreenRect(window);
  ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Presses and releases the virtual key `key`, with Shift held when `shift`.
void Press(WORD key, bool shift = false) {
  INPUT keys[4] = {};
  int n = 0;
  const auto add = [&](WORD vk, DWORD flags) {
    keys[n].type = INPUT_KEYBOARD;
    keys[n].ki.wVk = vk;
    keys[n].ki.dwFlags = flags;
    ++n;
  };
  if (shift) add(VK_SHIFT, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  Send(keys, n);
}

// Types `text` as characters.
void Type(const std::string& text) {
  for (const char c : text) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wScan = keys[1].ki.wScan = static_cast<WORD>(static_cast<unsigned char>(c));
    keys[0].ki.dwFlags = KEYEVENTF_UNICODE;
    keys[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    Send(keys, 2);
  }
}

// Types the UTF-16 `text` as characters, one key event each, as an input
// method or an on-screen keyboard puts its characters in the keyboard
// queue.
void TypeWide(const std::u16string& text) {
  for (const char16_t c : text) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wScan = keys[1].ki.wScan = static_cast<WORD>(c);
    keys[0].ki.dwFlags = KEYEVENTF_UNICODE;
    keys[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    Send(keys, 2);
  }
}

// The bytes of `text` in hexadecimal.
std::string Hex(const std::string& text) {
  std::string hex;
  for (const char c : text) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    hex += byte;
  }
  return hex;
}

// Pastes the UTF-16 `text` into the field that has the focus, as a user
// does with text copied elsewhere: the clipboard, then Ctrl+V.
void Paste(const std::u16string& text) {
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  if (memory == nullptr) return;
  auto* chars = static_cast<char16_t*>(GlobalLock(memory));
  std::copy(text.begin(), text.end(), chars);
  chars[text.size()] = u'\0';
  GlobalUnlock(memory);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  CloseClipboard();
  INPUT keys[4] = {};
  const WORD order[4][2] = {{VK_CONTROL, 0}, {'V', 0}, {'V', KEYEVENTF_KEYUP},
                            {VK_CONTROL, KEYEVENTF_KEYUP}};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = order[i][0];
    keys[i].ki.dwFlags = order[i][1];
  }
  Send(keys, 4);
}

BOOL CALLBACK FindShownTipWindow(HWND window, LPARAM result) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) != "tooltips_class32" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

// A shown tooltip window (the refused field's tip), or null.
HWND ShownTip() {
  HWND found = nullptr;
  EnumWindows(&FindShownTipWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// True when all of `edit`'s text is selected.
bool AllSelected(HWND edit) {
  const LRESULT selection = SendMessageA(edit, EM_GETSEL, 0, 0);
  return LOWORD(selection) == 0 && HIWORD(selection) == TextOf(edit).size();
}

// The number of different colours the screen shows in `r` (every other pixel).
std::size_t ScreenColours(const RECT& r) {
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  std::set<COLORREF> colours;
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 2) colours.insert(GetPixel(memory, x, y));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return colours.size();
}

// The screen's pixels of colour `colour` in `r` (screen coordinates).
int ScreenPixelsOf(const RECT& r, COLORREF colour) {
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  int count = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) count += GetPixel(memory, x, y) == colour ? 1 : 0;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return count;
}

int Scaled(int pixels, int dpi) { return pixels * dpi / 96; }

// --whole DPI: the bar's button and the scale column lie in the pane, and
// there are rows for the bar, three labels and the dates.
int CheckWhole(HWND pane, HWND change, int dpi) {
  RECT client{}, field = ScreenRect(change);
  GetClientRect(pane, &client);
  MapWindowPoints(nullptr, pane, reinterpret_cast<POINT*>(&field), 2);
  // The button follows the field after 10 pixels, 60 wide; the scale
  // column takes at least 64 at the right (all at 96 dpi).
  const int needed = field.right + Scaled(10 + 60, dpi) + Scaled(64, dpi);
  const int rows = Scaled(17, dpi) + 4 * Scaled(15, dpi) + Scaled(18, dpi);
  Report(client.right >= needed, "the pane (" + std::to_string(client.right) +
                                     " wide) holds the button and the scale (" +
                                     std::to_string(needed) + ")");
  Report(client.bottom >= rows, "the pane (" + std::to_string(client.bottom) +
                                    " high) holds the bar, three label rows and the dates (" +
                                    std::to_string(rows) + ")");
  std::printf("pane %ld %ld\n", static_cast<long>(client.right), static_cast<long>(client.bottom));
  return failures == 0 ? 0 : 1;
}

// --hover: the label in the scale column follows the mouse over the curve
// and goes when the mouse leaves the window.
int CheckHoverLeaves(HWND frame, HWND pane) {
  constexpr COLORREF kLabelFill = RGB(0, 84, 168);  // both schemes' colour 56
  RECT r = ScreenRect(pane);
  // The scale column's right part, between the bar and the date strip (the
  // current date's box has the label's colour too).
  const RECT scale{r.right - 30, r.top + 30, r.right - 4, r.bottom - 30};
  SetForegroundWindow(frame);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Report(WaitFor([&] { return ScreenPixelsOf(scale, kLabelFill) > 50; }),
         "the mouse over the curve shows the hover label");
  RECT outer = ScreenRect(frame);
  SetCursorPos(outer.right + 40 < GetSystemMetrics(SM_CXSCREEN) ? outer.right + 40 : 0,
               outer.bottom + 40 < GetSystemMetrics(SM_CYSCREEN) ? outer.bottom + 40 : 0);
  Report(WaitFor([&] { return ScreenPixelsOf(scale, kLabelFill) == 0; }),
         "the label goes when the mouse leaves the window (" +
             std::to_string(ScreenPixelsOf(scale, kLabelFill)) + " pixels of it left)");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (argc != (mode == "--whole" ? 3 : 2)) {
    std::fprintf(stderr,
                 "usage: qmhost_show_driver BARS | --whole DPI | --hover | --focus-price | --price-text |"
                 " --close\n");
    return 2;
  }
  const int bars = std::atoi(argv[1]);
  HWND frame = nullptr;
  // qmhost show starts wine and the plug-in first: allow it half a minute.
  for (int i = 0; i < 6 && frame == nullptr; ++i) {
    WaitFor([&] { return (frame = FindFrame()) != nullptr; });
  }
  if (frame == nullptr) {
    std::printf("FAIL: no qmhost show window\n");
    return 2;
  }
  if (mode == "--close") {
    PostMessageA(frame, WM_CLOSE, 0, 0);
    return 0;
  }
  const HWND pane = FindWindowExA(frame, nullptr, "QmhostChartPane", nullptr);
  HWND picker = nullptr, price = nullptr, change = nullptr;
  // The plug-in makes the bar's fields once the pane runs; on a loaded
  // machine that too may take a while.
  bool fields = false;
  for (int i = 0; i < 6 && !fields; ++i) {
    fields = WaitFor([&] {
      picker = GetDlgItem(pane, kDatePickerId);
      price = GetDlgItem(pane, kPriceCoefEditId);
      change = GetDlgItem(pane, kChangeCoefEditId);
      return picker != nullptr && price != nullptr && change != nullptr;
    });
  }
  if (picker == nullptr || price == nullptr || change == nullptr) {
    std::printf("FAIL: the parameter bar has no fields\n");
    return 2;
  }
  if (mode == "--whole") return CheckWhole(pane, change, std::atoi(argv[2]));
  if (mode == "--focus-price") {
    SetForegroundWindow(frame);
    ClickCentre(price);
    Report(WaitFor([&] { return Focus(frame) == price; }), "the price coefficient's field has the focus");
    SendMessageA(price, EM_SETSEL, 0, -1);
    return failures == 0 ? 0 : 1;
  }
  if (mode == "--price-text") {
    std::printf("price %s\n", Hex(TextOf(price)).c_str());
    return 0;
  }
  if (mode == "--hover") return CheckHoverLeaves(frame, pane);

  // The caption counts bars from 1.
  const std::string last = "(bar " + std::to_string(bars) + " of " + std::to_string(bars) + ";";
  Report(TextOf(frame).find(last) != std::string::npos, "the caption names the last bar " + last);

  // The window cannot be made so small that the bar's button leaves it.
  SetWindowPos(frame, nullptr, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  WaitFor([&] {
    GetClientRect(pane, &client);
    return client.right > 120;
  });
  RECT field = ScreenRect(change);
  MapWindowPoints(nullptr, pane, reinterpret_cast<POINT*>(&field), 2);
  // At 96 dpi the button follows the field after 10 pixels, 60 wide, and
  // the scale column takes the last 64.
  Report(client.right >= field.right + 70 + 64 && client.bottom >= 95,
         "the smallest window keeps the button and the scale (" + std::to_string(client.right) +
             " x " + std::to_string(client.bottom) + ")");
  SetWindowPos(frame, nullptr, 0, 0, 900, 420, SWP_NOMOVE | SWP_NOZORDER);
  Sleep(200);

  // Text that is no number: refused, the field keeps the focus, all selected.
  ClickCentre(price);
  WaitFor([&] { return Focus(frame) == price; });
  Press(VK_END);
  Press(VK_HOME, true);
  Type("abc");
  WaitFor([&] { return TextOf(price) == "abc"; });
  Press(VK_RETURN);
  WaitFor([&] { return AllSelected(price); });
  Report(Focus(frame) == price && AllSelected(price) && TextOf(price) == "abc",
         "Enter with \"abc\" leaves the focus on the field, its text selected");

  // Text that atof would read in part: refused too, with a tip at the field.
  Type("0.6abc");
  WaitFor([&] { return TextOf(price) == "0.6abc"; });
  Press(VK_RETURN);
  Report(WaitFor([&] { return ShownTip() != nullptr; }) && Focus(frame) == price &&
             AllSelected(price),
         "Enter with \"0.6abc\" is refused with a tip at the field");

  // Numbers over the selection, the price in full-width digits as a Chinese
  // input method writes them (０．２５, read as 0.25), pasted; Tab,
  // Shift+Tab and Enter.
  const std::string wide = "\xA3\xB0\xA3\xAE\xA3\xB2\xA3\xB5";  // GBK
  Paste(u"\uFF10\uFF0E\uFF12\uFF15");
  // The field's text is shown as it is once the wait is over.
  const bool pasted = WaitFor([&] { return TextOf(price) == wide; });
  Report(pasted, "full-width digits pasted reach the field (" + Hex(TextOf(price)) + ")");
  Report(WaitFor([&] { return ShownTip() == nullptr; }), "typing on takes the tip away");
  Press(VK_TAB);
  Report(WaitFor([&] { return Focus(frame) == change && AllSelected(change); }),
         "Tab moves to the change coefficient, its text selected");
  // The change coefficient typed in full-width digits (０．７５), as a Chinese
  // input method types them: they reach the field whole.
  const std::string typed = "\xA3\xB0\xA3\xAE\xA3\xB7\xA3\xB5";  // GBK
  TypeWide(u"\uFF10\uFF0E\uFF17\uFF15");
  const bool reached = WaitFor([&] { return TextOf(change) == typed; });
  Report(reached, "full-width digits typed reach the field (" + Hex(TextOf(change)) + ")");
  Press(VK_TAB, true);
  Report(WaitFor([&] { return Focus(frame) == price; }), "Shift+Tab moves back");
  Press(VK_TAB, true);
  Report(WaitFor([&] { return Focus(frame) == picker; }), "Shift+Tab again reaches the date");
  // A date picked with the keys on the picker's fields: a field, then up.
  Press(VK_RIGHT);
  Press(VK_UP);
  Sleep(200);
  Press(VK_RETURN);  // applies all three, as 重新计算 does
  Sleep(200);
  // A text typed and not applied goes again with Esc.
  Press(VK_TAB);
  WaitFor([&] { return Focus(frame) == price && AllSelected(price); });
  Type("0.9");
  WaitFor([&] { return TextOf(price) == "0.9"; });
  Press(VK_ESCAPE);
  Report(WaitFor([&] { return TextOf(price) == wide; }),
         "Esc puts back the coefficient in effect (" + TextOf(price) + ")");
  Report(WaitFor([&] { return Focus(frame) == pane; }), "Esc gives the focus to the chart");
  Press(VK_LEFT);
  const std::string before = "(bar " + std::to_string(bars - 1) + " of ";
  Report(WaitFor([&] { return TextOf(frame).find(before) != std::string::npos; }),
         "then Left moves the current bar");

  // The date picker's calendar drops down, shows a calendar and closes.
  const RECT box = ScreenRect(picker);
  const auto calendar = [&] {
    return reinterpret_cast<HWND>(SendMessageA(picker, DTM_GETMONTHCAL, 0, 0));
  };
  const auto open = [&] {
    ClickAt(box.right - 5, (box.top + box.bottom) / 2);
    return WaitFor([&] { return calendar() != nullptr && IsWindowVisible(calendar()); });
  };
  Report(open(), "a click on the picker's button drops its calendar down");
  Sleep(300);
  const std::size_t colours = calendar() != nullptr ? ScreenColours(ScreenRect(calendar())) : 0;
  Report(colours > 8, "the calendar is painted (" + std::to_string(colours) + " colours)");
  Press(VK_ESCAPE);
  Report(WaitFor([&] { return !IsWindowVisible(calendar()); }), "Esc closes the calendar");
  Report(open(), "it drops down again");
  const RECT chart = ScreenRect(pane);
  ClickAt((chart.left + chart.right) / 2, (chart.top + chart.bottom) / 2);
  Report(WaitFor([&] { return !IsWindowVisible(calendar()); }),
         "a click on the chart closes the calendar");

  PostMessageA(frame, WM_CLOSE, 0, 0);
  return failures == 0 ? 0 : 1;
}
