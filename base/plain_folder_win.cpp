#include "plain_folder.h"

#include <windows.h>

#include <string>

namespace {

// The path as Windows spells it, in the \\?\ form, with no separator at the end but a root's.
std::wstring Trimmed(std::wstring path) {
  if (path.rfind(L"\\\\?\\", 0) != 0) path = L"\\\\?\\" + path;
  while (path.size() > 7 && path.back() == L'\\') path.pop_back();  // "\\?\C:\" keeps its own
  return path;
}

// Whether the file or folder open as handle is what full names by its own path: the path the
// system resolved for the handle compared with full in its long form (an 8.3 alias expanded,
// links left as they are).
bool ReachedByItsOwnPath(HANDLE handle, const std::wstring& full) {
  std::wstring final(32768, L'\0');
  const DWORD finalLength = GetFinalPathNameByHandleW(
      handle, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  std::wstring own(32768, L'\0');
  // The prefix only where it is needed: Wine's GetLongPathNameW leaves a prefixed path as it is,
  // short names and all.
  const std::wstring asked = full.size() < MAX_PATH ? full : Trimmed(full);
  const DWORD ownLength =
      GetLongPathNameW(asked.c_str(), own.data(), static_cast<DWORD>(own.size()));
  if (finalLength == 0 || finalLength >= final.size() || ownLength == 0 ||
      ownLength >= own.size()) {
    return false;
  }
  final.resize(finalLength);
  own.resize(ownLength);
  return CompareStringOrdinal(Trimmed(final).c_str(), -1, Trimmed(own).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

bool IsPlainFolder(const std::filesystem::path& folder) {
  std::error_code error;
  const std::wstring full = std::filesystem::absolute(folder, error).wstring();
  if (error) return false;
  HANDLE handle = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool plain = GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     ReachedByItsOwnPath(handle, full);
  CloseHandle(handle);
  return plain;
}

bool IsPlainFileTarget(const std::filesystem::path& path) {
  if (!path.has_parent_path() || !IsPlainFolder(path.parent_path())) return false;
  std::error_code error;
  const std::wstring full = std::filesystem::absolute(path, error).wstring();
  if (error) return false;
  // The name itself, not what a link of that name leads to; where the system follows one all
  // the same (Wine does), the path it resolved tells.
  HANDLE handle = CreateFileW(
      full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool plain =
      GetFileInformationByHandle(handle, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      info.nNumberOfLinks == 1 && ReachedByItsOwnPath(handle, full);
  CloseHandle(handle);
  return plain;
}
