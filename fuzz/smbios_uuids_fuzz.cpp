// CollectSmbiosUuids walks firmware data whose lengths come from the firmware: it must never
// read past the block, whatever the structures claim.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "smbios_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy lets AddressSanitizer catch any read past the end.
  std::vector<unsigned char> block(data, data + size);
  HardwareText entries[kMaxHardwareTexts];
  const int found = CollectSmbiosUuids(block.data(), block.size(), entries, kMaxHardwareTexts);
  if (found < 0 || found > kMaxHardwareTexts) abort();
  for (int i = 0; i < found; ++i) {
    if (strlen(entries[i]) != 32) abort();
  }
  return 0;
}
