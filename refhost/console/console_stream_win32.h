// ConsoleStreamBuf: qmhost's UTF-8 text shown in a Windows console.
//
// A console shows bytes in its own code page, which is rarely UTF-8 and
// is the user's to choose, so qmhost does not change it. Text for a
// console goes to WriteConsoleW as UTF-16 instead, which every code page
// shows; output to a file or a pipe stays UTF-8 bytes, as programs that
// read it expect. ConsoleStreams puts such a buffer under std::cout and
// std::cerr for the handles that are consoles.
#ifndef QUILLMARK_REFHOST_CONSOLE_CONSOLE_STREAM_WIN32_H_
#define QUILLMARK_REFHOST_CONSOLE_CONSOLE_STREAM_WIN32_H_

#include <windows.h>

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "refhost/console/utf8_decoder.h"

namespace qm::refhost {

// True when `handle` is a console's screen buffer, not a file or a pipe.
bool IsConsole(HANDLE handle);

// A stream buffer that writes the UTF-8 it is given to the console
// `console` with WriteConsoleW. A character cut between two writes waits
// for its last byte; bytes that are not UTF-8 show as U+FFFD.
class ConsoleStreamBuf : public std::streambuf {
 public:
  // `console` must stay open while the buffer is in use; it is not closed.
  explicit ConsoleStreamBuf(HANDLE console);
  ~ConsoleStreamBuf() override;
  ConsoleStreamBuf(const ConsoleStreamBuf&) = delete;
  ConsoleStreamBuf& operator=(const ConsoleStreamBuf&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Decodes the buffered bytes and writes them; false when the console
  // refuses them.
  bool WriteBuffered();

  HANDLE console_;
  char bytes_[4096];
  Utf8Decoder decoder_;
  std::u16string wide_;
};

// While it lives, std::cout and std::cerr write through a ConsoleStreamBuf
// when their standard handle is a console; on destruction they are flushed
// and get their own buffers back.
class ConsoleStreams {
 public:
  ConsoleStreams();
  ~ConsoleStreams();
  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;

 private:
  // A stream that writes to the console, and the buffer it had before.
  struct Redirect {
    std::ostream* stream = nullptr;
    std::streambuf* saved = nullptr;
    std::unique_ptr<ConsoleStreamBuf> buffer;
  };
  static Redirect Install(std::ostream& stream, DWORD handle);

  Redirect out_;
  Redirect err_;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CONSOLE_CONSOLE_STREAM_WIN32_H_
