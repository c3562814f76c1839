// PNG files of the pictures qmhost captures from its windows.
//
// A picture is rows of 8-bit red, green, blue triples, top row first. The
// encoder is stb_image_write's; the file is written through the host's own
// file functions, so that paths keep their GBK bytes.
#ifndef QUILLMARK_REFHOST_PANE_PNG_WRITER_H_
#define QUILLMARK_REFHOST_PANE_PNG_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qm::refhost {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width x height x 3 bytes, rows top first
};

// The PNG encoding of `image` in `png`; false when the image is empty or its
// pixel bytes do not match its size.
bool EncodePng(const RgbImage& image, std::string& png);

// Writes `image` as a PNG file at the host path `path`, replacing it; false
// when it cannot be encoded or written (nothing changes then), with the
// reason in `reason` when it is given (GBK).
bool WritePngFile(const std::string& path, const RgbImage& image, std::string* reason = nullptr);

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_PANE_PNG_WRITER_H_
