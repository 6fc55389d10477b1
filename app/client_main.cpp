// Entry point of the client. Start-up grows here as its parts arrive; until the main window
// exists it installs the crash handler and ends.
#include <windows.h>

#include "crash_handler.h"

namespace {

constexpr char kAppName[] = "Client";
constexpr char kReporterCommand[] = "./ErrorReporter.exe quillfent.ini";

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  InstallCrashHandler(kAppName, kReporterCommand, nullptr);
  return 0;
}
