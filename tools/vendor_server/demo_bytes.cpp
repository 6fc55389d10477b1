#include "demo_bytes.h"

void FillDemoBytes(const std::string& name, long long offset, char* out, size_t length) {
  // Each 8-byte word is a hash of the file name and the word's index, so any range can be made
  // on its own.
  unsigned long long seed = 1469598103934665603ULL;
  for (unsigned char c : name) seed = (seed ^ c) * 1099511628211ULL;
  for (size_t i = 0; i < length; ++i) {
    const unsigned long long position = static_cast<unsigned long long>(offset) + i;
    unsigned long long x = seed ^ ((position / 8) * 0x9E3779B97F4A7C15ULL);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
    out[i] = static_cast<char>(x >> (8 * (position % 8)));
  }
}
