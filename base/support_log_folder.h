// The client's folder of the user's data on Windows, which holds the crash dumps and the support
// log. The log itself is support_log.h.
#pragma once

#include <string>

// "%LOCALAPPDATA%\Korvessa\", with a trailing backslash; empty when LOCALAPPDATA is unset or too
// long for a file path under it.
std::wstring ClientDataFolder();

// "%LOCALAPPDATA%\Korvessa\logs\", with a trailing backslash; empty when ClientDataFolder is.
std::wstring SupportLogFolder();
