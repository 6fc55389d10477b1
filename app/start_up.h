// The client's start-up, in its order: crash handler, elevation, one instance per session, the
// crash reporter's check, configuration, networking, the two workers, and the main window.
#pragma once

// True when the main window exists and the message loop must run; false when the process ends
// at once (another instance runs, elevation failed or was declined, networking could not start,
// the download engine or the main window's layout could not be loaded).
bool InitApplication();
