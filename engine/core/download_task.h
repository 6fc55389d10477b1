// One download on the engine thread: its transfer, its partial file and resume record, and the
// rules that decide when the data is the file the server announced.
//
// Files beside the target "<folder>/<name>": "<name>.kvpart" with the data received so far and
// "<name>.kvresume" (resume_record.h). The partial file becomes "<name>" only when the byte
// count matches the size the server announced; an existing "<name>" is replaced only then.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "disk.h"
#include "engine_settings.h"
#include "resume_record.h"
#include "task_states.h"

// What the caller may read at any time without a lock.
struct TaskSnapshot {
  std::atomic<int> state{TASK_IDLE};
  std::atomic<int> error{TASK_ERROR_NONE};
  std::atomic<int64_t> total{-1};
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> bytesPerSecond{0};
};

struct TaskTarget {
  std::u16string url;
  std::u16string folder;
  std::u16string name;
  bool allowResume = true;
};

using Clock = std::chrono::steady_clock;

class DownloadTask {
 public:
  DownloadTask(const TaskTarget& target, TaskSnapshot* snapshot);
  ~DownloadTask();
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  // Starts or resumes; returns the easy handle to add to the multi handle, or null when the
  // task finished, failed or is already running.
  CURL* Start(const EngineSettings& settings);
  // The transfer ended: decides between finished, retry, restart and failed. Returns the easy
  // handle of an immediate restart, else null.
  CURL* Finish(CURLcode result, const EngineSettings& settings);
  // Stops at once, keeping the partial data and its record. The caller has removed the handle
  // from the multi handle.
  void Pause();
  // When a retry is due, or Clock::time_point::max().
  Clock::time_point RetryAt() const { return retryAt_; }
  CURL* Handle() const { return easy_; }
  void UpdateSpeed(Clock::time_point now);

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  size_t Receive(const char* data, size_t length);
  bool AcceptResponse();
  bool Flush();
  void NoteWriteFailure(size_t length);
  void SaveRecord();
  void StartOver();
  void Complete();
  void Fail(TaskError error);
  void SetState(TaskState state);
  void CloseTransfer();

  TaskTarget target_;
  TaskSnapshot* snapshot_;
  std::u16string finalPath_, partialPath_, recordPath_;
  PartialFile file_;
  std::vector<char> buffer_;
  int64_t bufferAt_ = 0;       // file offset of buffer_[0]
  int64_t next_ = 0;           // file offset of the next byte to arrive
  int64_t requestedFrom_ = 0;  // the first byte asked for
  int64_t total_ = -1;
  int64_t savedAt_ = 0;          // bytes the record claimed when last written
  Clock::time_point savedTime_;  // when the record was last written
  ResumeRecord record_;
  CURL* easy_ = nullptr;
  long status_ = 0;
  std::string contentRange_, etag_, modified_;
  int64_t contentLength_ = -1;
  bool responseAccepted_ = false;
  TaskError writeError_ = TASK_ERROR_NONE;
  bool restart_ = false;
  int attempts_ = 0;
  int64_t attemptStartedAt_ = 0;
  Clock::time_point retryAt_ = Clock::time_point::max();
  Clock::time_point speedAt_ = Clock::now();
  int64_t speedBytes_ = 0;
};
