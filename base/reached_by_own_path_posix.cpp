#include "reached_by_own_path.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace {

// path made absolute and lexically normal in out (PATH_MAX); false when it does not fit.
bool NormalPath(const char* path, char* out) {
  char joined[PATH_MAX];
  if (path[0] == '/') {
    if (strlen(path) >= sizeof joined) return false;
    strcpy(joined, path);
  } else {
    if (getcwd(joined, sizeof joined) == nullptr) return false;
    const size_t used = strlen(joined);
    if (used + 1 + strlen(path) >= sizeof joined) return false;
    joined[used] = '/';
    strcpy(joined + used + 1, path);
  }
  size_t length = 0;
  out[length++] = '/';
  for (const char* part = joined; *part != '\0';) {
    while (*part == '/') ++part;
    const char* end = part;
    while (*end != '\0' && *end != '/') ++end;
    const size_t size = static_cast<size_t>(end - part);
    if (size == 2 && part[0] == '.' && part[1] == '.') {
      while (length > 1 && out[length - 1] != '/') --length;
      if (length > 1) --length;
    } else if (size > 0 && !(size == 1 && part[0] == '.')) {
      if (length > 1) out[length++] = '/';
      memcpy(out + length, part, size);
      length += size;
    }
    part = end;
  }
  out[length] = '\0';
  return true;
}

}  // namespace

bool ReachedByItsOwnPath(const char* path) {
  char own[PATH_MAX];
  char resolved[PATH_MAX];
  return path != nullptr && path[0] != '\0' && NormalPath(path, own) &&
         realpath(path, resolved) != nullptr && strcmp(own, resolved) == 0;
}
