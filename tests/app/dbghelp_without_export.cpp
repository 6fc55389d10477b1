// A DBGHELP.DLL that loads but has no MiniDumpWriteDump.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI SomethingElse() {
  return TRUE;
}
