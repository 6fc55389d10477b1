#include "part_writer.h"

#include <algorithm>
#include <utility>

// Tests build this file with a pause between Full's look at what waits and its flag
// (tests/engine/part_writer_test.cpp), where a writer that drains meanwhile was once missed.
#ifdef PART_WRITER_SEAM
void PartWriterBetweenLookAndFlag(PartWriter& writer);
#define BETWEEN_LOOK_AND_FLAG() PartWriterBetweenLookAndFlag(*this)
#else
#define BETWEEN_LOOK_AND_FLAG()
#endif

namespace {

WorkQueue::Settings WriterSettings(std::chrono::milliseconds idle,
                                   std::function<void()> atThreadEnd) {
  WorkQueue::Settings settings("part writer", WorkQueue::AtStop::kFinish, idle);
  settings.atThreadEnd = std::move(atThreadEnd);
  return settings;
}

}  // namespace

PartWriter::PartWriter(std::u16string folder, std::function<void()> caughtUp)
    : folder_(std::move(folder)),
      caughtUp_(std::move(caughtUp)),
      drains_(WriterSettings(kIdle, [this] {
        std::lock_guard<std::mutex> hold(lock_);
        spare_.clear();
      })) {}

PartWriter::~PartWriter() {
  Stop();
}

void PartWriter::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  queued_.notify_one();
  drains_.Stop();
  std::lock_guard<std::mutex> hold(lock_);
  ending_ = false;
}

std::vector<char> PartWriter::Buffer() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!spare_.empty()) {
      std::vector<char> bytes = std::move(spare_.back());
      spare_.pop_back();
      return bytes;
    }
  }
  return std::vector<char>(kBufferSize);
}

void PartWriter::Write(std::shared_ptr<PartialFile> file, int64_t offset, std::vector<char> bytes,
                       size_t length) {
  waiting_ += static_cast<int64_t>(length);
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back({std::move(file), offset, std::move(bytes), length});
    ++handedOver_;
    if (queue_.size() == kBatch) queued_.notify_one();
    if (std::exchange(draining_, true)) return;
  }
  // Outside the lock: a thread that ended while idle is joined first, and its last step gives
  // the spare buffers back under the lock.
  drains_.Post([this] { Drain(); });
}

uint64_t PartWriter::Last() {
  std::lock_guard<std::mutex> hold(lock_);
  return handedOver_;
}

TaskError PartWriter::WaitFor(uint64_t number) {
  std::unique_lock<std::mutex> hold(lock_);
  if (written_ < number) {
    wanted_ = std::max(wanted_, number);
    queued_.notify_one();
    done_.wait(hold, [&] { return written_ >= number; });
  }
  return Failure();
}

bool PartWriter::Full() {
  if (waiting_.load() < kMostWaiting) return false;
  // The look and the flag under the lock the writer holds while it takes its bytes off and
  // decides whether to wake the task: a writer that drained between the two would otherwise
  // find no flag, and the held task would wait for a wake that never comes.
  std::lock_guard<std::mutex> hold(lock_);
  if (waiting_.load() < kMostWaiting) return false;
  BETWEEN_LOOK_AND_FLAG();
  wake_ = true;
  return true;
}

void PartWriter::Reset() {
  WaitFor(Last());
  failure_ = TASK_ERROR_NONE;
}

void PartWriter::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  queued_.wait_for(hold, kGather,
                   [this] { return ending_ || queue_.size() >= kBatch || wanted_ > written_; });
  while (!queue_.empty()) {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    hold.unlock();
    // After a failure the task ends: what follows is not written, so nothing claims a part of
    // the file with a hole before it.
    if (Failure() == TASK_ERROR_NONE &&
        !job.file->WriteAt(job.offset, job.bytes.data(), job.length)) {
      const int64_t free = FreeBytesAt(folder_);
      failure_ = free >= 0 && free < static_cast<int64_t>(job.length) ? TASK_ERROR_DISK_FULL
                                                                      : TASK_ERROR_WRITE;
    }
    // The handle goes before anyone hears the write is done: the finish renames the part.
    job.file.reset();
    hold.lock();
    waiting_ -= static_cast<int64_t>(job.length);
    if (wake_ && CaughtUp()) {
      wake_ = false;
      // Before the write counts as done, so whoever waits for it knows the task was woken.
      hold.unlock();
      caughtUp_();
      hold.lock();
    }
    if (spare_.size() < kMostSpare) spare_.push_back(std::move(job.bytes));
    ++written_;
    done_.notify_all();
  }
  draining_ = false;
}
