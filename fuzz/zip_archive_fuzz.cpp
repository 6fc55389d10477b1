// ZipArchive reads the skin archive; a damaged or hostile archive must give clean refusals,
// never a read outside the buffer or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy lets AddressSanitizer catch any read past the end.
  std::vector<unsigned char> bytes(data, data + size);
  ZipArchive archive;
  if (!archive.Open(bytes.data(), bytes.size())) {
    if (archive.EntryCount() != 0) abort();
    return 0;
  }
  std::vector<unsigned char> contents;
  for (const char* name : {"MainWnd.xml", "fonts.xml", "image/bg.png", "empty.txt", ""}) {
    archive.Read(name, &contents);
  }
  return 0;
}
