#include <windows.h>

#include <shellapi.h>

#include <string>

#include "elevation.h"
#include "executable_folder.h"

namespace {

bool RelaunchElevated() {
  const std::wstring executable = ExecutablePath();
  const std::wstring folder = UsableFolderOf(executable);
  if (folder.empty()) return false;
  const std::wstring path = folder + executable.substr(executable.find_last_of(L'\\') + 1);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = path.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return false;
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  return true;
}

}  // namespace

ElevationSystem WindowsElevation() {
  return ElevationSystem{IsUserAdmin, IsVistaOrLater, RelaunchElevated, [] { ExitProcess(0); }};
}

bool EnsureElevated(const ElevationSystem& system) {
  if (system.isUserAdmin()) return true;
  // Before user account control a user runs with the rights the account has.
  if (!system.isVistaOrLater()) return true;
  if (!system.relaunchElevated()) return false;
  system.exitProcess();
  return false;
}

bool IsUserAdmin() {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                0, 0, 0, 0, 0, 0, &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

bool IsVistaOrLater() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  // GetVersionExW is deprecated in the headers but is what tells the major version here.
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) return false;
  return version.dwMajorVersion >= 6;
}
