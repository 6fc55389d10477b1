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

// Into out (units long), path in the form GetLongPathNameW reads right: without a prefix where
// it fits in MAX_PATH, since Wine's hands back any "\\?\" path exactly as given (short parts,
// letter case and all, even one that does not exist), and with one where it is longer, since
// Windows reads no longer plain path. False when it does not fit.
bool AskedForm(const wchar_t* path, wchar_t* out, size_t units) {
  const size_t length = wcslen(path);
  if (length + 8 >= units) return false;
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

enum class Answer { kReached, kElsewhere, kUnknown, kTooLong };

// The question with buffers of Units: a short path is answered in a small frame, which a crash
// filter on a thread whose stack overflowed still has; only a long one needs the system's
// longest path twice over.
template <DWORD Units>
Answer Ask(void* handle, const wchar_t* path) {
  wchar_t final[Units];
  const DWORD finalLength =
      GetFinalPathNameByHandleW(handle, final, Units, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (finalLength >= Units) return Answer::kTooLong;
  if (finalLength == 0) {
    return GetLastError() == ERROR_MORE_DATA && Units < kPathUnits ? Answer::kTooLong
                                                                   : Answer::kUnknown;
  }
  // path with every part in its long form (an 8.3 alias expanded, links left as they are);
  // where the system cannot expand it (a folder on the way that may not be listed), as it is
  // spelt.
  wchar_t own[Units];
  const DWORD expanded = AskedForm(path, own, Units) ? GetLongPathNameW(own, own, Units) : 0;
  if (expanded >= Units) return Answer::kTooLong;
  if (expanded == 0) {
    const size_t length = wcsnlen(path, Units);
    if (length >= Units) return Answer::kTooLong;
    wmemcpy(own, path, length);
    own[length] = L'\0';
  }
  wchar_t* resolved = Unprefixed(final);
  wchar_t* named = Unprefixed(own);
  const size_t resolvedLength = Tidied(resolved);
  const size_t namedLength = Tidied(named);
  return namedLength > 0 && CompareStringOrdinal(resolved, static_cast<int>(resolvedLength), named,
                                                 static_cast<int>(namedLength), TRUE) == CSTR_EQUAL
             ? Answer::kReached
             : Answer::kElsewhere;
}

__attribute__((noinline)) Answer AskLong(void* handle, const wchar_t* path) {
  return Ask<kPathUnits>(handle, path);
}

}  // namespace

bool ReachedByItsOwnPath(void* handle, const wchar_t* path, bool* finalPathUnknown) {
  if (finalPathUnknown != nullptr) *finalPathUnknown = false;
  if (path == nullptr || path[0] == L'\0') return false;
  Answer answer = Ask<MAX_PATH + 8>(handle, path);
  if (answer == Answer::kTooLong) answer = AskLong(handle, path);
  if (answer == Answer::kUnknown || answer == Answer::kTooLong) {
    if (finalPathUnknown != nullptr) *finalPathUnknown = true;
    return false;
  }
  return answer == Answer::kReached;
}
