#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "record_key.h"

namespace {

constexpr size_t kKeyBytes = 32;

bool ReadKey(const std::string& path, std::string* key) {
  std::ifstream in(path, std::ios::binary);
  key->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return key->size() == kKeyBytes;
}

// A new key under a temporary name, linked into place only where none is: two processes that
// make one at once end up with the same, the first.
bool MakeKey(const std::string& path, std::string* key) {
  std::ifstream random("/dev/urandom", std::ios::binary);
  std::string made(kKeyBytes, '\0');
  if (!random.read(made.data(), static_cast<std::streamsize>(made.size()))) return false;
  const std::string temporary = path + "." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, made.data(), made.size()) == static_cast<ssize_t>(made.size());
  close(fd);
  const bool linked = written && link(temporary.c_str(), path.c_str()) == 0;
  unlink(temporary.c_str());
  if (linked) {
    *key = made;
    return true;
  }
  return ReadKey(path, key);
}

}  // namespace

bool LoadEngineRecordKey(std::string* key) {
  const char* home = getenv("HOME");
  if (home == nullptr || *home == '\0') return false;
  // A new account has no ~/.local yet: each folder on the way is made.
  std::string folder = home;
  for (const char* part : {"/.local", "/share", "/korvessa"}) {
    folder += part;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  const std::string path = folder + "/engine.key";
  return ReadKey(path, key) || MakeKey(path, key);
}
