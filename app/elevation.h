// Administrator rights: the client installs into folders of the system and relaunches itself
// elevated when started without them.
#pragma once

#include <functional>

// What elevation asks of the system; tests give their own answers.
struct ElevationSystem {
  std::function<bool()> isUserAdmin;
  std::function<bool()> isVistaOrLater;
  // Starts the running executable again with the "runas" verb; false with the system's error
  // when it could not (the user declined the prompt: ERROR_CANCELLED).
  std::function<bool()> relaunchElevated;
  // Ends this process with exit code 0; does not return.
  std::function<void()> exitProcess;
};

// The real system.
ElevationSystem WindowsElevation();

// True when start-up may go on in this process; false when it must end (not an administrator
// and the relaunch failed or was declined). Does not return when it started the elevated copy.
bool EnsureElevated(const ElevationSystem& system = WindowsElevation());

// True when the process token is a member of the built-in Administrators group.
bool IsUserAdmin();
// True on Windows Vista and later (major version 6 or more): there is user account control.
bool IsVistaOrLater();
