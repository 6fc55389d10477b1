#include "executable_folder.h"

#include <windows.h>

namespace {

// The longest path the system gives out, "\\?\" form included.
constexpr DWORD kLongestPath = 32768;

std::wstring ShortForm(const std::wstring& folder) {
  // The extended form lets the call read a path past MAX_PATH; it comes back in the same form.
  const bool share = folder.compare(0, 2, L"\\\\") == 0;
  const std::wstring prefix = share ? L"\\\\?\\UNC\\" : L"\\\\?\\";
  const std::wstring extended = prefix + (share ? folder.substr(2) : folder);
  std::wstring result(kLongestPath, L'\0');
  const DWORD length = GetShortPathNameW(extended.c_str(), result.data(), kLongestPath);
  if (length == 0 || length >= kLongestPath) return std::wstring();
  result.resize(length);
  if (result.compare(0, prefix.size(), prefix) != 0) return result;
  return (share ? L"\\\\" : L"") + result.substr(prefix.size());
}

}  // namespace

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= kLongestPath) return std::wstring();
    path.resize(path.size() * 2);
  }
}

std::wstring UsableFolderOf(const std::wstring& executablePath) {
  const size_t slash = executablePath.find_last_of(L'\\');
  if (slash == std::wstring::npos) return std::wstring();
  const std::wstring folder = executablePath.substr(0, slash + 1);
  if (folder.size() <= kLongestFolder) return folder;
  std::wstring shortFolder = ShortForm(folder);
  if (!shortFolder.empty() && shortFolder.back() != L'\\') shortFolder += L'\\';
  return shortFolder.size() <= kLongestFolder ? shortFolder : std::wstring();
}

std::wstring ExecutableFolder() {
  return UsableFolderOf(ExecutablePath());
}
