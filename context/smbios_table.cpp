#include "smbios_table.h"

namespace {

constexpr size_t kHeaderSize = 8;
constexpr unsigned char kSystemInformation = 1;
constexpr size_t kUuidOffset = 8;
constexpr size_t kUuidSize = 16;

}  // namespace

int CollectSmbiosUuids(const unsigned char* block, size_t size, HardwareText* entries,
                       int capacity) {
  int written = 0;
  size_t position = kHeaderSize;
  while (block && position + 1 < size && written < capacity) {
    const unsigned char type = block[position];
    const size_t formatted = block[position + 1];
    if (type == kSystemInformation && formatted >= kUuidOffset + kUuidSize &&
        position + kUuidOffset + kUuidSize <= size) {
      FormatSmbiosUuidText(block + position + kUuidOffset, entries[written++]);
    }
    // The strings follow the formatted area and end with two zero bytes.
    position += formatted;
    while (position + 1 < size && !(block[position] == 0 && block[position + 1] == 0)) ++position;
    position += 2;
  }
  return written;
}
