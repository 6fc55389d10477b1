#include <time.h>

#include <cstdio>

#include "platform.h"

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
// code page instead.
std::wstring WideFromThreadAnsi(const std::string& text) {
  std::wstring wide;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80         ? 0
                      : (lead >> 5) == 6  ? 1
                      : (lead >> 4) == 14 ? 2
                      : (lead >> 3) == 30 ? 3
                                          : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return std::wstring();
    unsigned code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return std::wstring();
      code = (code << 6) | (next & 0x3F);
    }
    wide.push_back(static_cast<wchar_t>(code));
    i += extra + 1;
  }
  return wide;
}
