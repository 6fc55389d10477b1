#include "list_file.h"

#include <json/json.h>

#include "json_reads.h"
#include "platform.h"
#include "target_names.h"

namespace {

// The engine's names are UTF-16. On Windows a wide text already is; natively it holds code
// points, and one that UTF-16 cannot carry (a surrogate, or past U+10FFFF) becomes "?", as it
// does in the file written back, so a row reads the same on both reads.
std::u16string Utf16(const std::wstring& text) {
  std::u16string units;
  for (const wchar_t c : text) {
    const auto code = static_cast<unsigned long>(c);
    if (sizeof(wchar_t) == sizeof(char16_t)) {
      units.push_back(static_cast<char16_t>(code));
    } else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      units.push_back(u'?');
    } else if (code >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  return units;
}

// The row's download is saved as name + extension in the download folder; anyone may edit the
// file, so a row whose name could lead elsewhere, or name a device or a stream, is not read.
bool HasPlainFileName(const PackageItem& item) {
  if (!item.extension.empty() && !IsPlainFileName(Utf16(item.extension))) return false;
  return IsPlainFileName(Utf16(item.name + item.extension));
}

}  // namespace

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
