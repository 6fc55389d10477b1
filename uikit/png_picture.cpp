/*
 * Turns PNG bytes in memory into top-down BGRA pixels with premultiplied colour, and hands them to
 * the caller only once every step has succeeded.
 */
#include "png_picture.h"

#include <png.h>

#include <cstring>

bool IsPng(const unsigned char* data, size_t size) {
  // The length test comes first because the signature comparison reads eight bytes.
  return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

bool DecodePng(const unsigned char* data, size_t size, DecodedPicture* picture) {
  if (!IsPng(data, size)) return false;
  // The simplified API keeps libpng's longjmp-based error handling inside libpng.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  // Checked from the header, before the pixel buffer is allocated; the 64-bit product cannot wrap.
  if (image.width == 0 || image.height == 0 ||
      static_cast<uint64_t>(image.width) * image.height > kMaxPicturePixels) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const unsigned alpha = pixels[i + 3];
    if (alpha == 255) continue;
    // Adding 127 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
    for (size_t c = i; c < i + 3; ++c)
      pixels[c] = static_cast<uint8_t>((pixels[c] * alpha + 127) / 255);
  }
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->pixels = std::move(pixels);
  return true;
}
