#include "refhost/pane/png_writer.h"

#include "platform/file.h"

// The encoder's implementation lives in this one file; it writes through a
// callback only, so the C runtime's file functions are not needed.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace qm::refhost {
namespace {

void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}

}  // namespace

bool EncodePng(const RgbImage& image, std::string& png) {
  png.clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) *
                                 static_cast<std::size_t>(image.height) * 3)
    return false;
  return stbi_write_png_to_func(&Append, &png, image.width, image.height, 3, image.pixels.data(),
                                image.width * 3) != 0 &&
         !png.empty();
}

bool WritePngFile(const std::string& path, const RgbImage& image, std::string* reason) {
  std::string png;
  if (!EncodePng(image, png)) {
    if (reason != nullptr) *reason = "the image cannot be encoded as PNG";
    return false;
  }
  return ReplaceFileAtomically(path, png.data(), png.size(), reason);
}

}  // namespace qm::refhost
