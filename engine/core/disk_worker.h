// A task's slow disk steps, done off the engine's thread. Saving a resume record makes the
// part's data durable first (a sync: seconds for a large file on a hard disk or a USB stick,
// longer while a scanner holds it) and replaces the record with write-through; finishing syncs
// the whole file before it takes its name. On the engine's one thread either would freeze
// every task's transfers and trip their stall checks. A task hands the worker a job that holds
// all it needs (a second handle to its part, the record as it stands); one thread works the
// jobs in turn, and the task learns their outcome on its own thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "task_states.h"
#include "work_queue.h"

// One task's jobs: at most one in flight, and the first error since the task last looked.
class DiskJobs {
 public:
  bool Busy();
  // Until the job in flight, if any, has ended.
  void Wait();
  // The first error of the jobs ended since the last call, or TASK_ERROR_NONE; clears it.
  TaskError TakeError();

 private:
  friend class DiskWorker;
  std::mutex lock_;
  std::condition_variable ended_;
  bool busy_ = false;
  TaskError error_ = TASK_ERROR_NONE;
};

// Its thread runs from the first job until Stop, so an engine that ends leaves none behind.
class DiskWorker {
 public:
  using Job = std::function<TaskError()>;

  // ended is called on the worker's thread after each job, for the task's thread to look.
  explicit DiskWorker(std::function<void()> ended);
  DiskWorker(const DiskWorker&) = delete;
  DiskWorker& operator=(const DiskWorker&) = delete;

  // Queues job for jobs; false, with nothing queued, while jobs has one in flight or a Stop
  // runs.
  bool Post(const std::shared_ptr<DiskJobs>& jobs, Job job);
  // Finishes the jobs queued, then ends the thread; the next Post starts another.
  void Stop();

 private:
  const std::function<void()> ended_;
  WorkQueue queue_;  // last: its thread calls ended_
};
