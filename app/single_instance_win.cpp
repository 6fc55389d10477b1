#include "single_instance.h"

#include "window_messages.h"

SingleInstance::SingleInstance(const wchar_t* name) {
  mutex_ = CreateMutexW(nullptr, FALSE, name);
  // A mutex made by an instance with other rights cannot be opened, but it is there all the same.
  first_ = mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool HandOverToRunningInstance(const wchar_t* windowClass, const wchar_t* title, DWORD waitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND running = FindWindowW(windowClass, title)) {
      PostMessageW(running, WM_BRING_TO_FRONT, 0, 0);
      return true;
    }
    if (GetTickCount() - start >= waitMs) return false;
    Sleep(50);
  }
}
