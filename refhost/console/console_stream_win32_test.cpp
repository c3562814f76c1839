// qmhost's text in a Windows console whose code page is 936, as on a
// Chinese system: a ConsoleStreamBuf shows UTF-8 as the characters it
// encodes, and qmhost.exe (from this program's folder) writes its console
// that way without changing the code page, while its redirected output
// stays UTF-8 bytes. The program makes a console of its own and reads
// back what the console's screen buffers hold.
#include "refhost/console/console_stream_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qm::refhost {
namespace {

// u8 literals are UTF-8 whatever the narrow literals' encoding.
std::string Utf8(const char* text) { return text; }

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring exe(path, n);
  return exe.substr(0, exe.find_last_of(L"\\/") + 1);
}

class ConsoleAt936 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    ASSERT_TRUE(SetConsoleOutputCP(936));
  }

  void SetUp() override {
    ASSERT_EQ(GetConsoleOutputCP(), 936u);
    // A screen buffer of its own for each test, inheritable by qmhost.exe.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(SetConsoleScreenBufferSize(screen_, COORD{160, 200})) << GetLastError();
  }
  void TearDown() override {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
  }

  // The screen buffer's rows, without the blanks that end them, each
  // followed by a line break; rows after the last written one are left out.
  std::wstring Screen() const {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    EXPECT_TRUE(GetConsoleScreenBufferInfo(screen_, &info));
    std::wstring text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
      std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD read = 0;
      ReadConsoleOutputCharacterW(screen_, &line[0], info.dwSize.X, COORD{0, row}, &read);
      line.resize(read);
      line.erase(line.find_last_not_of(L' ') + 1);
      text += line + L'\n';
    }
    return text;
  }

  // Runs qmhost.exe with `arguments`, its standard output going to
  // `output` (the screen buffer when null) and its error stream to the
  // screen buffer; its exit code.
  DWORD RunQmhost(const std::wstring& arguments, HANDLE output = nullptr) {
    const std::wstring exe = ProgramFolder() + L"qmhost.exe";
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = output != nullptr ? output : screen_;
    start.hStdError = screen_;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &process)) {
      ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
      return 0xFFFFFFFF;
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
};

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

TEST_F(ConsoleAt936, AStreamBufferShowsTheCharactersOfItsUtf8) {
  {
    ConsoleStreamBuf buffer(screen_);
    std::ostream out(&buffer);
    // 有色金属 and ß (which code page 936 lacks), written in pieces that
    // cut two characters in the middle.
    const std::string text = Utf8(u8"880301 有色金属 ß\n");
    out << text.substr(0, 9) << std::flush;
    out << text.substr(9, 5) << std::flush;
    out << text.substr(14);
    out << Utf8("bad \xE6\x9C end\n") << std::flush;
    out << Utf8("\xE9\x87");  // cut at the very end: shown once the buffer goes
  }
  EXPECT_EQ(Screen(), L"880301 \u6709\u8272\u91D1\u5C5E \u00DF\nbad \uFFFD end\n\uFFFD\n");
  EXPECT_EQ(GetConsoleOutputCP(), 936u);
}

// qmhost info of the fixture root: its sectors on standard output, and the
// report of a missing column, with indicator names, on the error stream.
std::wstring InfoArguments() {
  const std::string root = QM_TEST_ROOT;
  return L"info --root \"" + std::wstring(root.begin(), root.end()) + L"\"";
}

TEST_F(ConsoleAt936, QmhostShowsItsTextInTheConsolesCodePage) {
  EXPECT_EQ(RunQmhost(InfoArguments()), 0u);
  const std::wstring screen = Screen();
  EXPECT_TRUE(Contains(screen, L"880301 \u6709\u8272\u91D1\u5C5E\n")) << "有色金属 on standard output";
  // "流通盘中位数 and 算术平均流通盘" on the error stream.
  EXPECT_TRUE(Contains(screen, L"\u6D41\u901A\u76D8\u4E2D\u4F4D\u6570 and "
                               L"\u7B97\u672F\u5E73\u5747\u6D41\u901A\u76D8"));
  EXPECT_EQ(GetConsoleOutputCP(), 936u) << "qmhost left the console's code page changed";
}

TEST_F(ConsoleAt936, QmhostWritesUtf8BytesWhenRedirected) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 1 << 20));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  const DWORD code = RunQmhost(InfoArguments(), write);
  CloseHandle(write);
  std::string bytes;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(read, chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
  CloseHandle(read);
  EXPECT_EQ(code, 0u);
  EXPECT_NE(bytes.find(Utf8(u8"880301 有色金属\n")), std::string::npos) << bytes;
  // The report on the error stream still reached the console.
  EXPECT_TRUE(Contains(Screen(), L"\u7B97\u672F\u5E73\u5747\u6D41\u901A\u76D8"));
}

}  // namespace
}  // namespace qm::refhost
