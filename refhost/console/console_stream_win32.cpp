/*
 * Shows UTF-8 in a console by decoding it to UTF-16, and swaps such buffers under std::cout and
 * std::cerr for as long as a ConsoleStreams lives. Bytes gather in a fixed array until it fills or
 * the stream is flushed; both paths meet in WriteBuffered. The decoder keeps a cut character
 * between calls, so bytes must reach it in order and once.
 */
#include "refhost/console/console_stream_win32.h"

#include <algorithm>
#include <iostream>

namespace qm::refhost {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

ConsoleStreamBuf::ConsoleStreamBuf(HANDLE console) : console_(console) {
  setp(bytes_, bytes_ + sizeof bytes_);
}

ConsoleStreamBuf::~ConsoleStreamBuf() {
  WriteBuffered();
  // A character still cut at the end can no longer be completed.
  wide_.clear();
  decoder_.Finish(wide_);
  DWORD written = 0;
  if (!wide_.empty())
    WriteConsoleW(console_, wide_.data(), static_cast<DWORD>(wide_.size()), &written, nullptr);
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type c) {
  // WriteBuffered empties the array, so there is room for c below.
  if (!WriteBuffered()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int ConsoleStreamBuf::sync() { return WriteBuffered() ? 0 : -1; }

bool ConsoleStreamBuf::WriteBuffered() {
  wide_.clear();
  decoder_.Decode(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())), wide_);
  // The decoder has taken the bytes by now, so the array is reset even if the console then refuses
  // the text; keeping them would decode them twice.
  setp(bytes_, bytes_ + sizeof bytes_);
  // The console may take less than it is given; older systems refuse
  // writes of more than about 64 KB at once.
  constexpr std::size_t kMostAtOnce = 8192;
  for (std::size_t at = 0; at < wide_.size();) {
    const DWORD count = static_cast<DWORD>(std::min(kMostAtOnce, wide_.size() - at));
    DWORD written = 0;
    if (!WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(wide_.data() + at), count, &written,
                       nullptr) ||
        written == 0)
      return false;
    // Advances by what was taken: if 1500 of 4000 units were, the next call starts at 1500.
    at += written;
  }
  return true;
}

ConsoleStreams::ConsoleStreams()
    : out_(Install(std::cout, STD_OUTPUT_HANDLE)), err_(Install(std::cerr, STD_ERROR_HANDLE)) {}

ConsoleStreams::Redirect ConsoleStreams::Install(std::ostream& stream, DWORD handle) {
  Redirect redirect;
  const HANDLE console = GetStdHandle(handle);
  if (!IsConsole(console)) return redirect;
  // Text held in the old buffer goes out first, ahead of anything written through the new one.
  stream.flush();
  redirect.stream = &stream;
  redirect.buffer = std::make_unique<ConsoleStreamBuf>(console);
  redirect.saved = stream.rdbuf(redirect.buffer.get());
  return redirect;
}

ConsoleStreams::~ConsoleStreams() {
  for (Redirect* redirect : {&err_, &out_}) {
    if (redirect->stream == nullptr) continue;
    redirect->stream->flush();
    // The old buffer returns before ours is freed, so the stream never points at a dead one.
    redirect->stream->rdbuf(redirect->saved);
    redirect->buffer.reset();
  }
}

}  // namespace qm::refhost
