// gameList.dat is a file users and other programs can edit: whatever it holds, reading it gives
// rows (or none) without a fault, and what is written back from them reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<PackageItem> items;
  if (!ParseDownloadList(text, &items)) {
    if (!items.empty()) abort();
    return 0;
  }
  std::vector<const PackageItem*> pointers;
  for (const PackageItem& item : items) pointers.push_back(&item);
  std::vector<PackageItem> again;
  if (!ParseDownloadList(FormatDownloadList(pointers), &again) || again.size() != items.size()) {
    abort();
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (again[i].status != items[i].status || again[i].size != items[i].size ||
        again[i].type != items[i].type) {
      abort();
    }
  }
  return 0;
}
