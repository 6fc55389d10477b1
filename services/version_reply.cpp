/*
 * Reads the version check's JSON reply into a VersionReply, picks the updater's entry from it,
 * builds the download address and decides whether its scheme is acceptable.
 */
#include "version_reply.h"

#include <cstdlib>

#include "json_reads.h"

bool ParseVersionReply(const char* reply, int length, VersionReply* out) {
  Json::Value root;
  if (!ParseJsonReply(reply, length, &root)) return false;
  out->status = ReadLooseText(root, "status");
  out->version = ReadInt(root, "version");
  out->baseurl = ReadLooseText(root, "baseurl");
  // Entries are appended below, so a reused out must lose its old ones; a failed parse leaves out
  // untouched.
  out->files.clear();
  for (const Json::Value& element : ReadArray(root, "files")) {
    out->files.push_back({ReadLooseText(element, "name"), ReadLooseText(element, "url"),
                          ReadLooseText(element, "crc32")});
  }
  return true;
}

// The result points into reply.files and dangles once that vector changes or dies.
const UpdateFile* FindUpdater(const VersionReply& reply) {
  for (const UpdateFile& file : reply.files) {
    if (file.name == "AutoUpdater.exe" || file.name == "autoupdater.exe") return &file;
  }
  return nullptr;
}

std::string UpdaterAddress(const VersionReply& reply, const UpdateFile& file) {
  std::string base = reply.baseurl;
  // No separator is added: "base/" and "/a.exe" give "base/a.exe", but "a.exe" gives "basea.exe".
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + file.url;
}

unsigned ExpectedCrc(const std::string& text) {
  // Parsing in 64 bits lets the mask drop higher digits: "100000005" gives 5.
  return static_cast<unsigned>(strtoull(text.c_str(), nullptr, 16) & 0xFFFFFFFFull);
}

bool IsAllowedUpdaterAddress(const std::string& address, const std::string& baseUrl,
                             bool allowHttp) {
  auto secure = [allowHttp](const std::string& url) {
    return url.rfind("https://", 0) == 0 || (allowHttp && url.rfind("http://", 0) == 0);
  };
  // The transport takes any address that holds a scheme anywhere as absolute.
  const bool absolute =
      address.find("https://") != std::string::npos || address.find("http://") != std::string::npos;
  return absolute ? secure(address) : secure(baseUrl);
}
