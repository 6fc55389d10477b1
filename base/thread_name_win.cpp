#include "thread_name.h"

#include <windows.h>

#include <string>

void NameThisThread(const char* name) {
  // Looked up rather than imported: Windows 7 has no thread names, and a missing import would
  // keep every program that links this from loading there.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto setDescription = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (setDescription == nullptr) return;
  const std::wstring wide(name, name + std::char_traits<char>::length(name));  // ASCII
  setDescription(GetCurrentThread(), wide.c_str());
}
