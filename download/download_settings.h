// The [download] section of gameTools.ini: how many downloads run at once ("maxRunning", 0 for
// no limit, 1 to 10, 3 when missing or out of range, and then written back) and the one speed
// limit of all downloads ("speedLimit", KB/s, one of the offered choices, 0 for none).
#pragma once

#include <string>

struct DownloadSettings {
  int maxRunning = 3;
  int speedLimitKiB = 0;
};

// The limits the speed control offers, in KB/s; 0 is no limit.
inline constexpr int kSpeedChoicesKiB[] = {0, 256, 512, 1024, 2048, 5120, 10240};
inline constexpr int kDefaultMaxRunning = 3;

// What a stored value stands for; present says whether the key was there at all.
int MaxRunningFrom(bool present, int stored);
int SpeedLimitFrom(bool present, int stored);
// "不限速", "512 KB/s", "1 MB/s": a choice as the control shows it.
std::wstring SpeedLimitText(int kib);
// The choice a control's name stands for ("speedLimit512"); false for any other name.
bool SpeedChoiceOf(const std::wstring& controlName, int* kib);

// Reads the section from configPath, writing maxRunning back when it had to take the default.
DownloadSettings LoadDownloadSettings(const wchar_t* configPath);
// Keeps the user's speed limit in configPath.
void RememberSpeedLimit(const wchar_t* configPath, int kib);
