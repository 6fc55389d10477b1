#include <windows.h>

#include "handle_owners.h"
#include "platform.h"

unsigned TickCountMs() {
  return GetTickCount();
}

bool WriteWholeFile(const char* path, const void* data, size_t length) {
  wchar_t widePath[MAX_PATH * 4];
  if (length > MAXDWORD ||
      MultiByteToWideChar(CP_THREAD_ACP, 0, path, -1, widePath, MAX_PATH * 4) == 0) {
    return false;
  }
  const UniqueHandle file(CreateFileW(widePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), data, static_cast<DWORD>(length), &written, nullptr) &&
         written == length;
}

std::wstring WideFromThreadAnsi(const std::string& text) {
  if (text.empty() || text.size() > 0x7FFFFFFF) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring wide(needed, L'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), length, wide.data(), needed);
  return wide;
}

std::string ThreadAnsiFromWide(const std::wstring& text) {
  if (text.empty() || text.size() > 0x7FFFFFFF) return std::string();
  const int length = static_cast<int>(text.size());
  const int needed =
      WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string narrow(needed, '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), length, narrow.data(), needed, nullptr,
                      nullptr);
  return narrow;
}
