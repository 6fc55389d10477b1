#include "package_address.h"

#include <algorithm>

#include "control_characters.h"

namespace {

bool StartsWithFolded(const std::wstring& text, const wchar_t* lowerPrefix) {
  size_t i = 0;
  for (; lowerPrefix[i] != L'\0'; ++i) {
    if (i >= text.size()) return false;
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

// The host of the authority that starts at hostAt: after any user information, before the
// port. "https://@/x", "https://:443/" and "https://u@:1/" name none.
bool NamesHost(const std::wstring& url, size_t hostAt) {
  const size_t end = std::min(url.find_first_of(L"/?#", hostAt), url.size());
  std::wstring authority = url.substr(hostAt, end - hostAt);
  const size_t user = authority.rfind(L'@');
  if (user != std::wstring::npos) authority.erase(0, user + 1);
  if (!authority.empty() && authority[0] == L'[') return authority.size() > 2;
  return !authority.empty() && authority[0] != L':';
}

}  // namespace

bool IsAllowedPackageAddress(const std::wstring& url, bool allowHttp) {
  if (HasControlCharacter(url)) return false;
  if (StartsWithFolded(url, L"https://")) return NamesHost(url, 8);
  if (allowHttp && StartsWithFolded(url, L"http://")) return NamesHost(url, 7);
  return false;
}
