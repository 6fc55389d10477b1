// Settings that apply to every task of an engine. Changed through the engine's setters; a
// transfer takes the values in force when it starts.
#pragma once

#include <cstdint>
#include <string>

struct EngineSettings {
  int64_t maxBytesPerSecond = 0;  // for all transfers together, 0 for no limit: the engine's
                                  // gate holds them (speed_gate.h), not libcurl's own limit,
                                  // whose bursts and long waits a shared limit cannot follow
  std::string userAgent;          // empty for libcurl's none
  std::string proxy;              // a libcurl proxy address; empty for the system's settings
                                  // (system_proxy.h)
  std::string caFile;             // development and tests only: also trust these CAs
  int maxRetries = 6;             // attempts after a transient failure before giving up; a
                                  // network that is down is waited out without limit
  int firstRetryDelayMs = 500;    // doubled for every further attempt, up to 30 s (60 s while
                                  // waiting for the network)
  int stallSeconds = 30;          // a transfer that receives nothing this long is retried
};
