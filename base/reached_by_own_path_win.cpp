#include <windows.h>

#include <cwchar>

#include "reached_by_own_path.h"

namespace {

// The longest path the system has: a final path or a long form is never cut.
constexpr DWORD kPathUnits = 32768;

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
  return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

// path in place without its "\\?\" prefix, "\\?\UNC\server\..." as "\\server\...", so that both
// sides of the comparison are spelt alike whichever form each came in. "\\.\" stays, so a device
// path never equals a final path.
wchar_t* Unprefixed(wchar_t* path) {
  if (StartsWith(path, L"\\\\?\\UNC\\")) {
    path[6] = L'\\';
    return path + 6;
  }
  return StartsWith(path, L"\\\\?\\") ? path + 4 : path;
}

// Forward slashes as the separators they are, and no separator at the end but a root's ("C:\").
size_t Tidied(wchar_t* path) {
  size_t length = wcslen(path);
  for (size_t i = 0; i < length; ++i) {
    if (path[i] == L'/') path[i] = L'\\';
  }
  while (length > 3 && path[length - 1] == L'\\') path[--length] = L'\0';
  return length;
}

// Into out, path in the form GetLongPathNameW reads right: without a prefix where it fits in
// MAX_PATH, since Wine's hands back any "\\?\" path exactly as given (short parts, letter case
// and all, even one that does not exist), and with one where it is longer, since Windows reads
// no longer plain path. False when it does not fit.
bool AskedForm(const wchar_t* path, wchar_t* out) {
  const size_t length = wcslen(path);
  if (length + 8 >= kPathUnits) return false;
  wmemcpy(out, path, length + 1);
  const wchar_t* plain = Unprefixed(out);
  const size_t plainLength = wcslen(plain);
  wmemmove(out, plain, plainLength + 1);
  if (plainLength < MAX_PATH) return true;
  const bool share = StartsWith(out, L"\\\\");
  const wchar_t* prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
  const size_t prefixLength = wcslen(prefix);
  wchar_t* rest = share ? out + 1 : out;
  wmemmove(out + prefixLength, rest, wcslen(rest) + 1);
  wmemcpy(out, prefix, prefixLength);
  return true;
}

// path with every part in its long form (an 8.3 alias expanded, links left as they are) into
// own; where the system cannot expand it (a folder on the way that may not be listed), as it is
// spelt.
void LongForm(const wchar_t* path, wchar_t* own) {
  const DWORD expanded = AskedForm(path, own) ? GetLongPathNameW(own, own, kPathUnits) : 0;
  if (expanded == 0 || expanded >= kPathUnits) {
    const size_t length = wcsnlen(path, kPathUnits - 1);
    wmemcpy(own, path, length);
    own[length] = L'\0';
  }
}

}  // namespace

bool ReachedByItsOwnPath(void* handle, const wchar_t* path, bool* finalPathUnknown) {
  if (finalPathUnknown != nullptr) *finalPathUnknown = false;
  if (path == nullptr || path[0] == L'\0') return false;
  wchar_t final[kPathUnits];
  const DWORD finalLength =
      GetFinalPathNameByHandleW(handle, final, kPathUnits, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (finalLength == 0 || finalLength >= kPathUnits) {
    if (finalPathUnknown != nullptr) *finalPathUnknown = true;
    return false;
  }
  wchar_t own[kPathUnits];
  LongForm(path, own);
  wchar_t* resolved = Unprefixed(final);
  wchar_t* named = Unprefixed(own);
  const size_t resolvedLength = Tidied(resolved);
  const size_t namedLength = Tidied(named);
  return namedLength > 0 && CompareStringOrdinal(resolved, static_cast<int>(resolvedLength), named,
                                                 static_cast<int>(namedLength), TRUE) == CSTR_EQUAL;
}
