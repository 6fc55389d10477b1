#include "file_name_key.h"

#include <windows.h>

std::wstring FileNameKey(std::wstring_view path) {
  std::wstring key(path);
  for (wchar_t& c : key) {
    if (c == L'/') c = L'\\';
  }
  // Upper case, as the file system folds names itself; without LCMAP_LINGUISTIC_CASING the
  // mapping is the system's file-system table, the same for every locale.
  std::wstring upper(key.size(), L'\0');
  if (key.empty() || LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.data(),
                                   static_cast<int>(key.size()), upper.data(),
                                   static_cast<int>(upper.size()), nullptr, nullptr, 0) == 0) {
    return key;
  }
  return upper;
}

std::u16string FileNameKey(std::u16string_view path) {
  const std::wstring key =
      FileNameKey(std::wstring_view(reinterpret_cast<const wchar_t*>(path.data()), path.size()));
  return std::u16string(key.begin(), key.end());
}
