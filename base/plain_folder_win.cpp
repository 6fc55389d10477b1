#include "plain_folder.h"

#include <windows.h>

#include <string>

#include "handle_owners.h"
#include "reached_by_own_path.h"

namespace {

// A share's links are followed on its server, out of this system's sight: the path it reports
// is the share's own whatever they led to.
bool OnAShare(const std::wstring& full) {
  return full.rfind(L"\\\\?\\UNC\\", 0) == 0 ||
         (full.rfind(L"\\\\", 0) == 0 && full.rfind(L"\\\\?\\", 0) != 0);
}

}  // namespace

bool IsPlainFolder(const std::filesystem::path& folder) {
  std::error_code error;
  const std::wstring full = std::filesystem::absolute(folder, error).wstring();
  if (error || OnAShare(full)) return false;
  const UniqueHandle handle(CreateFileW(
      full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle.Get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         ReachedByItsOwnPath(handle.Get(), full.c_str());
}

bool IsPlainFileTarget(const std::filesystem::path& path) {
  if (!path.has_parent_path() || !IsPlainFolder(path.parent_path())) return false;
  std::error_code error;
  const std::wstring full = std::filesystem::absolute(path, error).wstring();
  if (error) return false;
  // The name itself, not what a link of that name leads to; where the system follows one all
  // the same (Wine does), the path it resolved tells.
  const UniqueHandle handle(CreateFileW(
      full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return GetLastError() == ERROR_FILE_NOT_FOUND;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle.Get(), &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
         info.nNumberOfLinks == 1 && ReachedByItsOwnPath(handle.Get(), full.c_str());
}
