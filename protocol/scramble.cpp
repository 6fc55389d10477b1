#include "scramble.h"

void ScrambleBuffer(unsigned char* data, int length) {
  for (int i = 0; i < length; ++i) {
    const unsigned b = data[i];
    data[i] = static_cast<unsigned char>(~((b << 4) | (b >> 4)) & 0xFF);
  }
}
