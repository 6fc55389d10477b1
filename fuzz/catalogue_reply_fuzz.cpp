// Feeds ParseCatalogueReply the catalogue server's reply text, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "catalogue.h"
#include "control_characters.h"
#include "json_reads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy with no terminator lets AddressSanitizer catch a read past the length.
  const std::vector<char> reply(data, data + size);
  const int length = static_cast<int>(size);
  CatalogueEntries entries(1);
  if (!ParseCatalogueReply(reply.data(), length, &entries)) {
    if (!entries.empty()) abort();
    return 0;
  }
  // No entry is ever dropped, so their count follows the document's array; a package is
  // dropped only for a control character, and none that is kept holds one.
  Json::Value root;
  if (!ParseJsonReply(reply.data(), length, &root)) abort();
  const Json::Value& games = ReadArray(root, "gameInfos");
  if (entries.size() != games.size()) abort();
  for (Json::ArrayIndex i = 0; i < games.size(); ++i) {
    if (entries[i].packages.size() > ReadArray(games[i], "packages").size()) abort();
    for (const PackageItem& package : entries[i].packages) {
      if (HasControlCharacter(package.name) || HasControlCharacter(package.extension) ||
          HasControlCharacter(package.url)) {
        abort();
      }
    }
  }
  return 0;
}
