// The name of the calling thread, where the system keeps one for debuggers, crash dumps and
// process listings. Portable: thread_name_win.cpp, thread_name_posix.cpp.
#pragma once

// name is a short ASCII literal of ours; Linux keeps its first 15 bytes. Nothing happens where
// the system has no names (Windows before 10).
void NameThisThread(const char* name);
