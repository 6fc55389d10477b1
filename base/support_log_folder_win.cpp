#include "support_log_folder.h"

#include <windows.h>

// Per user and never the current folder: the program usually runs from the user's Downloads,
// where anybody may plant a file.
std::wstring ClientDataFolder() {
  wchar_t base[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
  // A longer value could not hold a file's path anyway.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring folder(base, length);
  if (folder.back() == L'\\') folder.pop_back();
  return folder + L"\\Korvessa\\";
}

std::wstring SupportLogFolder() {
  const std::wstring data = ClientDataFolder();
  return data.empty() ? data : data + L"logs\\";
}
