// When a download tries again, and when it gives up: every path that asks the server once more
// is bounded here.
#pragma once

#include <curl/curl.h>

#include <chrono>

#include "engine_settings.h"

// Failures worth another attempt: the network or the server may do better in a moment.
bool IsTransient(CURLcode result, long status);
// The pause before attempt number attempt (1 for the first retry): doubled each time from the
// settings' first delay, at most 30 s.
std::chrono::milliseconds RetryDelay(const EngineSettings& settings, int attempts);

// Starts from zero per start of the caller: a file that changed once is fetched again, a server
// that names its bytes differently on every answer is not fetched forever.
constexpr int kMaxRestarts = 3;
// The pause before start from zero number restarts (1 for the first): none for the first, then
// 1 s, 2 s.
std::chrono::milliseconds RestartDelay(int restarts);
