#include "client_data_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "folder_rule.h"

// From the system's record, not the LOCALAPPDATA variable, which whoever starts the process
// sets; and never the current folder: the program usually runs from the user's Downloads, where
// anybody may plant a file.
std::wstring ClientDataFolder() {
  PWSTR base = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base))) folder = base;
  CoTaskMemFree(base);
  if (folder.empty()) return folder;
  if (folder.back() == L'\\') folder.pop_back();
  folder += L"\\Korvessa";
  if (!IsAllowedUserFolder(folder.c_str())) return std::wstring();
  return folder + L"\\";
}

std::wstring SupportLogFolder() {
  const std::wstring data = ClientDataFolder();
  return data.empty() ? data : data + L"logs\\";
}
