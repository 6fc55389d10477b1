// Whether the user of this desktop could write into a folder without the client's elevation.
// The client runs as administrator and writes the user's files (downloads, the log, the dumps)
// into folders the user names; it may write only where the user could have written themselves,
// or a folder the user named would let them have an administrator write where they cannot.
#pragma once

#include <string>

// True when folder exists, is no link itself, and its security lets the user make files and
// folders in it: judged on a handle against the token Windows links to the client's elevated one
// (the same user without administrator rights) where there is one, else the process's own.
bool UserCouldWriteIn(const std::wstring& folder);
