// The skin's PNG pictures decoded by libpng, without the system's codec stack: the pictures of
// the first page are decoded before the window's first paint, where loading the codecs would
// cost more than the decoding itself. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels top-down, 4 bytes each in memory order B, G, R, A, the colour premultiplied by its
// alpha: the layout GDI+ draws from without converting.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Largest picture decoded, in pixels: a skin's biggest is the window's background.
constexpr uint64_t kMaxPicturePixels = 4096 * 4096;

bool IsPng(const unsigned char* data, size_t size);

// False, with picture untouched, when data is not a PNG libpng can read in full, or the
// picture is larger than kMaxPicturePixels.
bool DecodePng(const unsigned char* data, size_t size, DecodedPicture* picture);
