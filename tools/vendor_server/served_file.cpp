#include "served_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "demo_bytes.h"

namespace {

constexpr long long kDay = 24 * 60 * 60;

// How far the Last-Modified of a copy lies from the file on disk: one bit per way it can
// differ, so no two kinds of copy share a date while a changing mirror's generation stays
// below a day of seconds.
long long ModifiedShift(const ServedFile& file) {
  return (file.node == 1 ? kDay : 0) + (file.xored ? 2 * kDay : 0) + (file.grow > 0 ? 4 * kDay : 0);
}

bool ReadFromDisk(const std::string& path, long long offset, char* out, size_t length) {
  std::unique_ptr<FILE, decltype(&fclose)> file(fopen(path.c_str(), "rb"), fclose);
  return file && fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
         fread(out, 1, length, file.get()) == length;
}

}  // namespace

long long ServedSize(const ServedFile& file) {
  return file.diskSize + file.grow;
}

void ServedValidators(const ServedFile& file, int generation, std::string* etag,
                      std::string* lastModified) {
  const long long modified = static_cast<long long>(file.modified) + ModifiedShift(file);
  char text[64];
  snprintf(text, sizeof text, "\"%llx-%llx-%x\"", ServedSize(file), modified, generation);
  *etag = text;
  const time_t date = static_cast<time_t>(modified + generation);
  struct tm parts {};
  gmtime_r(&date, &parts);
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  *lastModified = text;
}

bool ReadServedBytes(const ServedFile& file, long long offset, char* out, size_t length) {
  const long long end = offset + static_cast<long long>(length);
  if (offset < 0 || end > ServedSize(file)) return false;
  const size_t fromDisk =
      offset < file.diskSize ? static_cast<size_t>(std::min(end, file.diskSize) - offset) : 0;
  if (fromDisk > 0 && !ReadFromDisk(file.path, offset, out, fromDisk)) return false;
  if (fromDisk < length) {
    FillDemoBytes(file.name + "+grow", offset + static_cast<long long>(fromDisk) - file.diskSize,
                  out + fromDisk, length - fromDisk);
  }
  if (file.xored) {
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(out[i] ^ 0x5A);
  }
  return true;
}
