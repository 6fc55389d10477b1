// DecodePng reads the skin's pictures, which a skin folder beside the program may replace: a
// damaged or hostile picture must give a clean refusal, never a read outside the buffer or an
// allocation past the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "png_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy lets AddressSanitizer catch any read past the end.
  std::vector<unsigned char> bytes(data, data + size);
  DecodedPicture picture;
  if (!DecodePng(bytes.data(), bytes.size(), &picture)) {
    if (!picture.pixels.empty()) abort();
    return 0;
  }
  if (picture.width <= 0 || picture.height <= 0 ||
      static_cast<uint64_t>(picture.width) * picture.height > kMaxPicturePixels ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
    abort();
  }
  // Premultiplied: no colour brighter than its alpha.
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    for (size_t c = i; c < i + 3; ++c) {
      if (picture.pixels[c] > picture.pixels[i + 3]) abort();
    }
  }
  return 0;
}
