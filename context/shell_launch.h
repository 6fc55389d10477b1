// Starting other programs and web pages through the shell: Explorer on a finished download and
// the browser on the support links. The client runs elevated and neither of them needs that:
// they are started by the desktop's shell, as the user it runs for. Where no desktop shell
// answers nothing is started: the user's file associations and default browser are the user's
// to set, and would run as administrator from here. Tests put a recorder in its place, so that
// nothing really opens while they run.
#pragma once

#include <functional>

using ShellRunner = std::function<bool(const wchar_t* verb, const wchar_t* file,
                                       const wchar_t* parameters, int show)>;

// Starts file with no owner window and no working folder; false when nothing was started.
bool ShellOpen(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show);

// Puts runner in place of the shell for every later ShellOpen; nullptr puts it back.
void SetShellRunner(ShellRunner runner);

// The ways a start can go; tests give their own.
struct ShellRoutes {
  // True when this process has administrator rights that its user's desktop does not.
  std::function<bool()> isElevated;
  // Asks the desktop's shell to start it; false when no desktop shell answered, and then
  // nothing was started.
  std::function<bool(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show)>
      throughDesktop;
  // ShellExecuteW in this process; false when it failed.
  ShellRunner here;
};

// The real system.
ShellRoutes WindowsShellRoutes();

// What ShellOpen does: when elevated, through the desktop's shell only, else here. False when
// nothing was started.
bool StartAsDesktopUser(const ShellRoutes& routes, const wchar_t* verb, const wchar_t* file,
                        const wchar_t* parameters, int show);
