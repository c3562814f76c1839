// "qmhost render": a picture of the average-price pane, exactly as the
// screen shows it.
//
// The pane opens borderless at the screen's top left, the plug-in paints
// it, and what the user would do before looking happens as the system
// would deliver it: parameters typed into the bar's fields and the
// recalculate button pressed, a click on the help icon, the mouse over a
// row of the pane. Then the screen area of the pane is read back, so the
// picture holds everything on top of the pane too: the bar's fields, which
// are the plug-in's child windows, and the help balloon, a pop-up window of
// its own.
#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "refhost/cli/chart_commands.h"
#include "refhost/cli/chart_options.h"
#include "plugin/avg_price_params.h"
#include "platform/float_bits.h"
#include "refhost/cli/chart_session.h"
#include "refhost/data/text_file.h"
#include "refhost/cli/command_support.h"
#include "refhost/session/root_reports.h"
#include "platform/gbk.h"
#include "refhost/console/console.h"
#include "refhost/pane/pane_host_win32.h"
#include "refhost/pane/png_writer.h"

namespace qm::refhost {
namespace {

constexpr const char kRenderHelp[] =
    "usage: qmhost render --root DIR --sector CODE --out FILE.png [--width W] [--height H]\n"
    "                     [--dpi D] [--light] [--bars FIRST:LAST] [--current BAR] [--hover Y]\n"
    "                     [--click-help] [--date D] [--price-coef A] [--change-coef K]\n"
    "                     [--open-calendar] [--type-price-coef TEXT]\n"
    "                     [--dll PATH] [--no-flow-outputs] [--from D] [--to D]\n"
    "\n"
    "Opens the chart pane of the indicator 平均股价 for the sector CODE of the data\n"
    "root DIR, lets the plug-in paint it and saves a PNG of what the screen shows\n"
    "in the pane's area: the curve, the value scale, the parameter bar with its\n"
    "fields, the dates and, with --click-help, the help balloon. The plug-in is\n"
    "loaded as the host loads it and reached through its export and interfaces\n"
    "only. The window opens on the desktop, so the pane must fit on the screen.\n"
    "\n"
    "  --width W, --height H  the pane's size in pixels (default: the size the show\n"
    "                         window opens with at the resolution: 960 x 400 at\n"
    "                         96 dpi, wide enough for the whole parameter bar)\n"
    "  --dpi D                the resolution the host reports (default 96); the\n"
    "                         layer's sizes and the fonts scale with it\n"
    "  --light                the light colour scheme (default: dark)\n"
    "  --bars FIRST:LAST      the visible bars, numbered from 1 as the window's\n"
    "                         caption counts them (default: the last that fit,\n"
    "                         6 pixels each)\n"
    "  --current BAR          the current bar: its number from 1, or its date\n"
    "                         (default: the last visible one)\n"
    "  --hover Y              the mouse over row Y of the pane (the hover label)\n"
    "  --click-help           click the help icon, which opens the balloon\n"
    "  --open-calendar        click the date picker's button, which drops its\n"
    "                         calendar down\n"
    "  --type-price-coef TEXT type TEXT into the price coefficient's field with the\n"
    "                         keys (each character as the keyboard queue carries an\n"
    "                         input method's, full-width digits too) and press\n"
    "                         Enter: a TEXT that is no number gets the field's tip\n"
    "  --date D, --price-coef A, --change-coef K\n"
    "                         type these into the bar's fields and press 重新计算\n"
    "                         first, as a user would; the plug-in stores them and\n"
    "                         saves them to ANALYSE/Data/HisBoard/PJGJParams.dat when\n"
    "                         it ends. Without them the layer uses the saved\n"
    "                         parameters, and with none saved its curve stays empty\n"
    "                         and a note in the curve area says what to type.\n"
    "  --dll PATH             the plug-in library (default: Quillmark.dll beside qmhost)\n"
    "  --from D, --to D       narrow the sectors' calendar\n"
    "\n"
    "Exit codes: 0 written; 1 the plug-in, the window or the screen failed, the\n"
    "file cannot be written, or the parameters typed were not saved (the picture\n"
    "is written then); 2 a bad command line, a malformed data root or an unknown\n"
    "sector.\n";

// Time for the windows to finish painting and for the screen to show it.
constexpr int kSettleMilliseconds = 300;
// The recalculate button starts this many pixels right of the change
// coefficient's field, on the same row.
constexpr int kButtonGap = 10;
// The control ids of the bar's fields.
constexpr int kPriceCoefEditId = 500001, kChangeCoefEditId = 500002, kDatePickerId = 500004;

// The rectangle of the pane's child window `id` in the pane's client
// coordinates; false when there is no such window.
bool ChildRect(HWND pane, int id, RECT& rect) {
  const HWND child = GetDlgItem(pane, id);
  if (child == nullptr || !GetWindowRect(child, &rect)) return false;
  MapWindowPoints(nullptr, pane, reinterpret_cast<POINT*>(&rect), 2);
  return true;
}

// Types the given parameters into the bar's fields and clicks the
// recalculate button beside them; false with `error` when the bar has no
// fields.
bool TypeAndRecalculate(ChartWindow& window, const ChartOptions& options, std::string& error) {
  const HWND pane = window.pane();
  RECT change{};
  const HWND picker = GetDlgItem(pane, kDatePickerId);
  const HWND price = GetDlgItem(pane, kPriceCoefEditId);
  if (picker == nullptr || price == nullptr || !ChildRect(pane, kChangeCoefEditId, change)) {
    error = "the parameter bar shows no fields to type into";
    return false;
  }
  if (options.typeDate) {
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(options.date / 10000);
    date.wMonth = static_cast<WORD>(options.date / 100 % 100);
    date.wDay = static_cast<WORD>(options.date % 100);
    SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
  }
  if (options.typePriceCoef) SetWindowTextA(price, options.priceCoefText.c_str());
  if (options.typeChangeCoef)
    SetWindowTextA(GetDlgItem(pane, kChangeCoefEditId), options.changeCoefText.c_str());
  RECT client{};
  GetClientRect(pane, &client);
  const POINT button{change.right + kButtonGap + 2, change.top + (change.bottom - change.top) / 2};
  if (!PtInRect(&client, button)) {
    error = "the pane is too narrow to show the recalculate button (give a larger --width)";
    return false;
  }
  PumpMessages(kSettleMilliseconds / 3);
  window.Click(button.x, button.y);
  return true;
}

// Drops the date picker's calendar down as a click on the picker's button
// does, and keeps it above the pane; false with `error` when it does not
// drop down.
bool OpenCalendar(ChartWindow& window, std::string& error) {
  const HWND picker = GetDlgItem(window.pane(), kDatePickerId);
  if (picker == nullptr) {
    error = "the parameter bar shows no date picker";
    return false;
  }
  RECT client{};
  GetClientRect(picker, &client);
  // The button fills the picker's right end.
  const LPARAM at = MAKELPARAM(client.right - 4, client.bottom / 2);
  SendMessageW(picker, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(picker, WM_LBUTTONUP, 0, at);
  PumpMessages(kSettleMilliseconds / 3);
  const auto calendar = reinterpret_cast<HWND>(SendMessageW(picker, DTM_GETMONTHCAL, 0, 0));
  if (calendar == nullptr || !IsWindowVisible(calendar)) {
    error = "the date picker's calendar did not drop down";
    return false;
  }
  SetWindowPos(GetAncestor(calendar, GA_ROOT), HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

// Types the GBK `text` into the price coefficient's field, its old text
// selected, with one key event per UTF-16 character (as the keyboard queue
// carries what an input method or an on-screen keyboard types), then
// presses Enter; false with `error` when the bar has no such field.
bool TypeIntoPriceField(ChartWindow& window, const std::string& text, std::string& error) {
  const HWND price = GetDlgItem(window.pane(), kPriceCoefEditId);
  if (price == nullptr) {
    error = "the parameter bar shows no price coefficient field";
    return false;
  }
  SetForegroundWindow(window.frame());
  SetFocus(price);
  SendMessageW(price, EM_SETSEL, 0, -1);
  const std::string utf8 = gbk::ToUtf8(text);
  std::wstring wide(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  std::vector<INPUT> keys;
  for (const wchar_t c : wide) {
    for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT key{};
      key.type = INPUT_KEYBOARD;
      key.ki.wScan = static_cast<WORD>(c);
      key.ki.dwFlags = KEYEVENTF_UNICODE | up;
      keys.push_back(key);
    }
  }
  for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
    INPUT key{};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_RETURN;
    key.ki.dwFlags = up;
    keys.push_back(key);
  }
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
  PumpMessages(kSettleMilliseconds);
  return true;
}

// Stores `window` in *result and stops when it is the shown help balloon.
BOOL CALLBACK FindBalloon(HWND window, LPARAM result) {
  char name[16] = {};
  GetWindowTextA(window, name, sizeof name);
  if (std::strcmp(name, "HelpView") != 0 || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

// The help balloon (window name "HelpView") that this thread shows, or null;
// other programs' balloons do not count.
HWND ShownBalloon() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindBalloon, reinterpret_cast<LPARAM>(&found));
  return found;
}

// "bars a to b (yyyymmdd to yyyymmdd), current bar c (yyyymmdd)", the
// numbers from 1 as the window's caption and --bars and --current count.
std::string BarsText(const ChartWindow::Setup& setup, const BarView& view) {
  auto date = [&](int bar) { return std::to_string(setup.dates[static_cast<std::size_t>(bar)]); };
  return "bars " + std::to_string(view.first + 1) + " to " + std::to_string(view.last + 1) + " (" +
         date(view.first) + " to " + date(view.last) + "), current " +
         BarText(setup.dates, view.current);
}

// Opens the pane of `setup` in a captured window, types and applies the
// parameters of `options` where it asks, clicks the help icon and hovers
// where it asks, and captures the pane into `image`. False with `error`; a
// help balloon that does not open is a note on `console`.
bool CapturePane(const ChartWindow::Setup& setup, const ChartOptions& options, Console& console,
                 RgbImage& image, std::string& error) {
  ChartWindow window(setup);
  if (!window.Open(options.width, options.height, ChartWindow::Frame::kCaptured, error))
    return false;
  PumpMessages(kSettleMilliseconds);
  if (options.Recalculates()) {
    if (!TypeAndRecalculate(window, options, error)) return false;
    PumpMessages(kSettleMilliseconds);
  }
  if (options.clickHelp) {
    // The help icon sits at the bar's left end, 14 pixels square from the
    // second row of the pane's plot.
    const LayerRect& plot = window.layout().plot;
    window.Click(plot.left + 7, plot.top + 9);
    PumpMessages(kSettleMilliseconds);
    const HWND balloon = ShownBalloon();
    if (balloon == nullptr) {
      console.Note("render: no help balloon opened");
    } else {
      // Above everything, as the pane is.
      SetWindowPos(balloon, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      PumpMessages(kSettleMilliseconds / 3);
    }
  }
  if (options.openCalendar && !OpenCalendar(window, error)) return false;
  if (options.typePriceKeys && !TypeIntoPriceField(window, options.priceKeysText, error))
    return false;
  if (options.hover >= 0) {
    const LayerRect& bars = window.layout().bars;
    window.MouseMove((bars.left + bars.right) / 2, options.hover);
  }
  PumpMessages(kSettleMilliseconds);
  if (!window.Capture(image)) {
    error = "cannot read the screen";
    return false;
  }
  return true;
}

// Whether the parameter file of the root holds what `options` typed and
// applied, now that the plug-in has ended and saved its parameters (it
// says nothing when it cannot: a read-only or full data root). False after
// saying which were not saved; true when nothing was typed.
bool SavedParamsHold(const DataRoot& data, const ChartOptions& options, Console& console) {
  if (!options.Recalculates()) return true;
  const std::string path = data.PathOf(kParamsRelative);
  std::string bytes;
  bool held = ReadWholeFile(path, bytes) && bytes.size() == kAvgPriceParamsFileSize;
  if (held) {
    AvgPriceParamsBytes raw{};
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    const AvgPriceParams saved = DecodeAvgPriceParams(raw);
    held = (!options.typeDate || saved.initialDate == options.date) &&
           (!options.typePriceCoef || FloatBits(saved.priceMedianCoef) == FloatBits(options.priceCoef)) &&
           (!options.typeChangeCoef || FloatBits(saved.changeMedianCoef) == FloatBits(options.changeCoef));
  }
  if (!held)
    console.Error("render: the parameters typed and applied were not saved: " +
                  console.ShowPath(path) +
                  " does not hold them after the plug-in ended (its folder may be read-only or "
                  "its disk full); the picture was written");
  return held;
}

}  // namespace

int RunRender(const std::vector<std::string>& args, std::size_t begin, Console& console,
              const HostEnvironment& env) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, begin, ChartOptionSpecs(true), parsed, error))
    return UsageError(console, "render", error);
  if (parsed.help) {
    console.Print(kRenderHelp);
    return kExitOk;
  }
  ChartOptions options;
  if (!ReadChartOptions(parsed, true, options, error)) return UsageError(console, "render", error);
  // The system's own controls at --dpi too: under wine a child process
  // that starts at that resolution does the rest.
  int rerun = kExitOk;
  std::string dpiNote;
  if (RerunAtSystemDpi(options.dpi, rerun, dpiNote)) return rerun;
  if (!dpiNote.empty()) console.Note("render: " + dpiNote);
  RefUiService ui(options.dpi);
  if (!ResolvePaneSize(options, &ui, error)) return UsageError(console, "render", error);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (options.width > screenWidth || options.height > screenHeight) {
    console.Error("render: the screen is " + std::to_string(screenWidth) + " x " +
                  std::to_string(screenHeight) + " pixels, too small for a pane of " +
                  std::to_string(options.width) + " x " + std::to_string(options.height));
    return kExitFailure;
  }

  ChartSession session;
  if (const int code = session.Open(parsed, options, env, console); code != kExitOk) return code;
  ChartWindow::Setup setup;
  if (!ChartSetupFor(session, options, &ui, setup, error)) return UsageError(console, "render", error);
  const std::string described = BarsText(setup, setup.view);
  if (options.typeDate) {
    const std::string note = InitialDateNote(session.history(), session.sector(),
                                             setup.dates, options.date);
    if (!note.empty()) console.Note("render: " + note);
  }

  // The mouse waits in the far corner: a move the system reported over the
  // pane would show a hover label nobody asked for.
  SetCursorPos(screenWidth - 1, screenHeight - 1);
  RgbImage image;
  if (!CapturePane(setup, options, console, image, error)) {
    console.Error("render: " + error);
    return kExitFailure;
  }
  session.Close();  // saves the parameters typed above
  std::string reason;
  if (!WritePngFile(options.out, image, &reason)) {
    console.Error(CannotBeWritten(console, options.out, reason));
    return kExitFailure;
  }
  console.Note("wrote " + console.ShowPath(options.out) + ": " + std::to_string(image.width) +
               " x " + std::to_string(image.height) + " pixels, " + setup.title + ", " + described);
  return SavedParamsHold(session.data(), options, console) ? kExitOk : kExitFailure;
}

}  // namespace qm::refhost
