#include "download_folder.h"

#include <shlobj.h>

#include <string>
#include <utility>
#include <vector>

#include "folder_rule.h"
#include "plain_folder.h"
#include "user_access.h"

namespace {

constexpr DWORD kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_BROWSEFORCOMPUTER;

bool CopyFolder(const wchar_t* from, wchar_t folder[kFolderUnits]) {
  folder[0] = L'\0';
  if (from == nullptr || wcslen(from) >= static_cast<size_t>(kFolderUnits)) return false;
  wcscpy(folder, from);
  return folder[0] != L'\0';
}

// The stored value's real length: GetPrivateProfileStringW cuts what does not fit silently.
bool StoredFolderFits(const wchar_t* configPath) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetPrivateProfileStringW(L"soft", L"DriveUrlW2V", L"", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), configPath);
  return length < static_cast<DWORD>(kFolderUnits);
}

bool DownloadsKnownFolder(wchar_t folder[kFolderUnits]) {
  PWSTR path = nullptr;
  const bool found = SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path)) &&
                     CopyFolder(path, folder);
  CoTaskMemFree(path);
  return found;
}

// The item selected in its folder's window, or the folder where the item does not exist.
void ShowInFolderWindow(const std::wstring& path) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  PIDLIST_ABSOLUTE item = nullptr;
  if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr))) {
    SHParseDisplayName(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr, &item, 0,
                       nullptr);
  }
  if (item != nullptr) {
    SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    CoTaskMemFree(item);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

ItemShower& Shower() {
  static ItemShower shower = ShowInFolderWindow;
  return shower;
}

}  // namespace

bool InitialDownloadFolder(const wchar_t* saved, const wchar_t* configPath,
                           wchar_t folder[kFolderUnits]) {
  const size_t length = saved != nullptr ? wcslen(saved) : 0;
  if (length > 0 && IsAllowedUserFolder(saved) &&
      (length + 1 < static_cast<size_t>(kFolderUnits) ||
       (configPath != nullptr && StoredFolderFits(configPath)))) {
    if (CopyFolder(saved, folder)) return true;
  }
  // The user's Downloads folder is the user's to set, also to the Windows folder: it is judged
  // by the same rule. Without an allowed one there is no folder, and a download says so.
  if (DownloadsKnownFolder(folder) && IsAllowedUserFolder(folder)) return true;
  folder[0] = L'\0';
  return false;
}

bool BrowseForDownloadFolder(HWND owner, wchar_t chosen[kFolderUnits]) {
  chosen[0] = L'\0';
  BROWSEINFOW browse = {};
  browse.hwndOwner = owner;
  browse.lpszTitle = L"选择文件路径";
  browse.ulFlags = kBrowseFlags;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse);
  if (item == nullptr) return false;
  if (!SHGetPathFromIDListW(item, chosen)) chosen[0] = L'\0';
  CoTaskMemFree(item);
  return true;
}

bool RememberDownloadFolder(const wchar_t* configPath, const wchar_t* folder) {
  return configPath != nullptr && configPath[0] != L'\0' && IsPlainFileTarget(configPath) &&
         WritePrivateProfileStringW(L"soft", L"DriveUrlW2V", folder, configPath) != 0;
}

bool ReadyDownloadFolder(const wchar_t* folder) {
  if (folder == nullptr || folder[0] == L'\0' || !IsAllowedUserFolder(folder)) return false;
  return MakePlainFolder(folder) && UserCouldWriteIn(folder);
}

void OpenItemLocation(const wchar_t* folder, const PackageItem& item) {
  std::wstring path = folder;
  // A drive's root comes with its backslash already.
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += item.name + item.extension;
  Shower()(path);
}

void SetItemShower(ItemShower shower) {
  Shower() = shower ? std::move(shower) : ShowInFolderWindow;
}
