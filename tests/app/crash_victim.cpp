// Installs the crash handler with the arguments it is given, lets the reporter beside it pass
// the publisher check the client makes, and then crashes:
//   crash_victim.exe <app name or "-"> <reporter command> [extra argument]
// Its exit code tells what the installed filter answered: 10 when it handled the crash (a dump
// was written), 11 when it passed the crash on, 3 when no filter was installed.
#include <windows.h>

#include <cstring>

#include "crash_handler.h"
#include "deployment_settings.h"

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER g_installed = nullptr;

// Stands in for what the system does after the filter, and ends the process at once as the
// system does (an exit that ran the DLLs' detach code in a crashed process could crash again).
// Wine would instead ask in a message box whether to debug a crash passed on, once user32 is
// loaded (the publisher check loads it), and that waits forever on the virtual display.
LONG WINAPI EndWithTheFilterAnswer(EXCEPTION_POINTERS* exception) {
  const UINT code = !g_installed                                          ? 3
                    : g_installed(exception) == EXCEPTION_EXECUTE_HANDLER ? 10
                                                                          : 11;
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* appName = strcmp(argv[1], "-") == 0 ? nullptr : argv[1];
  InstallCrashHandler(appName, argv[2], argc > 3 ? argv[3] : nullptr);
  TrustCrashReporter(kUpdaterPublisherKeySha256);
  g_installed = SetUnhandledExceptionFilter(EndWithTheFilterAnswer);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}
