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

DiskWorker::~DiskWorker() {
  Stop();
}

void DiskWorker::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  queued_.notify_one();
  thread_.join();
  ending_ = false;
}

bool DiskWorker::Post(const std::shared_ptr<DiskJobs>& jobs, Job job) {
  {
    std::lock_guard<std::mutex> hold(jobs->lock_);
    if (jobs->busy_) return false;
    jobs->busy_ = true;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back({jobs, std::move(job)});
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  queued_.notify_one();
  return true;
}

void DiskWorker::Run() {
  for (;;) {
    Queued next;
    {
      std::unique_lock<std::mutex> hold(lock_);
      queued_.wait(hold, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    const TaskError error = next.job();
    next.job = nullptr;  // what it held (a handle to the part) goes before the task hears of it
    {
      std::lock_guard<std::mutex> hold(next.jobs->lock_);
      next.jobs->busy_ = false;
      if (next.jobs->error_ == TASK_ERROR_NONE) next.jobs->error_ = error;
      next.jobs->ended_.notify_all();
    }
    ended_();
  }
}
