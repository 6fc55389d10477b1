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

std::string ThreadAnsiFromWide(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) {
    auto code = static_cast<unsigned>(c);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = '?';
    if (code < 0x80) {
      narrow.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      narrow.push_back(static_cast<char>(0xC0 | (code >> 6)));
      narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      narrow.push_back(static_cast<char>(0xE0 | (code >> 12)));
      narrow.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      narrow.push_back(static_cast<char>(0xF0 | (code >> 18)));
      narrow.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      narrow.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return narrow;
}
