// The system's resolution for render and show: the controls the system
// draws itself (the date picker with its button and calendar, the tooltip
// of a refused field) should look as they do on a Windows desktop scaled to
// --dpi, beside a pane that the plug-in lays out at --dpi.
//
// No program can change the system's resolution for itself once it runs.
// Windows fixes it for the session; wine reads it once per process, as the
// process starts, from the user's value LogPixels under
// HKCU\Control Panel\Desktop (and makes the stock GUI font, which the
// calendar uses, from it then). Under wine the command therefore runs again
// in a child process started while that value says --dpi, and the value is
// put back as soon as the child has started: only programs of the prefix
// that start in that moment see it. On Windows the desktop's resolution
// stays, and the command says so.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "refhost/cli/chart_commands.h"

namespace qm::refhost {
namespace {

constexpr char kDesktopKey[] = "Control Panel\\Desktop";
constexpr char kLogPixels[] = "LogPixels";
// Set in the child's environment: the event it signals once it runs.
constexpr char kStartedEvent[] = "QMHOST_SYSTEM_DPI_STARTED";
constexpr DWORD kStartMilliseconds = 60000;

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Ctrl+C waits while the user's value is not the user's own.
BOOL WINAPI HoldCtrlC(DWORD) { return TRUE; }

// The user's LogPixels as it is now, to put back: `had` false when there is none.
struct SavedValue {
  bool had = false;
  DWORD type = 0;
  DWORD value = 0;
};

// The started child's handle, or null when it could not be started.
HANDLE StartChild(HANDLE started) {
  SetHandleInformation(started, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetEnvironmentVariableA(kStartedEvent,
                          std::to_string(reinterpret_cast<std::uintptr_t>(started)).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (const HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
      SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring line = GetCommandLineW();
  PROCESS_INFORMATION child{};
  const bool made = length > 0 && length < MAX_PATH &&
                    CreateProcessW(module, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                   nullptr, nullptr, &startup, &child) != 0;
  SetEnvironmentVariableA(kStartedEvent, nullptr);
  if (!made) return nullptr;
  // The child ends with this process: a job that kills what it holds when
  // its last handle, ours, closes.
  if (const HANDLE job = CreateJobObjectA(nullptr, nullptr); job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, child.hProcess))
      CloseHandle(job);  // without one the child only outlives a killed parent
  }
  ResumeThread(child.hThread);
  CloseHandle(child.hThread);
  return child.hProcess;
}

}  // namespace

int SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi;
}

bool RerunAtSystemDpi(int dpi, int& code, std::string& note) {
  note.clear();
  // The child: say that it runs, and go on at the resolution it started with.
  char text[32] = {};
  if (GetEnvironmentVariableA(kStartedEvent, text, sizeof text) > 0) {
    SetEnvironmentVariableA(kStartedEvent, nullptr);
    const HANDLE started =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 10)));
    SetEvent(started);
    CloseHandle(started);
    if (SystemDpi() != dpi)
      note = "the system's own controls (the date picker, its calendar, the tip) are drawn at " +
             std::to_string(SystemDpi()) + " dpi, not at --dpi " + std::to_string(dpi);
    return false;
  }
  const int system = SystemDpi();
  if (system == dpi) return false;
  const std::string stays = "the system's own controls (the date picker, its calendar, the tip) "
                            "are drawn at " + std::to_string(system) + " dpi, ";
  if (!UnderWine()) {
    note = stays + "the desktop's resolution, not at --dpi " + std::to_string(dpi);
    return false;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    note = stays + "since the user's resolution setting cannot be changed";
    return false;
  }
  SavedValue saved;
  DWORD size = sizeof saved.value;
  saved.had = RegQueryValueExA(key, kLogPixels, nullptr, &saved.type,
                               reinterpret_cast<BYTE*>(&saved.value), &size) == ERROR_SUCCESS &&
              size == sizeof saved.value;
  const HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(&HoldCtrlC, TRUE);
  const DWORD wanted = static_cast<DWORD>(dpi);
  HANDLE child = nullptr;
  if (started != nullptr &&
      RegSetValueExA(key, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted),
                     sizeof wanted) == ERROR_SUCCESS) {
    child = StartChild(started);
    if (child != nullptr) {
      const HANDLE either[] = {started, child};
      WaitForMultipleObjects(2, either, FALSE, kStartMilliseconds);
    }
  }
  // The user's own value again, for every program that starts from now on.
  if (saved.had) {
    RegSetValueExA(key, kLogPixels, 0, saved.type, reinterpret_cast<const BYTE*>(&saved.value),
                   sizeof saved.value);
  } else {
    RegDeleteValueA(key, kLogPixels);
  }
  RegCloseKey(key);
  SetConsoleCtrlHandler(&HoldCtrlC, FALSE);
  if (started != nullptr) CloseHandle(started);
  if (child == nullptr) {
    note = stays + "since no process could be started at --dpi " + std::to_string(dpi);
    return false;
  }
  WaitForSingleObject(child, INFINITE);
  DWORD exit = 1;
  GetExitCodeProcess(child, &exit);
  CloseHandle(child);
  code = static_cast<int>(exit);
  return true;
}

}  // namespace qm::refhost
