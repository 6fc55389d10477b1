// Feeds the version check's reply text through parsing and the updater's address and CRC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "version_reply.h"

namespace {

// The address the transport fetches: one holding a scheme anywhere is taken as absolute, and it
// reads the address as a C string, so a NUL in the reply's text ends it there.
std::string Fetched(const std::string& address, const std::string& baseUrl) {
  const char* text = address.c_str();
  const bool absolute = strstr(text, "https://") || strstr(text, "http://");
  return absolute ? std::string(text) : baseUrl + text;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy with no terminator lets AddressSanitizer catch a read past the length.
  const std::vector<char> text(data, data + size);
  VersionReply reply;
  if (!ParseVersionReply(text.data(), static_cast<int>(size), &reply)) return 0;
  const UpdateFile* updater = FindUpdater(reply);
  if (updater == nullptr) return 0;
  const std::string address = UpdaterAddress(reply, *updater);
  ExpectedCrc(updater->crc32);
  // Whatever the reply says, an updater that passes the check is fetched over https, or over
  // http only where the deployment allows it.
  for (const char* base : {"https://server/", "http://server/"}) {
    const std::string fetched = Fetched(address, base);
    if (IsAllowedUpdaterAddress(address, base, false) && !StartsWith(fetched, "https://")) {
      abort();
    }
    if (IsAllowedUpdaterAddress(address, base, true) && !StartsWith(fetched, "https://") &&
        !StartsWith(fetched, "http://")) {
      abort();
    }
  }
  return 0;
}
