#include "download_settings.h"

#include <cwchar>

int MaxRunningFrom(bool present, int stored) {
  return present && stored >= 0 && stored <= 10 ? stored : kDefaultMaxRunning;
}

int SpeedLimitFrom(bool present, int stored) {
  if (!present) return 0;
  for (int choice : kSpeedChoicesKiB) {
    if (choice == stored) return stored;
  }
  return 0;
}

std::wstring SpeedLimitText(int kib) {
  if (kib <= 0) return L"不限速";
  wchar_t text[32];
  if (kib >= 1024 && kib % 1024 == 0) {
    swprintf(text, 32, L"%d MB/s", kib / 1024);
  } else {
    swprintf(text, 32, L"%d KB/s", kib);
  }
  return text;
}

bool SpeedChoiceOf(const std::wstring& controlName, int* kib) {
  for (int choice : kSpeedChoicesKiB) {
    if (controlName == L"speedLimit" + std::to_wstring(choice)) {
      *kib = choice;
      return true;
    }
  }
  return false;
}
