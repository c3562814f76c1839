// PNG files: what is written decodes to the same pixels.
#include "refhost/pane/png_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "refhost/data/host_files.h"
#include "refhost/data/text_file.h"
#include "testing/temp_dir.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#include <stb_image.h>

namespace qm::refhost {
namespace {

// An image whose every pixel differs from its neighbours.
RgbImage Pattern(int width, int height) {
  RgbImage image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The casts keep the low eight bits, so values wrap instead of clipping: at x 36, y 4 the
      // red byte is 36 * 7 + 4 = 256, stored as 0.
      image.pixels.push_back(static_cast<std::uint8_t>(x * 7 + y));
      image.pixels.push_back(static_cast<std::uint8_t>(y * 13));
      image.pixels.push_back(static_cast<std::uint8_t>(255 - x));
    }
  return image;
}

// Decodes `png` into an RGB image (width 0 when it does not decode).
RgbImage Decode(const std::string& png) {
  int width = 0, height = 0, channels = 0;
  // The final 3 asks for RGB whatever the file holds; `channels` receives the file's own count and
  // is not looked at.
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                        static_cast<int>(png.size()), &width, &height, &channels, 3);
  RgbImage image;
  if (data == nullptr) return image;
  image.width = width;
  image.height = height;
  // The pixels are copied out before the decoder's buffer is freed.
  image.pixels.assign(data, data + static_cast<std::size_t>(width) * height * 3);
  stbi_image_free(data);
  return image;
}

TEST(PngWriter, EncodesExactPixels) {
  // Unequal sides make a swapped width and height show, and 1 x 1 is the smallest picture
  // EncodePng accepts.
  for (const auto& size : {std::pair{1, 1}, std::pair{37, 5}, std::pair{3, 64}}) {
    const RgbImage image = Pattern(size.first, size.second);
    std::string png;
    ASSERT_TRUE(EncodePng(image, png));
    // The fixed signature that starts a PNG stream.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const RgbImage back = Decode(png);
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.pixels, image.pixels) << size.first << "x" << size.second;
  }
}

TEST(PngWriter, RefusesImagesThatDoNotMatchTheirSize) {
  // The old text shows that a refusal also empties the output, since EncodePng clears it before
  // checking the image.
  std::string png = "old";
  EXPECT_FALSE(EncodePng(RgbImage{0, 0, {}}, png));
  EXPECT_EQ(png, "");
  RgbImage shortOne = Pattern(4, 4);
  // 4 x 4 pixels need 48 bytes; with 47 the picture is one byte short and must be refused.
  shortOne.pixels.pop_back();
  EXPECT_FALSE(EncodePng(shortOne, png));
}

TEST(PngWriter, WritesTheFileOrLeavesItAlone) {
  qm::testing::TempDir dir;
  const std::string path = JoinPath(dir.root(), "pane.png");
  ASSERT_TRUE(WritePngFile(path, Pattern(8, 3)));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(Decode(bytes).pixels, Pattern(8, 3).pixels);
  // A bad image leaves the file as it was.
  EXPECT_FALSE(WritePngFile(path, RgbImage{2, 2, {1, 2, 3}}));
  std::string after;
  ASSERT_TRUE(ReadWholeFile(path, after));
  EXPECT_EQ(after, bytes);
  // This picture is valid, so the failure comes from writing into a folder that does not exist,
  // not from the encoder.
  EXPECT_FALSE(WritePngFile(JoinPath(dir.root(), "no/such/folder/pane.png"), Pattern(2, 2)));
}

}  // namespace
}  // namespace qm::refhost
