// Writes a minidump and starts the error reporter when an exception goes unhandled.
//
// The dump goes to "<app>_<month>-<day>_<hour>-<minute>-<second>.dmp" in the current folder.
// The reporter is started with "<reporter command>,<dump name>[,<extra>]" whether or not the
// dump could be written (the reporter checks for the file), also when no DbgHelp was found.
// Nothing is shown to the user.
#pragma once

#include <windows.h>

// Records what the filter needs and installs it as the top-level exception filter. appName
// (or "Application" when null) is referenced, not copied: keep it alive. reporterCommand and
// extra are copied; an empty reporterCommand starts no reporter. A text of 260 characters or
// more is dropped rather than cut, since a cut command could name another program.
void InstallCrashHandler(const char* appName, const char* reporterCommand, const char* extra);

// The filter itself: EXCEPTION_EXECUTE_HANDLER when a dump was written, else
// EXCEPTION_CONTINUE_SEARCH.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception);

// "<app>_<M>-<D>_<h>-<m>-<s>.dmp" without leading zeros. False when it does not fit.
bool FormatDumpFileName(const char* appName, const SYSTEMTIME& time, char* out, int size);
