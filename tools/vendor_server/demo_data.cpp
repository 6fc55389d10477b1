/*
 * Builds a demo directory from one fixed table: package files first, then the two JSON replies
 * that describe them. Each package's bytes come from FillDemoBytes, seeded with its server name,
 * so the files can be made again at any time. WriteDemoData walks the table once, writing each
 * package as it adds the catalogue item for it. The first package that fails ends the run before
 * either reply is written.
 */
#include "demo_data.h"

#include "demo_bytes.h"

#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// The server name is used three times: as the path on disk, in the catalogue's URL and as the seed
// of the content. Renaming a file therefore changes its bytes as well.
struct DemoPackage {
  const char* name;  // display name, also the downloaded file's name
  const char* file;  // name on the server
  const char* extension;
  long long size;
  bool large;
  // Bytes per second the catalogue's address asks the server for; 0 for full speed. The demo's
  // first package comes slowly enough to be seen downloading.
  int rate = 0;
};

struct DemoEntry {
  int id;
  int type;
  const char* name;
  std::vector<DemoPackage> packages;
};

// Built on the first call and shared afterwards. A package that gives no rate keeps the default 0.
const std::vector<DemoEntry>& Entries() {
  static const std::vector<DemoEntry> entries = {
      {101,
       4,
       "Korvessa 经典版 1.06",
       {{"Korvessa经典版1.06", "classic_106_setup.exe", ".exe", 2 * 1024 * 1024 + 123, false,
         256 * 1024},
        {"经典对战地图包", "classic_maps.rar", ".rar", 5 * 1024 * 1024 + 7, false},
        {"安装说明", "classic_readme.txt", ".txt", 4 * 1024 + 1, false},
        {"开场动画", "classic_intro.mp4", ".mp4", 8 * 1024 * 1024, false}}},
      {102,
       4,
       "Korvessa 扩展版 1.20",
       {{"Korvessa扩展版1.20", "expansion_120_full.zip", ".zip", 40 * 1024 * 1024 + 11, false},
        {"扩展版1.20补丁", "expansion_120_patch.7z", ".7z", 600 * 1024 + 3, false}}},
      {103,
       4,
       "Korvessa 重制版 1.31",
       {{"Korvessa重制版1.31", "remaster_131_setup.exe", ".exe", 300LL * 1024 * 1024 + 5, true}}},
      {104, 2, "地图编辑器", {{"地图编辑器", "map_editor.zip", ".zip", 1024 * 1024, false}}},
      {105,
       4,
       "对战平台补丁工具",
       {{"对战平台补丁工具", "patch_tool.exe", ".exe", 12 * 1024 + 9, false}}},
  };
  return entries;
}

// Units are 1024-based and switch at exactly 1 MiB: 1048576 gives "1.0MB", while 12297 bytes give
// "12.0KB".
std::string SizeText(long long size) {
  char text[32];
  if (size >= 1024 * 1024) {
    snprintf(text, sizeof text, "%.1fMB", static_cast<double>(size) / (1024 * 1024));
  } else {
    snprintf(text, sizeof text, "%.1fKB", static_cast<double>(size) / 1024);
  }
  return text;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file);
}

bool WritePackage(const std::string& path, const std::string& name, long long size) {
  struct stat existing {};
  // Only the size is compared, so a file of the right length is kept whatever its content. A file
  // cut short by a failed run has the wrong size and is written again next time.
  if (stat(path.c_str(), &existing) == 0 && existing.st_size == size) return true;
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<char> chunk(1 << 20);
  bool ok = true;
  // Goes in steps of up to 1 MiB: a package of 2 MiB + 123 bytes takes two full chunks and one of
  // 123. The content depends on the absolute offset, so the chunk size does not affect it.
  for (long long offset = 0; ok && offset < size;) {
    const size_t length = static_cast<size_t>(std::min<long long>(chunk.size(), size - offset));
    FillDemoBytes(name, offset, chunk.data(), length);
    ok = fwrite(chunk.data(), 1, length, file) == length;
    offset += static_cast<long long>(length);
  }
  // fclose comes first so that the file is closed even after a failed write. It also flushes the
  // buffer, so its result counts towards success.
  return fclose(file) == 0 && ok;
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;
  return Json::writeString(writer, value);
}

}  // namespace

bool WriteDemoData(const std::string& dir, bool withLarge, std::string* error) {
  // The results are ignored because the directories may already exist; a directory that is really
  // missing shows up when a file in it cannot be opened. Parents of dir are not created.
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/files").c_str(), 0755);

  Json::Value catalogue;
  catalogue["status"] = "SUCCESS";
  catalogue["gameInfos"] = Json::Value(Json::arrayValue);
  for (const DemoEntry& entry : Entries()) {
    Json::Value info;
    info["id"] = entry.id;
    info["version"] = 1;
    info["name"] = entry.name;
    info["rate"] = "9.5";
    info["tag"] = "即时战略";
    info["issueDate"] = "2003-07-01";
    info["developer"] = "Korvessa";
    info["supportLanguages"] = "简体中文";
    // Sums the whole table entry before large packages are filtered out, so entry 103 reads
    // "300.0MB" with or without withLarge.
    long long total = 0;
    for (const DemoPackage& package : entry.packages) total += package.size;
    info["size"] = SizeText(total);
    info["gameDetailPage"] = "{base}games/" + std::to_string(entry.id);
    info["gameCoverPage"] = "{base}games/" + std::to_string(entry.id) + ".png";
    info["type"] = entry.type;
    info["label"] = "经典";
    info["packages"] = Json::Value(Json::arrayValue);
    for (const DemoPackage& package : entry.packages) {
      if (package.large && !withLarge) continue;
      Json::Value item;
      item["name"] = package.name;
      // A rate goes into the address as a knob prefix in the form ParseKnobPath splits off. 256 *
      // 1024 gives "{base}k/rate=262144/files/classic_106_setup.exe".
      const std::string knobs =
          package.rate > 0 ? "k/rate=" + std::to_string(package.rate) + "/" : std::string();
      item["url"] = "{base}" + knobs + "files/" + package.file;
      item["size"] = static_cast<Json::Int64>(package.size);
      item["sizeStr"] = SizeText(package.size);
      item["extension"] = package.extension;
      info["packages"].append(item);
      const std::string path = dir + "/files/" + package.file;
      if (!WritePackage(path, package.file, package.size)) {
        *error = "cannot write " + path;
        return false;
      }
    }
    catalogue["gameInfos"].append(info);
  }

  Json::Value version;
  version["status"] = "SUCCESS";
  version["version"] = 1011;
  version["baseurl"] = "{base}files/";
  version["files"] = Json::Value(Json::arrayValue);

  if (!WriteText(dir + "/gameInfoData.json", JsonText(catalogue)) ||
      !WriteText(dir + "/queryversion.json", JsonText(version))) {
    *error = "cannot write the reply documents in " + dir;
    return false;
  }
  return true;
}
