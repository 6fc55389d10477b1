// A folder the user may not make files or folders in, by its access list: what a folder only
// administrators may write is to the user, and what Wine, which runs everything with full
// rights, can show of one.
#pragma once

#include <string>

// Gives folder an access list that denies everyone making files and folders in it (everything
// else stays allowed, so a test can still remove it). True when it was set.
bool DenyMakingFilesIn(const std::wstring& folder);
