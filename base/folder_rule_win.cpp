#include "folder_rule.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "handle_owners.h"
#include "user_access.h"

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// "X:\..." with nothing in it that names a stream, a device or a share; checked before the path
// is ever opened, since opening a share's path already connects to it.
bool IsPlainDrivePath(const std::wstring& path) {
  if (path.size() < 3 || path.size() >= MAX_PATH) return false;
  const wchar_t drive = path[0];
  if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z')) || path[1] != L':' ||
      !IsSeparator(path[2])) {
    return false;
  }
  for (size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c < 0x20 || c == 0x7F || (i > 1 && c == L':') || c == L'*' || c == L'?' || c == L'"' ||
        c == L'<' || c == L'>' || c == L'|') {
      return false;
    }
  }
  return true;
}

bool IsLocalDrive(const std::wstring& path) {
  const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
  const UINT type = GetDriveTypeW(root);
  return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring result(full, length);
  while (result.size() > 3 && IsSeparator(result.back())) result.pop_back();
  return result;
}

// What an existing path resolves to through links and junctions, as "X:\..." or "\\server\..."
// for a share; empty when it cannot be opened.
std::wstring ResolvedPath(const std::wstring& existing) {
  const UniqueHandle handle(CreateFileW(existing.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  if (!handle) return std::wstring();
  wchar_t resolved[MAX_PATH + 8];
  const DWORD length =
      GetFinalPathNameByHandleW(handle.Get(), resolved, MAX_PATH + 8, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= MAX_PATH + 8) return std::wstring();
  std::wstring result(resolved, length);
  if (result.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + result.substr(8);
  if (result.rfind(L"\\\\?\\", 0) == 0) result.erase(0, 4);
  return result;
}

// The nearest part of full that exists, and the rest.
void SplitExisting(const std::wstring& full, std::wstring* existing, std::wstring* rest) {
  *existing = full;
  rest->clear();
  while (existing->size() > 3 && GetFileAttributesW(existing->c_str()) == INVALID_FILE_ATTRIBUTES) {
    const size_t cut = existing->find_last_of(L"\\/");
    *rest = existing->substr(cut) + *rest;
    existing->erase(cut < 3 ? 3 : cut);
  }
}

// full with its nearest existing part resolved and the rest appended as it stands.
std::wstring ResolvedFolder(const std::wstring& full) {
  std::wstring existing;
  std::wstring rest;
  SplitExisting(full, &existing, &rest);
  const std::wstring resolved = ResolvedPath(existing);
  if (resolved.empty()) return std::wstring();
  if (IsSeparator(resolved.back()) && !rest.empty()) {
    return resolved + rest.substr(1);
  }
  return resolved + rest;
}

bool IsUnder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                           static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return path.size() == folder.size() || IsSeparator(path[folder.size()]) ||
         IsSeparator(folder.back());
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// The folders of the system and of installed programs: a download there would put a file
// where Windows and every program look for their own, which only an administrator may do.
// Also the system drive's root, where a file is found by programs that look in the current
// folder. A folder the system does not tell counts as refused.
bool IsUnderSystemFolder(const std::wstring& path) {
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length < 3 || length >= MAX_PATH) return true;
  const std::wstring systemRoot(windows, 3);
  if (CompareStringOrdinal(path.c_str(), -1, systemRoot.c_str(), -1, TRUE) == CSTR_EQUAL) {
    return true;
  }
  const std::wstring folders[] = {std::wstring(windows, length), KnownFolder(FOLDERID_ProgramFiles),
                                  KnownFolder(FOLDERID_ProgramFilesX86),
                                  KnownFolder(FOLDERID_ProgramData)};
  for (const std::wstring& folder : folders) {
    if (folder.empty()) return true;
    if (IsUnder(path, folder) || IsUnder(path, ResolvedPath(folder))) return true;
  }
  return false;
}

bool IsAllowedLocalPath(const std::wstring& path) {
  return IsPlainDrivePath(path) && IsLocalDrive(path) && !IsUnderSystemFolder(path);
}

}  // namespace

bool IsAllowedUserFolder(const wchar_t* folder) {
  if (folder == nullptr || !IsPlainDrivePath(folder)) return false;
  const std::wstring full = FullPath(folder);
  if (!IsAllowedLocalPath(full)) return false;
  const std::wstring resolved = ResolvedFolder(full);
  if (!IsAllowedLocalPath(resolved)) return false;
  // Where it leads, as far as it exists: what is missing would be made in the nearest part.
  std::wstring existing;
  std::wstring rest;
  SplitExisting(resolved, &existing, &rest);
  return UserCouldWriteIn(existing);
}

std::wstring ResolvedUserFolder(const wchar_t* folder) {
  if (folder == nullptr || !IsPlainDrivePath(folder)) return std::wstring();
  const std::wstring full = FullPath(folder);
  return full.empty() ? std::wstring() : ResolvedFolder(full);
}
