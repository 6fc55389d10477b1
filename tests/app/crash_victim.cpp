// Installs the crash handler with the arguments it is given and then crashes:
//   crash_victim.exe <app name or "-"> <reporter command> [extra argument]
#include <cstring>

#include "crash_handler.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* appName = strcmp(argv[1], "-") == 0 ? nullptr : argv[1];
  InstallCrashHandler(appName, argv[2], argc > 3 ? argv[3] : nullptr);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
