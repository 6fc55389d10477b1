#include "crash_report.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t kMinidumpSignature = 0x504D444D;  // "MDMP"
constexpr uint32_t kExceptionStream = 6;
constexpr size_t kHeaderSize = 32;
constexpr size_t kDirectoryEntrySize = 12;
// Thread id and alignment, then the exception record: code, flags, the chained record, address.
constexpr size_t kCodeOffset = 8;
constexpr size_t kAddressOffset = 24;
constexpr size_t kExceptionStreamSize = 168;

template <typename T>
bool ReadAt(std::string_view bytes, uint64_t offset, T* value) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  // Minidumps are little-endian, as every machine this runs on.
  std::memcpy(value, bytes.data() + offset, sizeof(T));
  return true;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    wchar_t c = text[text.size() - suffix.size() + i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool ReadDumpException(std::string_view bytes, DumpException* exception) {
  uint32_t signature = 0;
  uint32_t streams = 0;
  uint32_t directory = 0;
  uint32_t stamp = 0;
  if (!ReadAt(bytes, 0, &signature) || signature != kMinidumpSignature ||
      !ReadAt(bytes, 8, &streams) || !ReadAt(bytes, 12, &directory) || !ReadAt(bytes, 20, &stamp) ||
      bytes.size() < kHeaderSize) {
    return false;
  }
  for (uint64_t i = 0; i < streams; ++i) {
    const uint64_t entry = directory + i * kDirectoryEntrySize;
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t rva = 0;
    if (!ReadAt(bytes, entry, &type) || !ReadAt(bytes, entry + 4, &size) ||
        !ReadAt(bytes, entry + 8, &rva)) {
      return false;
    }
    if (type != kExceptionStream) continue;
    if (size < kExceptionStreamSize) return false;
    DumpException read;
    read.writtenAt = stamp;
    if (!ReadAt(bytes, uint64_t{rva} + kCodeOffset, &read.code) ||
        !ReadAt(bytes, uint64_t{rva} + kAddressOffset, &read.address) ||
        bytes.size() - rva < kExceptionStreamSize) {
      return false;
    }
    *exception = read;
    return true;
  }
  return false;
}

std::wstring DumpPathFromArgument(const std::wstring& argument) {
  const size_t comma = argument.find(L',');
  if (comma == std::wstring::npos) return std::wstring();
  std::wstring path = argument.substr(comma + 1);
  const bool absolute = path.size() > 3 && path[1] == L':' && path[2] == L'\\';
  if (!absolute || !EndsWith(path, L".dmp")) return std::wstring();
  return path;
}

std::string LocalTimeText(uint32_t secondsSince1970) {
  const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
  std::tm local = {};
#ifdef _WIN32
  if (localtime_s(&local, &seconds) != 0) return std::string();
#else
  if (localtime_r(&seconds, &local) == nullptr) return std::string();
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string FormatCrashSummary(const CrashFacts& facts) {
  std::string summary = "Korvessa安装程序 " + facts.version + " 问题摘要\r\n";
  summary += "时间：" + facts.time + "\r\n";
  if (facts.hasException) {
    char line[96];
    snprintf(line, sizeof line, "异常代码：0x%08X\r\n异常地址：0x%016llX\r\n",
             static_cast<unsigned>(facts.exception.code),
             static_cast<unsigned long long>(facts.exception.address));
    summary += line;
  } else {
    summary += "异常代码：（问题记录未能读取）\r\n";
  }
  summary += "问题记录：" +
             (facts.dumpPath.empty() ? std::string("（未能保存）") : facts.dumpPath) + "\r\n";
  summary +=
      "运行日志：" + (facts.logPath.empty() ? std::string("（没有日志）") : facts.logPath) + "\r\n";
  if (!facts.logTail.empty()) {
    summary += "日志最后 " + std::to_string(facts.logTail.size()) + " 行：\r\n";
    for (const std::string& line : facts.logTail) summary += line + "\r\n";
  }
  return summary;
}
