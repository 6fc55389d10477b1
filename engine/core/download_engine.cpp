#include "download_engine.h"

#include <openssl/crypto.h>

#include <array>
#include <deque>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "download_task.h"
#include "file_name_key.h"
#include "proxy_lookups.h"
#include "record_file.h"
#include "speed_gate.h"
#include "target_names.h"
#include "task_queue.h"
#include "utf8.h"

namespace {

constexpr size_t kSlots = 1024;

enum class Command { Create, Start, Pause, Delete, DeleteFiles, NetworkChanged, ProxyKnown, Quit };

struct Request {
  Request(Command command_, size_t slot_, TaskTarget target_,
          std::shared_ptr<std::promise<bool>> done_, uint32_t generation_ = 0)
      : command(command_),
        slot(slot_),
        target(std::move(target_)),
        done(std::move(done_)),
        generation(generation_) {}

  Command command;
  size_t slot;
  TaskTarget target;
  std::shared_ptr<std::promise<bool>> done;  // DeleteFiles: its result
  // Create, Start, Pause, Delete: the generation of the task meant. A command for a task deleted
  // meanwhile, whose slot a new task may hold by now, is dropped.
  uint32_t generation;
  // ProxyKnown: the answer to the lookup with this ticket (ProxyLookups).
  uint64_t ticket = 0;
  bool proxyKnown = false;
  std::string proxy;
};

bool RemovePartialFiles(const TaskTarget& target) {
  const bool partial = RemoveFileAt(JoinPath(target.folder, PartialName(target.name)));
  const bool record = RemoveFileAt(JoinPath(target.folder, ResumeRecordName(target.name)));
  return partial || record;
}

// A task's place in the table. The handle carries the slot and its generation, so a handle of
// a deleted task never reaches the task that takes the slot next.
struct Slot {
  std::atomic<uint32_t> generation{1};
  std::atomic<bool> used{false};
  TaskSnapshot snapshot;
  // Starts asked for and not yet begun (or dropped) by the engine thread: the task shows as
  // queued meanwhile. Only the engine thread changes the snapshot's state.
  std::atomic<int> startsAsked{0};
};

std::function<void()>& StartTaskPause() {
  static std::function<void()> pause;
  return pause;
}

uint64_t MakeHandle(size_t slot, uint32_t generation) {
  return (static_cast<uint64_t>(generation) << 32) | static_cast<uint64_t>(slot + 1);
}

uint32_t GenerationOf(uint64_t handle) {
  return static_cast<uint32_t>(handle >> 32);
}

}  // namespace

struct DownloadEngine::Impl {
  std::array<Slot, kSlots> slots;
  std::mutex allocation;  // taking and giving back slots

  std::mutex queueLock;
  std::deque<Request> queue;
  std::mutex settingsLock;
  EngineSettings settings;
  std::atomic<int> maxRunning{0};  // tasks that may download at once; 0 for no limit

  std::mutex lifeLock;  // Init and UnInit
  std::thread thread;
  CURLM* multi = nullptr;
  std::atomic<bool> hasMulti{false};  // multi is made, and stays until the engine ends

  // The tasks' slow disk steps. A finish or a failed save is taken up at once, not at the
  // engine's next second.
  DiskWorker disk{[this] { curl_multi_wakeup(multi); }};

  // Engine thread only.
  std::array<std::unique_ptr<DownloadTask>, kSlots> tasks;
  std::array<uint32_t, kSlots> taskGenerations{};
  // Commands that wait for a last save of their file (a paused, failed or deleted task's) to be
  // on the disk: a start would read the record it is writing, a delete of the files would race
  // it. They wait here, not on the engine thread, whose other tasks go on.
  std::vector<Request> waiting;
  // Deleted while their last save was still with the disk worker: kept until it is done, so
  // that nothing here waits for the disk.
  std::vector<std::unique_ptr<DownloadTask>> retiring;
  ServerLimits limits;
  // Started tasks waiting for their turn.
  TaskQueue turns;
  // The speed limit of all transfers together.
  SpeedGate gate;
  // Where the next pass starts walking the tasks: the limit lets more through to the first
  // that asks, so each task is first in turn.
  size_t firstTask = 0;
  // Each slot's last lookup: an answer with another ticket is for a start that is over.
  std::array<uint64_t, kSlots> lookupTickets{};
  ProxyLookups lookups{[this](size_t slot, uint64_t ticket, bool known, const std::string& proxy) {
    Request answer{Command::ProxyKnown, slot, {}, nullptr};
    answer.ticket = ticket;
    answer.proxyKnown = known;
    answer.proxy = proxy;
    Post(std::move(answer));
  }};

  bool Resolve(uint64_t handle, size_t* slot) const {
    const uint64_t index = handle & 0xFFFFFFFFu;
    if (index == 0 || index > kSlots) return false;
    const Slot& entry = slots[index - 1];
    if (!entry.used.load() || entry.generation.load() != static_cast<uint32_t>(handle >> 32)) {
      return false;
    }
    *slot = index - 1;
    return true;
  }

  void Post(Request request) {
    {
      std::lock_guard<std::mutex> lock(queueLock);
      queue.push_back(std::move(request));
    }
    curl_multi_wakeup(multi);
  }

  EngineSettings CurrentSettings() {
    std::lock_guard<std::mutex> lock(settingsLock);
    return settings;
  }

  bool IsCurrent(const Request& request) const {
    return tasks[request.slot] && taskGenerations[request.slot] == request.generation;
  }

  // A pause's, failure's or deletion's save of the file with key is with the disk worker.
  bool SaveInFlight(const std::u16string& key) const {
    for (const auto& task : tasks) {
      if (task && task->Saving() && task->TargetKey() == key) return true;
    }
    for (const auto& task : retiring) {
      if (task->Saving() && task->TargetKey() == key) return true;
    }
    return false;
  }

  int LiveTasks() const {
    int live = 0;
    for (const auto& task : tasks) {
      if (task && task->IsLive()) ++live;
    }
    return live;
  }

  void StartNow(size_t slot) {
    DownloadTask* task = tasks[slot].get();
    if (!task->IsLive() && FileIsBeingDownloaded(task->TargetKey(), slot)) {
      task->Refuse(TASK_ERROR_TARGET_BUSY);
    } else if (task->Start(CurrentSettings()) && task->AwaitsProxy()) {
      lookups.Ask(slot, ++lookupTickets[slot], Utf8FromUtf16(task->Url()));
    }
  }

  // A waiting task taken out of its turn has not started: it shows as paused.
  void LeaveTurn(size_t slot) {
    if (turns.Remove(slot)) slots[slot].snapshot.state = TASK_PAUSED;
  }

  // Starts waiting tasks in their order while there is room.
  void StartTurns() {
    if (turns.Empty()) return;
    size_t slot = 0;
    while (turns.Next(LiveTasks(), maxRunning.load(), &slot)) {
      if (!tasks[slot]) continue;
      // Its file's last save first, as for any start: the next pass looks again.
      if (SaveInFlight(tasks[slot]->TargetKey())) {
        turns.PutBack(slot);
        return;
      }
      StartNow(slot);
    }
  }

  bool FileIsBeingDownloaded(const std::u16string& key, size_t except) const {
    for (size_t slot = 0; slot < kSlots; ++slot) {
      if (slot != except && tasks[slot] && tasks[slot]->IsLive() &&
          tasks[slot]->TargetKey() == key) {
        return true;
      }
    }
    return false;
  }

  // A start leaves the caller's count once begun or dropped, after the state says so.
  void EndStart(const Request& request) { slots[request.slot].startsAsked.fetch_sub(1); }

  // Drops a start still waiting for its slot's task: a pause or a delete came after it.
  void DropWaitingStart(size_t slot) {
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->command == Command::Start && it->slot == slot) {
        EndStart(*it);
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Runs a start or a delete of files now, or false while it must wait for a save.
  bool RunOrWait(Request& request) {
    if (request.command == Command::DeleteFiles) {
      const std::u16string key = FileNameKey(JoinPath(request.target.folder, request.target.name));
      if (SaveInFlight(key)) return false;
      request.done->set_value(!FileIsBeingDownloaded(key, kSlots) &&
                              RemovePartialFiles(request.target));
      return true;
    }
    if (!IsCurrent(request)) {
      EndStart(request);
      return true;
    }
    DownloadTask* task = tasks[request.slot].get();
    if (SaveInFlight(task->TargetKey())) return false;
    if (task->IsLive() || turns.Admit(request.slot, LiveTasks(), maxRunning.load())) {
      StartNow(request.slot);
    } else {
      slots[request.slot].snapshot.state = TASK_WAITING;
    }
    EndStart(request);
    return true;
  }

  void RunWaiting() {
    for (size_t i = 0; i < waiting.size();) {
      if (RunOrWait(waiting[i])) {
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }

  // Runs the queued commands; false once asked to quit.
  bool RunCommands() {
    std::deque<Request> pending;
    {
      std::lock_guard<std::mutex> lock(queueLock);
      pending.swap(queue);
    }
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      Request& request = *it;
      switch (request.command) {
        case Command::Create:
          tasks[request.slot] = std::make_unique<DownloadTask>(
              request.target, &slots[request.slot].snapshot, multi, &limits, &disk);
          tasks[request.slot]->SetSpeedGate(&gate);
          taskGenerations[request.slot] = request.generation;
          break;
        case Command::Start:
        case Command::DeleteFiles:
          // After the commands waiting already: a start and a delete of the same file keep
          // their order.
          if (!waiting.empty() || !RunOrWait(request)) waiting.push_back(std::move(request));
          break;
        case Command::ProxyKnown: {
          DownloadTask* task = tasks[request.slot].get();
          if (task && request.ticket == lookupTickets[request.slot]) {
            task->ProxyKnown(request.proxyKnown, request.proxy);
          }
          break;
        }
        case Command::Pause:
          if (!IsCurrent(request)) break;
          DropWaitingStart(request.slot);
          LeaveTurn(request.slot);
          tasks[request.slot]->Pause();
          break;
        case Command::Delete: {
          if (!IsCurrent(request)) break;
          DropWaitingStart(request.slot);
          std::unique_ptr<DownloadTask>& task = tasks[request.slot];
          turns.Remove(request.slot);
          task->Pause();
          if (task->Saving()) {
            task->Retire();
            retiring.push_back(std::move(task));
          }
          task.reset();
          slots[request.slot].used = false;
          break;
        }
        case Command::NetworkChanged: {
          const Clock::time_point now = Clock::now();
          for (auto& task : tasks) {
            if (task) task->RetryNetworkNow(now);
          }
          break;
        }
        case Command::Quit: {
          for (size_t slot : turns.TakeAll()) slots[slot].snapshot.state = TASK_PAUSED;
          for (auto& task : tasks) {
            if (task) task->Pause();
          }
          // Their saves run side by side on the disk worker; each task is paused once its own
          // is done, before the engine's thread ends.
          // No writer's thread outlives the engine's: the library may be unloaded next.
          for (auto& task : tasks) {
            if (!task) continue;
            task->AwaitLastSave();
            task->StopWriter();
          }
          for (auto& task : retiring) task->AwaitLastSave();
          retiring.clear();
          // Every save is done: the deletes of files that waited for one run now; the starts
          // that waited are over, as the quit pauses every task.
          for (Request& held : waiting) {
            if (held.command == Command::DeleteFiles) {
              RunOrWait(held);
            } else {
              EndStart(held);
            }
          }
          waiting.clear();
          // What was asked after the quit waits for the next start of the engine: a task
          // created meanwhile must not lose its slot, nor a deleted one keep it.
          std::lock_guard<std::mutex> lock(queueLock);
          queue.insert(queue.begin(), std::next(it), pending.end());
          return false;
        }
      }
    }
    return true;
  }

  void Run() {
    while (RunCommands()) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const CURLcode result = message->data.result;
        Segment* segment = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE,
                          reinterpret_cast<char**>(&segment));
        // The task removes the handle; that also drops any message of it still queued.
        if (segment) segment->task->TransferEnded(segment, result);
      }
      const Clock::time_point now = Clock::now();
      Clock::time_point wakeAt = now + std::chrono::seconds(1);
      for (auto it = retiring.begin(); it != retiring.end();) {
        (*it)->CheckDiskJobs();
        it = (*it)->Saving() ? std::next(it) : retiring.erase(it);
      }
      for (auto& task : tasks) {
        if (task) task->CheckDiskJobs();
      }
      RunWaiting();
      gate.SetLimit(CurrentSettings().maxBytesPerSecond, now);
      size_t first = firstTask;
      for (size_t i = 0; i < kSlots; ++i) {
        if (tasks[(firstTask + i) % kSlots]) {
          first = (firstTask + i) % kSlots;
          break;
        }
      }
      firstTask = (first + 1) % kSlots;
      for (size_t i = 0; i < kSlots; ++i) {
        std::unique_ptr<DownloadTask>& task = tasks[(first + i) % kSlots];
        if (!task) continue;
        task->ResumeHeld();
        task->AddPending();
        task->RunDue(now);
        task->UpdateSpeed(now);  // at most once a second, by the task's own clock
        wakeAt = std::min(wakeAt, task->RetryAt());
      }
      StartTurns();
      // Transfers the limit holds make no noise on their sockets: the engine looks again when
      // the limit lets more through, and often enough to hand it round.
      if (gate.Limit() > 0) {
        wakeAt = std::min({wakeAt, gate.OpensAt(), now + std::chrono::milliseconds(50)});
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now);
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<int64_t>(1, wait.count())),
                      nullptr);
    }
  }
};

DownloadEngine::DownloadEngine() : impl_(std::make_unique<Impl>()) {
  // The library's own OpenSSL, started before a record's seal or a transfer uses it: it never
  // reads a configuration file, which the user's environment could name for the elevated client.
  // Built unable to load shared objects, it cannot pin this library either, so it leaves no
  // clean-up at exit behind that would run after the library was unloaded.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
}

DownloadEngine::~DownloadEngine() {
  UnInit();
  for (auto& task : impl_->tasks) task.reset();
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

bool DownloadEngine::Init() {
  std::lock_guard<std::mutex> lock(impl_->lifeLock);
  if (impl_->thread.joinable()) return true;
  if (!impl_->multi) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
    if (!impl_->multi) return false;
    impl_->hasMulti = true;
  }
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
  return true;
}

void DownloadEngine::UnInit() {
  std::lock_guard<std::mutex> lock(impl_->lifeLock);
  if (!impl_->thread.joinable()) return;
  impl_->Post({Command::Quit, 0, {}, nullptr});
  impl_->thread.join();
  impl_->lookups.Stop();
  impl_->disk.Stop();  // idle: every task waited for its last save before the thread ended
}

uint64_t DownloadEngine::CreateTask(const TaskTarget& target, CreateFailure* failure) {
  CreateFailure ignored;
  CreateFailure& why = failure ? *failure : ignored;
  why = CreateFailure::kNone;
  if (!IsSupportedUrl(target.url) || !IsPlainFileName(target.name)) {
    why = CreateFailure::kBadTarget;
    return 0;
  }
  if (!Init()) {
    why = CreateFailure::kNoEngine;
    return 0;
  }
  size_t slot = kSlots;
  uint32_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(impl_->allocation);
    for (size_t i = 0; i < kSlots; ++i) {
      if (!impl_->slots[i].used.load()) {
        slot = i;
        break;
      }
    }
    if (slot == kSlots) {
      why = CreateFailure::kTableFull;
      return 0;
    }
    Slot& entry = impl_->slots[slot];
    generation = entry.generation.load();
    entry.snapshot.state = TASK_IDLE;
    entry.snapshot.error = TASK_ERROR_NONE;
    entry.snapshot.total = -1;
    entry.snapshot.received = 0;
    entry.snapshot.bytesPerSecond = 0;
    entry.snapshot.connections = 0;
    entry.snapshot.mostConnections = 0;
    entry.snapshot.waitingForNetwork = false;
    entry.snapshot.progressUnkept = false;
    entry.used = true;
  }
  impl_->Post({Command::Create, slot, target, nullptr, generation});
  return MakeHandle(slot, generation);
}

bool DownloadEngine::StartTask(uint64_t task) {
  size_t slot = 0;
  if (!impl_->Resolve(task, &slot) || !Init()) return false;
  if (impl_->slots[slot].snapshot.state.load() == TASK_FINISHED) return false;
  if (StartTaskPause()) StartTaskPause()();
  impl_->slots[slot].startsAsked.fetch_add(1);
  impl_->Post({Command::Start, slot, {}, nullptr, GenerationOf(task)});
  return true;
}

bool DownloadEngine::PauseTask(uint64_t task) {
  size_t slot = 0;
  if (!impl_->Resolve(task, &slot)) return false;
  impl_->Post({Command::Pause, slot, {}, nullptr, GenerationOf(task)});
  return true;
}

bool DownloadEngine::DeleteTask(uint64_t task) {
  size_t slot = 0;
  if (!impl_->Resolve(task, &slot)) return false;
  // The handle dies now; the slot is given back once the engine thread has let the task go.
  impl_->slots[slot].generation.fetch_add(1);
  impl_->Post({Command::Delete, slot, {}, nullptr, GenerationOf(task)});
  return true;
}

bool DownloadEngine::Query(uint64_t task, TaskProgress* progress) const {
  size_t slot = 0;
  if (!progress || !impl_->Resolve(task, &slot)) return false;
  const Slot& entry = impl_->slots[slot];
  const TaskSnapshot& snapshot = entry.snapshot;
  // The count first: the engine thread sets the state of a start it begins before it counts it
  // out, so a start is never seen as neither queued nor begun.
  const bool startAsked = entry.startsAsked.load() > 0;
  progress->state = snapshot.state.load();
  if (startAsked && progress->state != TASK_CONNECTING && progress->state != TASK_DOWNLOADING &&
      progress->state != TASK_FINISHED) {
    progress->state = TASK_QUEUED;
  }
  progress->error = snapshot.error.load(std::memory_order_relaxed);
  progress->total = snapshot.total.load(std::memory_order_relaxed);
  progress->received = snapshot.received.load(std::memory_order_relaxed);
  progress->bytesPerSecond = snapshot.bytesPerSecond.load(std::memory_order_relaxed);
  progress->connections = snapshot.connections.load(std::memory_order_relaxed);
  progress->mostConnections = snapshot.mostConnections.load(std::memory_order_relaxed);
  progress->waitingForNetwork = snapshot.waitingForNetwork.load(std::memory_order_relaxed);
  progress->progressUnkept = snapshot.progressUnkept.load(std::memory_order_relaxed);
  return true;
}

void DownloadEngine::NetworkChanged() {
  // Queued while the engine is stopped, it runs at the next start, where it finds no task
  // waiting: harmless.
  if (impl_->hasMulti) impl_->Post({Command::NetworkChanged, 0, {}, nullptr});
}

bool DownloadEngine::DeletePartialFiles(const TaskTarget& target) {
  if (!IsPlainFileName(target.name) || target.folder.empty()) return false;
  // Held throughout, so the engine thread cannot end between the request and its answer.
  std::lock_guard<std::mutex> life(impl_->lifeLock);
  if (!impl_->thread.joinable()) return RemovePartialFiles(target);
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> result = done->get_future();
  impl_->Post({Command::DeleteFiles, 0, target, done});
  return result.get();
}

void DownloadEngine::SetStartTaskPauseForTests(std::function<void()> pause) {
  StartTaskPause() = std::move(pause);
}

bool DownloadEngine::PartialProgress(const TaskTarget& target, int64_t* complete,
                                     int64_t* total) const {
  if (!IsPlainFileName(target.name) || target.folder.empty()) return false;
  ResumeRecord record;
  if (!ReadRecordFile(JoinPath(target.folder, ResumeRecordName(target.name)),
                      JoinPath(target.folder, PartialName(target.name)), &record)) {
    return false;
  }
  *complete = record.Complete();
  *total = record.total;
  return true;
}

void DownloadEngine::SetMaxBytesPerSecond(int64_t limit) {
  {
    std::lock_guard<std::mutex> lock(impl_->settingsLock);
    impl_->settings.maxBytesPerSecond = limit > 0 ? limit : 0;
  }
  // Running transfers take it up at the engine's next pass, not at its next second.
  if (impl_->hasMulti) curl_multi_wakeup(impl_->multi);
}

void DownloadEngine::SetMaxRunningTasks(int tasks) {
  impl_->maxRunning = tasks > 0 ? tasks : 0;
  if (impl_->hasMulti) curl_multi_wakeup(impl_->multi);
}

void DownloadEngine::SetUserAgent(const std::string& userAgent) {
  std::lock_guard<std::mutex> lock(impl_->settingsLock);
  impl_->settings.userAgent = userAgent;
}

void DownloadEngine::SetProxy(const std::string& proxy) {
  std::lock_guard<std::mutex> lock(impl_->settingsLock);
  impl_->settings.proxy = proxy;
}

void DownloadEngine::SetCaFile(const std::string& caFile) {
  std::lock_guard<std::mutex> lock(impl_->settingsLock);
  impl_->settings.caFile = caFile;
}

void DownloadEngine::SetRetryPolicy(int maxRetries, int firstRetryDelayMs, int stallSeconds) {
  std::lock_guard<std::mutex> lock(impl_->settingsLock);
  impl_->settings.maxRetries = maxRetries;
  impl_->settings.firstRetryDelayMs = firstRetryDelayMs;
  impl_->settings.stallSeconds = stallSeconds;
}
