// A library named like the engine that exports none of its entry points.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI NotAnEngine() {
  return TRUE;
}
