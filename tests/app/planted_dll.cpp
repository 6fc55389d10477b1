// A DLL that a web page might drop into the Downloads folder under a system DLL's name, or in
// place of the download engine (it exports the engine's names too). Loaded into any process, it
// leaves "<its own path>.loaded" beside itself, which a test looks for.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 8];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcatW(path, L".loaded");
  HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  return TRUE;
}

extern "C" {
__declspec(dllexport) BOOL WINAPI XL_Init() {
  return TRUE;
}
__declspec(dllexport) BOOL WINAPI XL_UnInit() {
  return TRUE;
}
__declspec(dllexport) void* WINAPI XL_CreateTask(void*) {
  return nullptr;
}
__declspec(dllexport) BOOL WINAPI XL_StartTask(void*) {
  return FALSE;
}
__declspec(dllexport) BOOL WINAPI XL_QueryTaskInfoEx(void*, void*) {
  return FALSE;
}
}
