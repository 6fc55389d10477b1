// A DBGHELP.DLL planted in the executable's folder whose MiniDumpWriteDump writes a marker, so a
// test can tell whether it was loaded instead of the system's copy.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI
    MiniDumpWriteDump(HANDLE, DWORD, HANDLE file, int, void*, void*, void*) {
  static const char kMarker[] = "FAKEDUMP";
  DWORD written = 0;
  return WriteFile(file, kMarker, sizeof kMarker - 1, &written, nullptr);
}
