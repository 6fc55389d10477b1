// The process's first code, before the C runtime starts: the client runs as administrator, most
// often from the user's Downloads folder, where any web page may have dropped a DLL named like
// a system one. Windows looks in the program's folder first for every DLL that is not one of
// its KnownDLLs, so from here on DLLs come from System32 only. The non-KnownDLL system DLLs the
// client imports are delay-loaded (cmake/DelayLoad.cmake), so none of them is looked up before
// this has run.
#include <windows.h>

extern "C" int WinMainCRTStartup();

namespace {

void RestrictDllSearchToSystem32() {
  // Resolved at run time: a Windows 7 without its 2011 loader update lacks it, and there the
  // current folder is at least taken off the search.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

}  // namespace

extern "C" int KorvessaEntry() {
  RestrictDllSearchToSystem32();
  return WinMainCRTStartup();
}
