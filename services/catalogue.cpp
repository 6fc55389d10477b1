#include "catalogue.h"

#include <utility>

#include "control_characters.h"
#include "json_reads.h"
#include "package_name.h"

const CatalogueEntries Catalogue::kEmpty;

bool Catalogue::Publish(CatalogueEntries entries) {
  // One writer: the catalogue worker. Readers only ever load the pointer.
  if (published_) return false;
  published_ = std::make_unique<const CatalogueEntries>(std::move(entries));
  entries_.store(published_.get(), std::memory_order_release);
  return true;
}

bool ParseCatalogueReply(const char* reply, int length, CatalogueEntries* entries) {
  entries->clear();
  Json::Value root;
  if (!ParseJsonReply(reply, length, &root)) return false;
  for (const Json::Value& element : ReadArray(root, "gameInfos")) {
    GameInfo info;
    info.id = ReadInt(element, "id");
    info.version = ReadInt(element, "version");
    info.name = ReadText(element, "name");
    info.rate = ReadText(element, "rate");
    info.developer = ReadText(element, "developer");
    info.size = ReadText(element, "size");
    info.tag = ReadText(element, "tag");
    info.issueDate = ReadText(element, "issueDate");
    info.supportLanguages = ReadText(element, "supportLanguages");
    info.gameDetailPage = ReadText(element, "gameDetailPage");
    info.gameCoverPage = ReadText(element, "gameCoverPage");
    info.label = ReadText(element, "label");
    info.type = ReadInt(element, "type");
    for (const Json::Value& package : ReadArray(element, "packages")) {
      PackageItem item;
      item.name = ReadText(package, "name");
      item.sizeStr = ReadText(package, "sizeStr");
      item.size = ReadInt(package, "size");
      item.extension = ReadText(package, "extension");
      item.url = ReadText(package, "url");
      // The name and extension become a file name, the url a request: a NUL would cut them
      // short for the engine and the shell after the checks had seen them whole, and a name
      // that climbs out of the folder or shows as another is no package of ours.
      if (HasControlCharacter(item.name) || HasControlCharacter(item.extension) ||
          HasControlCharacter(item.url) || !HasPlainFileName(item)) {
        continue;
      }
      info.packages.push_back(std::move(item));
    }
    entries->push_back(std::move(info));
  }
  return true;
}
