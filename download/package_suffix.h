// The kinds of package the download list offers: installers and archives.
#pragma once

#include <string>

// True when extension ends with ".exe", ".rar", ".zip" or ".7z", in any letter case.
bool MatchesPackageSuffix(const std::wstring& extension);
