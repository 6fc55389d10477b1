// A queue of jobs that one thread of its own runs one at a time, in the order they were posted.
// Every worker of the program is one of these with its own jobs around it (the part writer's
// batches, the window worker's apartment and answers, the support log's lines).
//
//   WorkQueue::AtStop     what Stop does with the jobs not yet begun
//   WorkQueue::IdleWait   how the thread sleeps between jobs
//   WorkQueue::Settings   the thread's name, when it ends while idle, its first and last steps
//   WorkQueue             Start, Post, WaitUntilIdle, Stop
//
// Thread-safe. Portable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class WorkQueue {
 public:
  // A job must not throw: like any thread's, an exception out of it ends the program.
  using Job = std::function<void()>;
  static constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

  enum class AtStop {
    kFinish,  // the jobs waiting run before the thread ends
    kDrop,    // the jobs waiting are destroyed unrun, on Stop's thread
  };

  // The thread's sleep while it has no job; the default waits on a condition variable.
  class IdleWait {
   public:
    virtual ~IdleWait() = default;
    // Returns once rung (a ring since the last return counts), once timeout has passed
    // (kForever: never), or earlier: the queue looks again either way.
    virtual void Sleep(std::chrono::milliseconds timeout) = 0;
    // From any thread.
    virtual void Ring() = 0;
  };

  struct Settings {
    // name: the thread's where the system shows one, a short ASCII literal. idleExit: a thread
    // without a job for this long ends and the next Post starts another; kForever: it runs
    // until Stop.
    Settings(const char* name_, AtStop atStop_, std::chrono::milliseconds idleExit_ = kForever)
        : name(name_), atStop(atStop_), idleExit(idleExit_) {}

    const char* name;
    AtStop atStop;
    std::chrono::milliseconds idleExit;
    // On the thread, before its first job and after its last; atThreadEnd may take its
    // owner's locks.
    std::function<void()> atThreadStart, atThreadEnd;
    std::unique_ptr<IdleWait> idleWait;  // null: the default
  };

  explicit WorkQueue(Settings settings);
  // Stop.
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Starts the thread now rather than at the first Post. Like std::thread, throws
  // std::system_error when the system has no thread to give.
  void Start();
  // Queues job, starting a thread when none runs (throws as Start does). False, with the job
  // destroyed unrun, from the moment a Stop begins until it returns, also for a job that a job
  // of this queue posts meanwhile, and for good after a Stop that gave up waiting.
  bool Post(Job job);
  // Until no job waits or runs; false when timeout passed first. Not from a job of this queue,
  // which would wait for itself; nor Stop.
  bool WaitUntilIdle(std::chrono::milliseconds timeout = kForever);
  // Runs or drops the jobs waiting (Settings::atStop), waits for the job running and ends the
  // thread: no job of the queue runs after it returns, and the next Post starts a thread again.
  // When timeout passes first, the job running is left to end on its own thread and the queue
  // takes no jobs any more: false.
  bool Stop(std::chrono::milliseconds timeout = kForever);

 private:
  struct State;
  void StartThread();

  // Shared with the thread, which a Stop that gives up waiting leaves to end on its own.
  const std::shared_ptr<State> state_;
  // Starting and joining the thread: Post and Stop, never the queue's own thread.
  std::mutex threadLock_;
  std::thread thread_;
};
