// The two records a download task shares with the engine's callers: what to fetch and where
// (TaskTarget), and its progress, which any thread may read at any time (TaskSnapshot).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "task_states.h"

// What the caller may read at any time without a lock.
struct TaskSnapshot {
  std::atomic<int> state{TASK_IDLE};
  std::atomic<int> error{TASK_ERROR_NONE};
  std::atomic<int64_t> total{-1};
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> bytesPerSecond{0};
  std::atomic<int> connections{0};      // how many the task found worth using (settled on)
  std::atomic<int> mostConnections{0};  // the most transfers at once since its start
  // Live, and waiting for the network to come back: its transfers broke off or found no server,
  // and none delivers.
  std::atomic<bool> waitingForNetwork{false};
  // Its progress cannot be kept (no record key): a pause, a failure or a crash starts it over.
  std::atomic<bool> progressUnkept{false};
};

struct TaskTarget {
  std::u16string url;
  std::u16string folder;
  std::u16string name;
  bool allowResume = true;
  int maxConnections = 5;
};
