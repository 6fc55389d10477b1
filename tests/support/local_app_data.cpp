/*
 * Swaps a per-user registry value for a folder of the caller's and, on destruction, writes the
 * earlier text back, or deletes the value when none was read.
 */
#include "local_app_data.h"

#include <windows.h>

namespace {

constexpr wchar_t kKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kValue[] = L"Local AppData";

void SetValue(const std::wstring& text) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_EXPAND_SZ, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

LocalAppDataRedirect::LocalAppDataRedirect(const std::wstring& folder) {
  wchar_t old[MAX_PATH * 2];
  DWORD bytes = sizeof old;
  // RRF_NOEXPAND returns text such as %USERPROFILE% unexpanded, so the destructor puts back the
  // same text.
  hadValue_ = RegGetValueW(HKEY_CURRENT_USER, kKey, kValue,
                           RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, old,
                           &bytes) == ERROR_SUCCESS;
  if (hadValue_) old_ = old;
  std::wstring path = folder;
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  SetValue(path);
}

LocalAppDataRedirect::~LocalAppDataRedirect() {
  if (hadValue_) {
    SetValue(old_);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
  }
}
