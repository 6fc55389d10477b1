#include "random15.h"

namespace {

thread_local unsigned t_state = 1;

}  // namespace

void SeedRandom15(unsigned seed) {
  t_state = seed;
}

int NextRandom15() {
  t_state = t_state * 214013u + 2531011u;
  return static_cast<int>((t_state >> 16) & 0x7FFF);
}
