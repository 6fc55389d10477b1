#include "work_queue.h"

#include <iterator>
#include <utility>

#include "thread_name.h"

namespace {

class Bell : public WorkQueue::IdleWait {
 public:
  void Sleep(std::chrono::milliseconds timeout) override {
    std::unique_lock<std::mutex> hold(lock_);
    const auto rung = [this] { return rung_; };
    if (timeout == WorkQueue::kForever) {
      rang_.wait(hold, rung);
    } else {
      rang_.wait_for(hold, timeout, rung);
    }
    rung_ = false;
  }

  void Ring() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      rung_ = true;
    }
    rang_.notify_one();
  }

 private:
  std::mutex lock_;
  std::condition_variable rang_;
  bool rung_ = false;
};

template <typename Predicate>
bool WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& hold,
               std::chrono::milliseconds timeout, Predicate done) {
  if (timeout == WorkQueue::kForever) {
    changed.wait(hold, done);
    return true;
  }
  return changed.wait_for(hold, timeout, done);
}

}  // namespace

struct WorkQueue::State {
  explicit State(Settings given) : settings(std::move(given)) {
    if (!settings.idleWait) settings.idleWait = std::make_unique<Bell>();
  }

  void Run();

  Settings settings;
  std::mutex lock;
  std::condition_variable changed;  // a job ended, the jobs were dropped, or the thread ended
  std::deque<Job> jobs;
  bool busy = false;      // a job runs
  bool alive = false;     // a thread takes jobs; once false, it takes none
  bool ended = true;      // the thread has done its last step
  bool stopping = false;  // a Stop runs: no job is taken in
  bool closed = false;    // a Stop gave up waiting: no job is taken in any more
};

void WorkQueue::State::Run() {
  NameThisThread(settings.name);
  if (settings.atThreadStart) settings.atThreadStart();
  for (;;) {
    Job job;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!jobs.empty()) {
        job = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
      } else if (stopping) {
        alive = false;
        break;
      }
    }
    if (job) {
      job();
      job = nullptr;  // what it held goes before anyone hears it is done
      {
        std::lock_guard<std::mutex> hold(lock);
        busy = false;
      }
      changed.notify_all();
      continue;
    }
    const auto slept = std::chrono::steady_clock::now();
    settings.idleWait->Sleep(settings.idleExit);
    if (settings.idleExit == kForever) continue;
    std::lock_guard<std::mutex> hold(lock);
    if (jobs.empty() && !stopping &&
        std::chrono::steady_clock::now() - slept >= settings.idleExit) {
      alive = false;
      break;
    }
  }
  if (settings.atThreadEnd) settings.atThreadEnd();
  {
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
  }
  changed.notify_all();
}

WorkQueue::WorkQueue(Settings settings) : state_(std::make_shared<State>(std::move(settings))) {}

WorkQueue::~WorkQueue() {
  Stop();
}

// Under threadLock_ and the state's lock, with no thread alive.
void WorkQueue::StartThread() {
  thread_ = std::thread([state = state_] { state->Run(); });
  state_->alive = true;
  state_->ended = false;
}

void WorkQueue::Start() {
  std::lock_guard<std::mutex> owner(threadLock_);
  std::unique_lock<std::mutex> hold(state_->lock);
  if (state_->alive || state_->stopping || state_->closed) return;
  hold.unlock();
  // A thread that ended while idle may still be at its last step; alive cannot turn true
  // meanwhile, as only holders of threadLock_ start threads.
  if (thread_.joinable()) thread_.join();
  hold.lock();
  if (!state_->stopping && !state_->closed) StartThread();
}

bool WorkQueue::Post(Job job) {
  State& state = *state_;
  bool queued = false;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.stopping || state.closed) return false;
    if (state.alive) {
      state.jobs.push_back(std::move(job));
      queued = true;
    }
  }
  if (!queued) {
    // The only way the queue's own thread could come here is while it is alive, so a job that
    // posts never waits for threadLock_, which a Stop holds while it waits for that job.
    std::lock_guard<std::mutex> owner(threadLock_);
    std::unique_lock<std::mutex> hold(state.lock);
    if (state.stopping || state.closed) return false;
    if (!state.alive) {
      hold.unlock();
      if (thread_.joinable()) thread_.join();
      hold.lock();
      if (state.stopping || state.closed) return false;
      StartThread();
    }
    state.jobs.push_back(std::move(job));
  }
  state.settings.idleWait->Ring();
  return true;
}

bool WorkQueue::WaitUntilIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(state_->lock);
  return WaitUntil(state_->changed, hold, timeout,
                   [this] { return state_->jobs.empty() && !state_->busy; });
}

bool WorkQueue::Stop(std::chrono::milliseconds timeout) {
  // Destroyed last, with no lock held: a job's captures may do anything as they go.
  std::deque<Job> dropped;
  std::lock_guard<std::mutex> owner(threadLock_);
  std::unique_lock<std::mutex> hold(state_->lock);
  if (state_->closed) return false;
  state_->stopping = true;
  if (state_->settings.atStop == AtStop::kDrop) dropped.swap(state_->jobs);
  hold.unlock();
  state_->changed.notify_all();
  state_->settings.idleWait->Ring();
  hold.lock();
  const bool ended = WaitUntil(state_->changed, hold, timeout, [this] { return state_->ended; });
  if (!ended) {
    state_->closed = true;
    dropped.insert(dropped.end(), std::make_move_iterator(state_->jobs.begin()),
                   std::make_move_iterator(state_->jobs.end()));
    state_->jobs.clear();
    hold.unlock();
    thread_.detach();
    return false;
  }
  state_->stopping = false;
  hold.unlock();
  if (thread_.joinable()) thread_.join();
  return true;
}
