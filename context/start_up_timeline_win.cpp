#include "start_up_timeline.h"

#include <windows.h>

#include <cstdio>

namespace {

// Plain data, zero before any constructor runs, so that a mark made at any time is kept.
LONGLONG g_marks[static_cast<int>(StartUpStage::kCount)];
ULONGLONG g_entrySystemTime;

ULONGLONG AsNumber(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

bool MarkStartUp(StartUpStage stage) {
  LONGLONG& mark = g_marks[static_cast<int>(stage)];
  if (mark != 0) return false;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  mark = now.QuadPart;
  if (stage == StartUpStage::kEntry) {
    FILETIME systemTime;
    GetSystemTimeAsFileTime(&systemTime);
    g_entrySystemTime = AsNumber(systemTime);
  }
  return true;
}

std::string DescribeStartUp() {
  static const char* const kNames[] = {"entry", "configuration", "engine library", "window",
                                       "first paint"};
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const double ticksPerMs = static_cast<double>(frequency.QuadPart) / 1000;
  char part[80];
  // The process's start is a system time (FILETIME, in 100 ns), the marks are the counter's.
  FILETIME created, exited, kernel, user;
  bool complete = g_entrySystemTime != 0 &&
                  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const double entryMs =
      complete ? static_cast<double>(g_entrySystemTime - AsNumber(created)) / 10000 : 0;
  if (complete) {
    snprintf(part, sizeof part, "entry %.0f ms after the process began", entryMs);
  } else {
    snprintf(part, sizeof part, "entry - after the process began");
  }
  std::string text = part;
  for (int stage = 1; stage < static_cast<int>(StartUpStage::kCount); ++stage) {
    const LONGLONG end = g_marks[stage];
    const LONGLONG begin = g_marks[stage - 1];
    if (end != 0 && begin != 0) {
      snprintf(part, sizeof part, ", %s %.1f ms", kNames[stage], (end - begin) / ticksPerMs);
    } else {
      snprintf(part, sizeof part, ", %s -", kNames[stage]);
      complete = false;
    }
    text += part;
  }
  if (complete) {
    const LONGLONG last = g_marks[static_cast<int>(StartUpStage::kFirstPaint)];
    snprintf(part, sizeof part, ", %.0f ms in all", entryMs + (last - g_marks[0]) / ticksPerMs);
  } else {
    snprintf(part, sizeof part, ", - in all");
  }
  return text + part;
}
