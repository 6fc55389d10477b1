#include "list_file.h"

#include <json/json.h>

#include "json_reads.h"
#include "package_name.h"
#include "platform.h"

bool ParseDownloadList(const std::string& text, std::vector<PackageItem>* items) {
  items->clear();
  Json::Value root;
  if (text.size() > 0x7FFFFFFF ||
      !ParseJsonReply(text.data(), static_cast<int>(text.size()), &root)) {
    return false;
  }
  for (const Json::Value& element : ReadArray(root, "array")) {
    if (!element.isObject()) continue;
    PackageItem item;
    item.name = ReadText(element, "name");
    item.url = ReadText(element, "url");
    item.size = ReadInt(element, "size");
    item.sizeStr = ReadText(element, "sizeStr");
    item.img = ReadText(element, "img");
    item.status = ReadInt(element, "status");
    item.type = ReadInt(element, "type");
    item.extension = ReadText(element, "extension");
    item.loadTime = ReadText(element, "loadTime");
    // Anyone may edit the file: a row whose name could lead elsewhere, or name a device or a
    // stream, is not read.
    if (!HasPlainFileName(item)) continue;
    items->push_back(std::move(item));
  }
  return true;
}

int SavedStatus(int status) {
  return status == ITEM_DOWNLOADING || status == ITEM_PAUSED ? ITEM_STOPPED : status;
}

std::string FormatDownloadList(const std::vector<const PackageItem*>& items) {
  Json::Value array(Json::nullValue);
  for (const PackageItem* item : items) {
    Json::Value element(Json::objectValue);
    element["name"] = ThreadAnsiFromWide(item->name);
    element["url"] = ThreadAnsiFromWide(item->url);
    element["size"] = item->size;
    element["sizeStr"] = ThreadAnsiFromWide(item->sizeStr);
    element["img"] = ThreadAnsiFromWide(item->img);
    element["loadTime"] = ThreadAnsiFromWide(item->loadTime);
    element["status"] = item->status;
    element["type"] = item->type;
    element["extension"] = ThreadAnsiFromWide(item->extension);
    array.append(std::move(element));
  }
  Json::Value root(Json::objectValue);
  root["array"] = std::move(array);
  Json::StreamWriterBuilder writer;
  // Bytes of the ANSI code page go into the strings as they are; escaping would read them as
  // UTF-8 and mangle them.
  writer["emitUTF8"] = true;
  return Json::writeString(writer, root);
}
