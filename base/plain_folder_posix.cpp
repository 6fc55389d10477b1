#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "plain_folder.h"
#include "reached_by_own_path.h"

bool IsPlainFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::string own = std::filesystem::absolute(folder, error).string();
  if (error) return false;
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  struct stat info {};
  if (lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  return ReachedByItsOwnPath(own.c_str());
}

bool IsPlainFileTarget(const std::filesystem::path& path) {
  if (!path.has_parent_path() || !IsPlainFolder(path.parent_path())) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode) && info.st_nlink == 1;
}
