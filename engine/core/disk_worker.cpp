#include "disk_worker.h"

#include <utility>

bool DiskJobs::Busy() {
  std::lock_guard<std::mutex> hold(lock_);
  return busy_;
}

void DiskJobs::Wait() {
  std::unique_lock<std::mutex> hold(lock_);
  ended_.wait(hold, [this] { return !busy_; });
}

TaskError DiskJobs::TakeError() {
  std::lock_guard<std::mutex> hold(lock_);
  return std::exchange(error_, TASK_ERROR_NONE);
}

DiskWorker::DiskWorker(std::function<void()> ended)
    : ended_(std::move(ended)), queue_({"disk worker", WorkQueue::AtStop::kFinish}) {}

void DiskWorker::Stop() {
  queue_.Stop();
}

bool DiskWorker::Post(const std::shared_ptr<DiskJobs>& jobs, Job job) {
  {
    std::lock_guard<std::mutex> hold(jobs->lock_);
    if (jobs->busy_) return false;
    jobs->busy_ = true;
  }
  const bool queued = queue_.Post([this, jobs, job = std::move(job)]() mutable {
    const TaskError error = job();
    job = nullptr;  // what it held (a handle to the part) goes before the task hears of it
    {
      std::lock_guard<std::mutex> hold(jobs->lock_);
      jobs->busy_ = false;
      if (jobs->error_ == TASK_ERROR_NONE) jobs->error_ = error;
      jobs->ended_.notify_all();
    }
    ended_();
  });
  if (!queued) {
    // Refused by a Stop: nothing is in flight after all.
    std::lock_guard<std::mutex> hold(jobs->lock_);
    jobs->busy_ = false;
    jobs->ended_.notify_all();
  }
  return queued;
}
