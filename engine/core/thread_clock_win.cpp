#include <windows.h>

#include "thread_clock.h"

namespace {

double Seconds(const FILETIME& time) {
  ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
  return static_cast<double>(value.QuadPart) / 1e7;  // 100 ns units
}

}  // namespace

// Counted at the scheduler's tick (about 16 ms): coarse, but a window is at least 100 ms.
double ThreadCpuSeconds() {
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
}
