// The download engine: tasks identified by opaque handles, run by one engine thread on a
// libcurl multi handle.
//
// Thread rules: every public operation may be called from any thread. The operations that
// change a task only queue a command for the engine thread and return at once; Query reads the
// task's progress snapshot without a lock and never waits for the network. A handle stays valid
// until DeleteTask; a stale or made-up handle is refused, never followed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine_settings.h"
#include "task_records.h"

// Why CreateTask gave no handle.
enum class CreateFailure {
  kNone,
  kBadTarget,  // not an http or https address, or not a plain file name
  kTableFull,  // the engine holds as many tasks as it can; delete some first
  kNoEngine,   // the engine could not start
};

struct TaskProgress {
  int state = TASK_IDLE;
  int error = TASK_ERROR_NONE;
  int64_t total = -1;
  int64_t received = 0;
  int64_t bytesPerSecond = 0;
  int connections = 0;      // how many connections the task found worth using (settled on)
  int mostConnections = 0;  // the most transfers at once since its start
  // The network is down as far as the task can tell: its state stays connecting or
  // downloading, its data stays, and it tries again by itself until data flows.
  bool waitingForNetwork = false;
  // Its progress cannot be kept (the engine has no record key): a pause or a failure starts it
  // over. The download itself goes on.
  bool progressUnkept = false;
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

  // A task for target, idle until started; 0 when it cannot be made, and then failure (when
  // given) says why.
  uint64_t CreateTask(const TaskTarget& target, CreateFailure* failure = nullptr);
  // A task whose file another task of this engine is downloading fails with
  // TASK_ERROR_TARGET_BUSY instead of writing the same partial file.
  bool StartTask(uint64_t task);
  // Stops at once; the partial data and resume record stay, so a start resumes.
  bool PauseTask(uint64_t task);
  // Forgets the task. Unfinished data stays on disk for a later task of the same file.
  bool DeleteTask(uint64_t task);
  bool Query(uint64_t task, TaskProgress* progress) const;

  // The system reports a change of its networks (an interface or address came or went): every
  // task waiting for the network tries again now instead of at the end of its pause. Returns at
  // once; does nothing before the engine first started.
  void NetworkChanged();

  // Deletes the partial data and resume record of target; true when there was any. Runs on the
  // engine thread, so it never pulls a file from under a task: false while a task is
  // downloading into it.
  bool DeletePartialFiles(const TaskTarget& target);

  // One limit for every transfer of every task together (speed_gate.h), in bytes per second;
  // 0 for none. Running transfers follow a change within the engine's next pass.
  // What the partial data of target holds, when its part and a record this engine sealed for
  // it are there: the bytes complete and the size the server announced (-1 when none). A start
  // of a task for target continues from them. Reads the files on the calling thread.
  bool PartialProgress(const TaskTarget& target, int64_t* complete, int64_t* total) const;

  void SetMaxBytesPerSecond(int64_t limit);
  // At most tasks download at once (0: no limit); a start beyond that waits in TASK_WAITING
  // and runs, in the order of the starts, when one of the running tasks ends, fails or is
  // paused or deleted (task_queue.h). A pause or delete of a waiting task takes it out.
  void SetMaxRunningTasks(int tasks);
  void SetUserAgent(const std::string& userAgent);
  void SetProxy(const std::string& proxy);
  void SetCaFile(const std::string& caFile);
  void SetRetryPolicy(int maxRetries, int firstRetryDelayMs, int stallSeconds);

  // For tests: run by StartTask between its look at the task's state and its command, where a
  // caller may be preempted.
  static void SetStartTaskPauseForTests(std::function<void()> pause);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
