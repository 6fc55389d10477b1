// A task's writes to its partial file, done off the engine's thread. Copying what arrived into
// the system's cache costs about as much as receiving and decrypting it: on the engine's one
// thread it takes a fast line's time, and a slow disk would freeze every task's transfers. The
// task hands over each filled buffer and goes on receiving; the writer's own thread writes them
// in the order they came. Whatever reads the part or claims its bytes (a comparison, a record,
// the finish) first waits for the writes handed over before it.
//
// Each task has its own writer, so a slow drive holds back only the tasks that write to it:
// once Full, the task holds its transfers until the writer has caught up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disk.h"
#include "task_states.h"
#include "work_queue.h"

class PartWriter {
 public:
  // folder holds the part: a failed write there is the drive being full when it has less room
  // than the write. caughtUp is called on the writer's thread once a task that found it Full
  // may go on.
  PartWriter(std::u16string folder, std::function<void()> caughtUp);
  ~PartWriter();
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  // A buffer to fill: one a finished write gave back when there is one.
  std::vector<char> Buffer();
  // Writes the first length bytes of bytes at offset of file, after the writes before it; the
  // write holds file open until it is done.
  void Write(std::shared_ptr<PartialFile> file, int64_t offset, std::vector<char> bytes,
             size_t length);
  // The number of the last write handed over: what a later step waits for.
  uint64_t Last();
  // Waits until the writes up to number are done; TASK_ERROR_NONE when every write since the
  // last Reset succeeded, else why the first one failed.
  TaskError WaitFor(uint64_t number);
  TaskError Failure() const { return static_cast<TaskError>(failure_.load()); }
  // So much is waiting to be written that the task should receive no more for now. caughtUp
  // follows once it may.
  bool Full();
  // Few enough writes wait that what Full held may go on.
  bool CaughtUp() const { return waiting_.load() <= kMostWaiting / 2; }
  // Waits for every write, then forgets a failure: a new start.
  void Reset();
  // Ends the thread once the writes handed over are done; the next Write starts another.
  void Stop();

 private:
  // Large enough to keep the system calls and hand-overs few, small enough that a buffer is
  // still in the processor's cache when it is written.
  static constexpr size_t kBufferSize = 256 * 1024;
  static constexpr int64_t kMostWaiting = 8 << 20;
  // Every buffer a task may have on its way is kept for the next: a buffer freed and allocated
  // again costs a page fault for each of its pages.
  static constexpr size_t kMostSpare = kMostWaiting / kBufferSize;
  // The thread wakes for kBatch buffers, not for each: a wake-up is a context switch. A buffer
  // waits at most kGather for others, and a step that needs the writes done wakes it at once.
  static constexpr size_t kBatch = 4;
  static constexpr auto kGather = std::chrono::milliseconds(50);
  // An idle writer's thread ends after this, and gives its spare buffers back; the next write
  // starts another.
  static constexpr auto kIdle = std::chrono::seconds(2);
  struct Job {
    std::shared_ptr<PartialFile> file;
    int64_t offset = 0;
    std::vector<char> bytes;
    size_t length = 0;
  };
  // On the queue's thread: gathers a batch, then writes until nothing waits.
  void Drain();

  const std::u16string folder_;
  const std::function<void()> caughtUp_;
  std::mutex lock_;
  std::condition_variable queued_, done_;
  std::deque<Job> queue_;
  std::vector<std::vector<char>> spare_;
  uint64_t handedOver_ = 0, written_ = 0;
  uint64_t wanted_ = 0;    // the last write a step waits for
  bool draining_ = false;  // a Drain is posted and has not yet found the queue empty
  bool ending_ = false;
  std::atomic<int64_t> waiting_{0};  // bytes handed over, not yet written
  std::atomic<int> failure_{TASK_ERROR_NONE};
  bool wake_ = false;  // Full said so: caughtUp is due once the writes catch up
  WorkQueue drains_;   // last: its thread works on all of the above
};
