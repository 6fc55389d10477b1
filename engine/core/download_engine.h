// The download engine: tasks identified by opaque handles, run by one engine thread on a
// libcurl multi handle.
//
// Thread rules: every public operation may be called from any thread. The operations that
// change a task only queue a command for the engine thread and return at once; Query reads the
// task's progress snapshot without a lock and never waits for the network. A handle stays valid
// until DeleteTask; a stale or made-up handle is refused, never followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "download_task.h"
#include "engine_settings.h"

struct TaskProgress {
  int state = TASK_IDLE;
  int error = TASK_ERROR_NONE;
  int64_t total = -1;
  int64_t received = 0;
  int64_t bytesPerSecond = 0;
};

class DownloadEngine {
 public:
  DownloadEngine();
  ~DownloadEngine();
  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;

  // Starts the engine thread; later calls do nothing. The other operations start it too.
  bool Init();
  // Pauses every task (keeping its partial data) and ends the engine thread.
  void UnInit();

  // A task for target, idle until started; 0 when the address is not http or https, the name
  // is not a plain file name, or the engine holds as many tasks as it can.
  uint64_t CreateTask(const TaskTarget& target);
  bool StartTask(uint64_t task);
  // Stops at once; the partial data and resume record stay, so a start resumes.
  bool PauseTask(uint64_t task);
  // Forgets the task. Unfinished data stays on disk for a later task of the same file.
  bool DeleteTask(uint64_t task);
  bool Query(uint64_t task, TaskProgress* progress) const;

  // Deletes the partial data and resume record of target; true when there was any.
  bool DeletePartialFiles(const TaskTarget& target);

  void SetMaxBytesPerSecond(int64_t limit);
  void SetUserAgent(const std::string& userAgent);
  void SetProxy(const std::string& proxy);
  void SetCaFile(const std::string& caFile);
  void SetRetryPolicy(int maxRetries, int firstRetryDelayMs, int stallSeconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
