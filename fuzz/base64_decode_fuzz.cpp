// Base64Decode reads text from outside (the stored key block, server replies): it must stay
// within 3 * ceil(n / 4) output bytes and never read past the given length, and what it decodes
// from a well-formed text must encode back to that text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // An exact-size copy lets AddressSanitizer catch any read past the end.
  std::vector<char> text(data, data + size);
  const int length = static_cast<int>(size);
  std::vector<unsigned char> decoded(3 * ((size + 3) / 4));
  const int n = Base64Decode(text.data(), length, decoded.data());
  if (n < 0 || static_cast<size_t>(n) > decoded.size()) abort();

  if (size % 4 == 0 && n == static_cast<int>(3 * size / 4)) {
    std::vector<char> encoded(size);
    if (Base64Encode(decoded.data(), n, encoded.data()) != length) abort();
    // Lossless only when every character was in the alphabet.
    bool plain = true;
    for (char c : text)
      plain &= (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/');
    if (plain && memcmp(encoded.data(), text.data(), size) != 0) abort();
  }
  return 0;
}
