#include "png_picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

// A PNG of width x height in the given libpng format, from its pixels in that format.
std::vector<unsigned char> Encode(png_uint_32 format, int width, int height,
                                  const std::vector<uint8_t>& pixels) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<unsigned char> png(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
  png.resize(size);
  return png;
}

void PutBigEndian(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// The header's size changed, with its checksum made right again: only the size is wrong.
std::vector<unsigned char> WithSize(std::vector<unsigned char> png, uint32_t width,
                                    uint32_t height) {
  // Signature (8), then IHDR's length (4) and type (4), then width and height.
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  const uLong crc = crc32(0, png.data() + 12, 17);  // type and 13 bytes of data
  PutBigEndian(png, 29, static_cast<uint32_t>(crc));
  return png;
}

struct ColourCase {
  const char* what;
  png_uint_32 format;
  std::vector<uint8_t> pixels;    // two pixels in the file's format
  std::vector<uint8_t> expected;  // the same two, premultiplied B G R A
};

TEST(PngPicture, EveryColourTypeComesOutPremultipliedBgra) {
  const ColourCase cases[] = {
      {"RGBA", PNG_FORMAT_RGBA, {200, 100, 50, 128, 9, 9, 9, 0}, {25, 50, 100, 128, 0, 0, 0, 0}},
      {"RGB", PNG_FORMAT_RGB, {200, 100, 50, 1, 2, 3}, {50, 100, 200, 255, 3, 2, 1, 255}},
      {"grey", PNG_FORMAT_GRAY, {7, 250}, {7, 7, 7, 255, 250, 250, 250, 255}},
      {"grey with alpha", PNG_FORMAT_GA, {255, 51, 100, 255}, {51, 51, 51, 51, 100, 100, 100, 255}},
  };
  for (const ColourCase& c : cases) {
    const std::vector<unsigned char> png = Encode(c.format, 2, 1, c.pixels);
    DecodedPicture picture;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), &picture)) << c.what;
    EXPECT_EQ(picture.width, 2) << c.what;
    EXPECT_EQ(picture.height, 1) << c.what;
    EXPECT_EQ(picture.pixels, c.expected) << c.what;
  }
}

TEST(PngPicture, RowsComeTopDown) {
  const std::vector<unsigned char> png = Encode(PNG_FORMAT_GRAY, 1, 3, {10, 20, 30});
  DecodedPicture picture;
  ASSERT_TRUE(DecodePng(png.data(), png.size(), &picture));
  ASSERT_EQ(picture.pixels.size(), 12u);
  EXPECT_EQ(picture.pixels[0], 10);
  EXPECT_EQ(picture.pixels[4], 20);
  EXPECT_EQ(picture.pixels[8], 30);
}

TEST(PngPicture, RefusesWhatItCannotReadInFullAndLeavesThePictureAlone) {
  const std::vector<unsigned char> good = Encode(PNG_FORMAT_RGB, 2, 1, {1, 2, 3, 4, 5, 6});
  // A real picture one column of pixels past the largest a skin may hold.
  const std::vector<unsigned char> tooLarge =
      Encode(PNG_FORMAT_GRAY, 4097, 4096, std::vector<uint8_t>(4097 * 4096));
  std::vector<unsigned char> badChecksum = good;
  badChecksum[good.size() - 20] ^= 0x40;  // inside the image data
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
      {"the signature alone", std::vector<unsigned char>(good.begin(), good.begin() + 8)},
      {"cut after the header", std::vector<unsigned char>(good.begin(), good.begin() + 33)},
      {"cut in the image data", std::vector<unsigned char>(good.begin(), good.end() - 16)},
      {"a damaged chunk", badChecksum},
      {"no width", WithSize(good, 0, 1)},
      {"too large", tooLarge},
      {"claiming to be far too large", WithSize(good, 0x7FFFFFFF, 0x7FFFFFFF)},
  };
  for (const auto& c : cases) {
    DecodedPicture picture;
    picture.width = 7;
    EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size(), &picture)) << c.what;
    EXPECT_EQ(picture.width, 7) << c.what;
    EXPECT_TRUE(picture.pixels.empty()) << c.what;
  }
  DecodedPicture picture;
  EXPECT_TRUE(DecodePng(good.data(), good.size(), &picture));
}

}  // namespace
