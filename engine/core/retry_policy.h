// When a download tries again, and when it gives up: every path that asks the server once more
// is bounded here, except a network that is down, which is waited out for as long as the task
// runs.
#pragma once

#include <curl/curl.h>

#include <chrono>

#include "engine_settings.h"

// Failures worth another attempt: the network or the server may do better in a moment.
bool IsTransient(CURLcode result, long status);
// The pause before attempt number attempt (1 for the first retry): doubled each time from the
// settings' first delay, at most 30 s.
std::chrono::milliseconds RetryDelay(const EngineSettings& settings, int attempts);

// Where a failed transfer puts the fault, and so how long the task keeps trying.
enum class FailureKind {
  kFinal,    // the server refused, or no attempt can change the answer: the task ends now
  kLimited,  // the server, or a connection it accepted, may do better soon: a few retries
  kNetwork,  // the network itself (no name, no route, no connection, a link that broke off or
             // stalled): retried for as long as the task is not paused, stopped or deleted
};
// result and status as the transfer ended; bodyArrived when any of the body came during this
// attempt.
FailureKind ClassifyFailure(CURLcode result, long status, bool bodyArrived);
// The pause before the network is tried again for the waits-th time (1 for the first): doubled
// each time from the settings' first delay, at most 60 s.
std::chrono::milliseconds NetworkRetryDelay(const EngineSettings& settings, int waits);

// A proxy's answer to the tunnel that says it cannot reach the server (502, 503, 504): an
// outage on its far side, waited out like the network's.
bool ProxyCannotReachServer(long tunnelStatus);

// Starts from zero per start of the caller: a file that changed once is fetched again, a server
// that names its bytes differently on every answer is not fetched forever.
constexpr int kMaxRestarts = 3;
// The pause before start from zero number restarts (1 for the first): none for the first, then
// 1 s, 2 s.
std::chrono::milliseconds RestartDelay(int restarts);
