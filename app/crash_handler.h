// Writes a minidump and starts the error reporter when an exception goes unhandled.
//
// The dump goes to "<the client's data folder>\CrashDumps\<app>_<month>-<day>_<hour>-<minute>-
// <second>.dmp", made when missing; when that name is taken, "..._2.dmp", "..._3.dmp" and so on:
// a file already there is never overwritten. DbgHelp comes from System32 only.
// The reporter is the program the reporter command names, taken from the executable's folder
// and started there, never from the current folder, and only once TrustCrashReporter passed. It
// gets "<reporter command>,<dump path>[,<extra>]", the path quoted when it holds spaces, whether
// or not the dump could be written (the reporter checks for the file). It is started with the
// desktop shell's token when the shell runs as this process's user (so without the client's
// elevation), else with the client's own. Nothing is shown to the user.
#pragma once

#include <windows.h>

#include <string>

// Records what the filter needs and installs it as the top-level exception filter, with no
// reporter to start yet. appName (or "Application" when null) is referenced, not copied: keep it
// alive. reporterCommand and extra are copied; an empty reporterCommand starts no reporter. A
// text of 260 characters or more is dropped rather than cut, since a cut command could name
// another program.
void InstallCrashHandler(const char* appName, const char* reporterCommand, const char* extra);

// Checks the reporter program beside the executable for the publisher whose key digest is given
// (64 hex digits) and, when it passes, keeps it locked against change for the rest of the
// process and lets the filter start it. Call once at start-up, after InstallCrashHandler, on any
// one thread (a crash on another meanwhile starts no reporter): a crashing process is no place
// for a signature check. True when the reporter will be started.
bool TrustCrashReporter(const std::string& publisherKeySha256);

// The filter itself: EXCEPTION_EXECUTE_HANDLER when a dump was written, else
// EXCEPTION_CONTINUE_SEARCH.
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception);

// "<app>_<M>-<D>_<h>-<m>-<s>.dmp" without leading zeros, with "_<copy>" before ".dmp" from the
// second copy on. False when it does not fit.
bool FormatDumpFileName(const char* appName, const SYSTEMTIME& time, int copy, char* out, int size);
