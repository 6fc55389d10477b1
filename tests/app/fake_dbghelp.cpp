// A DBGHELP.DLL for the executable's folder whose MiniDumpWriteDump writes a marker, so a test
// can tell it was chosen over the system's copy.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI
    MiniDumpWriteDump(HANDLE, DWORD, HANDLE file, int, void*, void*, void*) {
  static const char kMarker[] = "FAKEDUMP";
  DWORD written = 0;
  return WriteFile(file, kMarker, sizeof kMarker - 1, &written, nullptr);
}
