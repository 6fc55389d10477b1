// A short stress of the engine from several caller threads at once against the test vendor
// server: random creates, starts, pauses, deletes, queries, deletions of partial files and
// network changes, on a few file names that the tasks share, with the partial files' syncs
// slowed. At the end every task still held must pause, every finished file must be the source,
// and every resume record left on the disk must claim only bytes its part holds.
//
// The operations come from a seed (printed; KORVESSA_STRESS_SEED=N repeats its choices, though
// not the threads' interleaving). Natively only: the slowed syncs come from the fdatasync of
// engine_core_test.cpp.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"

// engine_core_test.cpp: each fdatasync of the engine takes this many milliseconds, and writes
// to a file whose name holds g_failingWrites fail with g_writeError past its first 2 MiB.
extern std::atomic<int> g_dataSyncMs;
extern std::atomic<const char*> g_failingWrites;
extern std::atomic<int> g_writeError;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCallers = 4;
constexpr auto kStress = std::chrono::seconds(15);
constexpr int kMostTasks = 12;

// Each name always downloads the same file; the knobs change how the server sends it (slow
// enough that pauses and deletes meet running transfers), never its bytes.
struct StressFile {
  const char* name;
  DemoFile source;
  std::vector<const char*> knobs;
};
const StressFile kFiles[] = {
    {"large.bin", kLarge, {"rate=1000000", "rate=2000000,drop=3000000", "conns=2,rate=1000000"}},
    {"medium.bin", kMedium, {"rate=500000", "rate=1000000,delay=100", "nodes=same,rate=500000"}},
    // Every task of it fails once its part holds 2 MiB, and saves what it has as it ends.
    {"failing.bin", kMedium, {"rate=800000", "failfirst=1,rate=800000"}},
    {"small.bin", kSmall, {"", "delay=200"}},
};

class EngineStress : public EngineCore {
 protected:
  struct Held {
    uint64_t task;
    size_t file;
  };

  TaskTarget TargetFor(size_t file, std::mt19937& random) {
    const StressFile& f = kFiles[file];
    const char* knobs = f.knobs[random() % f.knobs.size()];
    return Target(TaggedUrl(tag_ + "-" + std::to_string(serial_++), f.source, knobs), f.name);
  }

  // A held task chosen at random, or false when there is none.
  bool Pick(std::mt19937& random, Held* held, bool remove) {
    std::lock_guard<std::mutex> hold(heldLock_);
    if (held_.empty()) return false;
    const size_t at = random() % held_.size();
    *held = held_[at];
    if (remove) held_.erase(held_.begin() + static_cast<long>(at));
    return true;
  }

  // A finished file is one whole version of its source; the user then removes it, so that the
  // name downloads again.
  void CheckAndRemoveFinished(size_t file) {
    const std::string path = Path(kFiles[file].name);
    if (!Exists(path)) return;
    EXPECT_EQ(Sha256(ReadAll(path)), sources_[file]) << "a finished " << kFiles[file].name;
    ++finished_;
    std::error_code error;
    std::filesystem::remove(path, error);
  }

  // No held task of file is on its way. One that is may be finishing: its finish reads the size
  // of the file it has just named, and reports -1 bytes when the file is gone by then.
  bool Settled(size_t file) {
    std::lock_guard<std::mutex> hold(heldLock_);
    for (const Held& held : held_) {
      TaskProgress progress;
      if (held.file == file && engine_.Query(held.task, &progress) &&
          (progress.state == TASK_CONNECTING || progress.state == TASK_DOWNLOADING ||
           progress.state == TASK_QUEUED)) {
        return false;
      }
    }
    return true;
  }

  void Caller(unsigned seed, Clock::time_point until) {
    std::mt19937 random(seed);
    while (Clock::now() < until) {
      const size_t file = random() % std::size(kFiles);
      Held held{};
      switch (random() % 10) {
        case 0:
        case 1: {
          {
            std::lock_guard<std::mutex> hold(heldLock_);
            if (held_.size() >= kMostTasks) break;
          }
          std::mt19937 knobs(random());
          const uint64_t task = engine_.CreateTask(TargetFor(file, knobs));
          std::lock_guard<std::mutex> hold(heldLock_);
          if (task != 0) held_.push_back({task, file});
          created_ += task != 0;
          break;
        }
        case 2:
        case 3:
          if (Pick(random, &held, false)) engine_.StartTask(held.task);
          break;
        case 4:
          if (Pick(random, &held, false)) engine_.PauseTask(held.task);
          break;
        case 5:
          if (Pick(random, &held, true)) engine_.DeleteTask(held.task);
          break;
        case 6:
          if (Pick(random, &held, false)) ExpectSane(held.task);
          break;
        case 7: {
          std::mt19937 knobs(random());
          engine_.DeletePartialFiles(TargetFor(file, knobs));
          break;
        }
        case 8:
          engine_.NetworkChanged();
          break;
        case 9: {
          std::lock_guard<std::mutex> hold(checkLock_);
          if (Settled(file)) CheckAndRemoveFinished(file);
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    }
  }

  void ExpectSane(uint64_t task) {
    TaskProgress progress;
    if (!engine_.Query(task, &progress)) return;  // deleted meanwhile by another caller
    EXPECT_GE(progress.state, TASK_IDLE);
    EXPECT_LE(progress.state, TASK_QUEUED);
    EXPECT_GE(progress.error, TASK_ERROR_NONE);
    EXPECT_LE(progress.error, TASK_ERROR_LAST);
    EXPECT_GE(progress.received, 0) << "state " << progress.state << ", total " << progress.total;
    if (progress.total >= 0 && progress.state != TASK_FAILED) {
      EXPECT_LE(progress.received, progress.total);
    }
  }

  std::vector<std::string> sources_;  // each file's source's SHA-256
  std::mutex heldLock_;
  std::vector<Held> held_;
  std::mutex checkLock_;  // one check of a finished file at a time
  std::atomic<int> serial_{0};
  std::atomic<int> created_{0}, finished_{0};  // what the run did, printed at its end
};

TEST_F(EngineStress, CallersAtOnceLeaveOnlyTrueRecordsAndWholeFiles) {
  unsigned seed = static_cast<unsigned>(std::random_device()());
  if (!Env("KORVESSA_STRESS_SEED").empty()) {
    seed = static_cast<unsigned>(std::stoul(Env("KORVESSA_STRESS_SEED")));
  }
  std::cout << "stress seed " << seed << " (KORVESSA_STRESS_SEED=" << seed << " repeats it)"
            << std::endl;
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("stress seed " + std::to_string(seed));
  Serve(kLarge);
  std::vector<std::string> bytes;
  for (const StressFile& f : kFiles) {
    bytes.push_back(DemoBytes(f.source));
    sources_.push_back(Sha256(bytes.back()));
  }
  engine_.SetRetryPolicy(3, 50, 5);
  g_dataSyncMs = 150;
  g_writeError = EIO;
  g_failingWrites = "failing.bin";

  const Clock::time_point until = Clock::now() + kStress;
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back(
        [this, seed, i, until] { Caller(seed + static_cast<unsigned>(i), until); });
  }
  for (std::thread& caller : callers) caller.join();

  // A pause of a task that another caller started, paused or found running must still end its
  // transfers: a task whose state was overwritten would go on without being live.
  for (const Held& held : held_) engine_.PauseTask(held.task);
  for (const Held& held : held_) {
    TaskProgress progress;
    const Clock::time_point patience = Clock::now() + std::chrono::seconds(20);
    while (engine_.Query(held.task, &progress) && Clock::now() < patience &&
           (progress.state == TASK_CONNECTING || progress.state == TASK_DOWNLOADING ||
            progress.state == TASK_QUEUED)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(progress.state, TASK_CONNECTING) << "task " << held.task << " never paused";
    EXPECT_NE(progress.state, TASK_DOWNLOADING) << "task " << held.task << " never paused";
    EXPECT_NE(progress.state, TASK_QUEUED) << "task " << held.task << " never paused";
    engine_.DeleteTask(held.task);
  }
  held_.clear();
  // Every last save is done once the engine has ended.
  engine_.UnInit();
  g_dataSyncMs = 0;
  g_failingWrites = nullptr;

  int records = 0;
  int64_t claimed = 0;
  for (size_t file = 0; file < std::size(kFiles); ++file) {
    const std::string name = kFiles[file].name;
    SCOPED_TRACE(name);
    CheckAndRemoveFinished(file);
    ResumeRecord record;
    if (!Exists(Path(name) + ".kvresume") || !ReadRecordOf(name, &record)) continue;
    EXPECT_EQ(record.total, kFiles[file].source.size);
    ExpectTheRecordTrue(ReadAll(Path(name) + ".kvpart"), record, bytes[file]);
    ++records;
    for (const auto& held : record.parts) claimed += held.second - held.first;
  }
  std::cout << "stress: " << created_ << " tasks created, " << finished_
            << " finished files checked, " << records << " records left claiming " << claimed
            << " bytes, each checked" << std::endl;
}

}  // namespace
#endif
