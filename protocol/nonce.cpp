#include "nonce.h"

#include <cstdio>
#include <ctime>

#include "platform.h"
#include "random15.h"

void FormatNonce(unsigned tick, int random, char* out) {
  snprintf(out, kNonceSize, "%d%d", static_cast<int>(tick), random % 100000);
}

void MakeNonce(char* out) {
  SeedRandom15(static_cast<unsigned>(time(nullptr)));
  const int random = NextRandom15();
  FormatNonce(TickCountMs(), random, out);
}
