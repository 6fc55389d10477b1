// Whether an open file or folder is the one its own path names: the system resolved no link,
// junction or mount point on the way to it. Every writer that must not be led elsewhere (the
// engine's files, the user's data folder, files beside the program, crash dumps, checked
// programs) asks this one question here. Nothing here allocates, so a crashed process may ask.
// reached_by_own_path_win.cpp and reached_by_own_path_posix.cpp answer it.
#pragma once

#ifdef _WIN32

// True when handle, opened by path (plain, "\\?\" or "\\?\UNC\" form, any length, 8.3 parts
// allowed), is what path names: the system's final path for handle equals path with every part
// in its long form, without regard to letter case or a trailing separator. When the system
// cannot tell the final path (Wine tells none past MAX_PATH) the answer is false and
// *finalPathUnknown, when given, is set, so a caller may judge the folder instead.
bool ReachedByItsOwnPath(void* handle, const wchar_t* path, bool* finalPathUnknown = nullptr);

#else

// True when path, once absolute and lexically normal (no ".", no doubled or trailing slash, each
// ".." taken as written), is what the system resolves it to: no symbolic link in it, its own
// name included, and no ".." after a link.
bool ReachedByItsOwnPath(const char* path);

#endif
