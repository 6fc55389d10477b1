#include "crc32.h"

#include <array>

namespace {

constexpr std::array<unsigned, 256> MakeTable() {
  std::array<unsigned, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<unsigned, 256> kTable = MakeTable();

}  // namespace

unsigned Crc32(const void* data, unsigned length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  unsigned value = 0xFFFFFFFFu;
  for (unsigned i = 0; i < length; ++i) value = (value >> 8) ^ kTable[(value ^ bytes[i]) & 0xFF];
  return ~value;
}
