#include "user_access.h"

#include <windows.h>

#include <aclapi.h>

#include "handle_owners.h"

namespace {

TOKEN_ELEVATION_TYPE ElevationTypeOf(HANDLE token) {
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size)) {
    return TokenElevationTypeDefault;
  }
  return type;
}

// The token to judge with, an identification token: the unelevated one of this user when the
// process runs elevated by user account control. Without one (user account control off, a
// process that was never elevated) nobody stands between the user and this process's rights,
// and its own token judges.
HANDLE JudgingToken() {
  UniqueHandle own;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, own.Receive())) {
    return nullptr;
  }
  if (ElevationTypeOf(own.Get()) == TokenElevationTypeFull) {
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    if (GetTokenInformation(own.Get(), TokenLinkedToken, &linked, sizeof linked, &size)) {
      UniqueHandle linkedToken(linked.LinkedToken);
      if (ElevationTypeOf(linkedToken.Get()) == TokenElevationTypeLimited) {
        return linkedToken.Release();
      }
    }
  }
  HANDLE duplicate = nullptr;
  if (!DuplicateToken(own.Get(), SecurityIdentification, &duplicate)) return nullptr;
  return duplicate;
}

}  // namespace

bool UserCouldWriteIn(const std::wstring& folder) {
  // Made once: the process's tokens do not change while it runs.
  static const HANDLE token = JudgingToken();
  if (token == nullptr) return false;
  // The folder itself, not where a link at it leads.
  const UniqueHandle handle(
      CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle.Get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  // With its integrity label, which keeps a medium-integrity user out of a high-labelled folder
  // whatever its access list says.
  UniqueLocal<PSECURITY_DESCRIPTOR> security;
  const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                     DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION;
  if (GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, parts, nullptr, nullptr, nullptr, nullptr,
                      security.Receive()) != ERROR_SUCCESS) {
    return false;
  }
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  PRIVILEGE_SET privileges = {};
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  const BOOL checked = AccessCheck(security.Get(), token, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                   &mapping, &privileges, &privilegesSize, &granted, &allowed);
  return checked && allowed;
}
