// Starting other programs and web pages through the shell: Explorer on a finished download and
// the browser on the support links. Tests put a recorder in its place, so that nothing really
// opens while they run.
#pragma once

#include <functional>

using ShellRunner = std::function<void(const wchar_t* verb, const wchar_t* file,
                                       const wchar_t* parameters, int show)>;

// ShellExecuteW with no owner window and no working folder; its result is not reported.
void ShellOpen(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show);

// Puts runner in place of ShellExecuteW for every later ShellOpen; nullptr puts it back.
void SetShellRunner(ShellRunner runner);
