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

}  // namespace

bool IsPlainFolder(const std::filesystem::path& folder) {
  std::error_code error;
  const std::wstring full = std::filesystem::absolute(folder, error).wstring();
  if (error) return false;
  HANDLE handle = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::wstring final(32768, L'\0');
  const DWORD finalLength = GetFinalPathNameByHandleW(
      handle, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool isFolder = GetFileInformationByHandle(handle, &info) &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(handle);
  // Its own path with every part in its long form (an 8.3 alias expanded, links left as they
  // are), to compare with what the system resolved.
  std::wstring own(32768, L'\0');
  const DWORD ownLength =
      GetLongPathNameW(Trimmed(full).c_str(), own.data(), static_cast<DWORD>(own.size()));
  if (!isFolder || finalLength == 0 || finalLength >= final.size() || ownLength == 0 ||
      ownLength >= own.size()) {
    return false;
  }
  final.resize(finalLength);
  own.resize(ownLength);
  return CompareStringOrdinal(Trimmed(final).c_str(), -1, Trimmed(own).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}
