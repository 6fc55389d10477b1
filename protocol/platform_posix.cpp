#include <time.h>

#include <cstdio>

#include "platform.h"
#include "utf8.h"

unsigned TickCountMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<unsigned>(static_cast<unsigned long long>(now.tv_sec) * 1000u +
                               static_cast<unsigned long long>(now.tv_nsec) / 1000000u);
}

bool WriteWholeFile(const char* path, const void* data, size_t length) {
  FILE* file = fopen(path, "wb");
  if (!file) return false;
  const bool written = fwrite(data, 1, length, file) == length;
  return fclose(file) == 0 && written;
}

// Native builds serve the tests and tools, which speak UTF-8; a Windows client reads its ANSI
// code page instead. As in a code page's conversion, invalid text gives nothing and a character
// that cannot be written becomes '?'.
std::wstring WideFromThreadAnsi(const std::string& text) {
  return IsWellFormedUtf8(text) ? WideFromUtf8(text) : std::wstring();
}

std::string ThreadAnsiFromWide(const std::wstring& text) {
  std::wstring written = text;
  for (wchar_t& c : written) {
    const auto code = static_cast<unsigned>(c);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) c = L'?';
  }
  return Utf8FromWide(written);
}
