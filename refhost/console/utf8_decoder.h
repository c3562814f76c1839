// Utf8Decoder: UTF-8 that arrives in pieces, turned into UTF-16.
//
// A Windows console takes its text as UTF-16 (WriteConsoleW), whatever its
// code page, while qmhost writes UTF-8 to its streams piece by piece, and a
// piece may end inside a character. The decoder keeps such a cut sequence
// until the rest of it arrives. Bytes that are not UTF-8 (a stray trail
// byte, a lead byte without its trail bytes, an overlong form, a surrogate,
// a value above U+10FFFF) become U+FFFD, one for each longest run that
// could have begun a character, as Unicode recommends and as the usual
// decoders do, so that text around a bad byte is kept.
#ifndef QUILLMARK_REFHOST_CONSOLE_UTF8_DECODER_H_
#define QUILLMARK_REFHOST_CONSOLE_UTF8_DECODER_H_

#include <string>
#include <string_view>

namespace qm::refhost {

class Utf8Decoder {
 public:
  Utf8Decoder() = default;
  Utf8Decoder(const Utf8Decoder&) = delete;
  Utf8Decoder& operator=(const Utf8Decoder&) = delete;

  // Appends the UTF-16 form of `bytes` to `out`. A character cut at the end
  // of `bytes` is held back and completed by the next call.
  void Decode(std::string_view bytes, std::u16string& out);
  // Appends U+FFFD for a character still held back, which then can no
  // longer be completed; the decoder starts afresh.
  void Finish(std::u16string& out);
  // True while a cut character is held back.
  bool pending() const { return needed_ != 0; }

 private:
  char32_t value_ = 0;      // the bits of the character read so far
  int needed_ = 0;          // trail bytes still to come
  unsigned char lower_ = 0x80;  // the range of the next trail byte
  unsigned char upper_ = 0xBF;
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_CONSOLE_UTF8_DECODER_H_
