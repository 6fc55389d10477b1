// Where the support log lives on Windows. The log itself is support_log.h.
#pragma once

#include <string>

// "%LOCALAPPDATA%\Korvessa\logs\", with a trailing backslash; empty when LOCALAPPDATA is unset.
std::wstring SupportLogFolder();
