#include <windows.h>

#include <string>

#include "download_settings.h"
#include "plain_folder.h"

namespace {

constexpr wchar_t kSection[] = L"download";

// The key's value and whether it was there: the profile API gives the default for both a
// missing key and one that is not a number.
bool ReadInt(const wchar_t* configPath, const wchar_t* key, int* value) {
  wchar_t text[16] = L"";
  GetPrivateProfileStringW(kSection, key, L"", text, 16, configPath);
  if (text[0] == L'\0') return false;
  wchar_t* end = nullptr;
  const long read = wcstol(text, &end, 10);
  if (*end != L'\0') return false;
  *value = static_cast<int>(read);
  return true;
}

}  // namespace

DownloadSettings LoadDownloadSettings(const wchar_t* configPath) {
  DownloadSettings settings;
  if (configPath == nullptr || configPath[0] == L'\0') return settings;
  int stored = 0;
  const bool present = ReadInt(configPath, L"maxRunning", &stored);
  settings.maxRunning = MaxRunningFrom(present, stored);
  // Written beside the program as the other settings are: never through a link (plain_folder.h).
  if ((!present || settings.maxRunning != stored) && IsPlainFileTarget(configPath)) {
    WritePrivateProfileStringW(kSection, L"maxRunning",
                               std::to_wstring(settings.maxRunning).c_str(), configPath);
  }
  const bool limited = ReadInt(configPath, L"speedLimit", &stored);
  settings.speedLimitKiB = SpeedLimitFrom(limited, stored);
  return settings;
}

void RememberSpeedLimit(const wchar_t* configPath, int kib) {
  if (configPath == nullptr || configPath[0] == L'\0' || !IsPlainFileTarget(configPath)) return;
  WritePrivateProfileStringW(kSection, L"speedLimit", std::to_wstring(kib).c_str(), configPath);
}
