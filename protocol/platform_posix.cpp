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
