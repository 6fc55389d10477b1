// What the download page asks of the engine besides single downloads: turns, one speed limit
// for all of them, and what a stopped download's partial data holds. The queue's order and the
// limit's bucket as tables, then the real engine against the test vendor server.
#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "speed_gate.h"
#include "task_queue.h"

namespace {

TEST(TaskQueue, StartsTakeTurnsInTheOrderTheyWereStarted) {
  // Each step: a start (+slot), a pause or delete (-slot), or a running task ending (0), with
  // at most two running; then which slots run and which wait, in their order.
  struct Step {
    int event;
    std::vector<size_t> running;
    std::vector<size_t> waiting;
  };
  const Step steps[] = {
      {+1, {1}, {}},        {+2, {1, 2}, {}},     {+3, {1, 2}, {3}},
      {+4, {1, 2}, {3, 4}}, {+4, {1, 2}, {3, 4}},  // started again while waiting: still one place
      {-3, {1, 2}, {4}},                           // paused while waiting: out of the queue
      {+3, {1, 2}, {4, 3}},                        // resumed: at the end
      {-1, {2, 4}, {3}},                           // a running one paused: the first waiting runs
      {0, {4, 3}, {}},                             // the oldest running one finished
      {+5, {4, 3}, {5}},
  };
  TaskQueue queue;
  std::vector<size_t> running;
  auto promote = [&] {
    size_t slot = 0;
    while (queue.Next(static_cast<int>(running.size()), 2, &slot)) running.push_back(slot);
  };
  for (const Step& step : steps) {
    if (step.event > 0) {
      const size_t slot = static_cast<size_t>(step.event);
      const bool runs = std::find(running.begin(), running.end(), slot) != running.end();
      if (!runs && queue.Admit(slot, static_cast<int>(running.size()), 2)) {
        running.push_back(slot);
      }
    } else if (step.event < 0) {
      const size_t slot = static_cast<size_t>(-step.event);
      queue.Remove(slot);
      running.erase(std::remove(running.begin(), running.end(), slot), running.end());
    } else {
      running.erase(running.begin());
    }
    promote();
    EXPECT_EQ(running, step.running) << "after event " << step.event;
    std::vector<size_t> waiting;
    for (size_t slot : queue.TakeAll()) waiting.push_back(slot);
    for (size_t slot : waiting) queue.Admit(slot, 2, 2);
    EXPECT_EQ(waiting, step.waiting) << "after event " << step.event;
  }
}

TEST(TaskQueue, NoLimitLetsEveryStartRunAndALowerLimitHoldsTheRest) {
  TaskQueue queue;
  EXPECT_TRUE(queue.Admit(7, 40, 0));
  EXPECT_FALSE(queue.Admit(8, 3, 3));
  size_t slot = 0;
  EXPECT_FALSE(queue.Next(3, 3, &slot));
  EXPECT_FALSE(queue.Admit(9, 1, 3)) << "a start goes behind the tasks that already wait";
  EXPECT_TRUE(queue.Next(2, 3, &slot));
  EXPECT_EQ(slot, 8u);
  queue.PutBack(8);  // its file's last save is not done yet: it keeps its place
  EXPECT_TRUE(queue.Next(2, 3, &slot));
  EXPECT_EQ(slot, 8u);
  EXPECT_TRUE(queue.Next(0, 0, &slot));
  EXPECT_EQ(slot, 9u);
  EXPECT_TRUE(queue.Empty());
}

TEST(SpeedGate, LetsThroughTheLimitOnAverageAndNoBurstAfterAQuietMoment) {
  using namespace std::chrono;
  const SpeedGate::Clock::time_point t0;
  SpeedGate gate;
  EXPECT_TRUE(gate.Open(t0));
  EXPECT_EQ(gate.OpensAt(), SpeedGate::Clock::time_point::max()) << "no limit";
  gate.SetLimit(1000, t0);
  // Each step: when a transfer brings bytes, whether the gate lets them in (then taken).
  const struct {
    int ms;
    int64_t bytes;
    bool open;
  } steps[] = {
      {0, 100, false},    // a new limit starts empty
      {100, 100, true},   // 100 ms filled 100 bytes, a tenth of a second's worth
      {100, 50, false},   // all taken
      {300, 500, true},   // 200 ms more: 200 bytes, taken past empty (-300)
      {500, 10, false},   // 200 ms more: -100, still below
      {601, 10, false},   // 1 byte is not enough to open again
      {700, 10, true},    // a tenth of a second's worth is
      {700, 10, true},    // and it stays open until empty
      {5000, 1, true},    // a long quiet moment holds half a second's worth, no more:
      {5000, 499, true},  // 499 bytes left, then empty
      {5000, 1, false},
  };
  for (const auto& step : steps) {
    const auto now = t0 + milliseconds(step.ms);
    EXPECT_EQ(gate.Open(now), step.open) << "at " << step.ms << " ms";
    if (step.open) gate.Take(step.bytes);
  }
  EXPECT_EQ(gate.OpensAt(), t0 + milliseconds(5100) + microseconds(1));
  gate.SetLimit(4000, t0 + milliseconds(5000));
  EXPECT_EQ(gate.OpensAt(), t0 + milliseconds(5100) + microseconds(1))
      << "a tenth of a second at the new rate";
  gate.SetLimit(0, t0 + milliseconds(5001));
  EXPECT_TRUE(gate.Open(t0 + milliseconds(5001)));
}

class EngineTurns : public EngineCore {};

TEST_F(EngineTurns, AStartBeyondTheLimitWaitsAndRunsWhenARunningTaskPauses) {
  engine_.SetMaxRunningTasks(1);
  const uint64_t first = engine_.CreateTask(Target(Url(kMedium, "rate=400000"), "first.rar"));
  const uint64_t second = engine_.CreateTask(Target(Url(kSmall), "second.exe"));
  ASSERT_TRUE(engine_.StartTask(first));
  WaitFor(first, {TASK_DOWNLOADING});
  ASSERT_TRUE(engine_.StartTask(second)) << "a waiting task counts as started";
  WaitFor(second, {TASK_WAITING});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TaskProgress progress;
  engine_.Query(second, &progress);
  EXPECT_EQ(progress.state, TASK_WAITING);
  EXPECT_EQ(progress.received, 0);
  EXPECT_FALSE(Exists(Path("second.exe.kvpart")));

  ASSERT_TRUE(engine_.PauseTask(first));
  WaitFor(second, {TASK_FINISHED});
  EXPECT_EQ(ReadAll(Path("second.exe")), DemoBytes(kSmall));
  engine_.Query(first, &progress);
  EXPECT_EQ(progress.state, TASK_PAUSED);
}

TEST_F(EngineTurns, APausedWaitingTaskLeavesItsTurnAndARaisedLimitStartsTheRest) {
  engine_.SetMaxRunningTasks(1);
  const uint64_t first = engine_.CreateTask(Target(Url(kMedium, "rate=300000"), "first.rar"));
  const uint64_t second = engine_.CreateTask(Target(Url(kSmall), "second.exe"));
  const uint64_t third = engine_.CreateTask(Target(Url(kSmall), "third.exe"));
  ASSERT_TRUE(engine_.StartTask(first));
  WaitFor(first, {TASK_DOWNLOADING});
  ASSERT_TRUE(engine_.StartTask(second));
  ASSERT_TRUE(engine_.StartTask(third));
  WaitFor(third, {TASK_WAITING});
  ASSERT_TRUE(engine_.PauseTask(second));
  WaitFor(second, {TASK_PAUSED});
  engine_.SetMaxRunningTasks(0);
  WaitFor(third, {TASK_FINISHED});
  TaskProgress progress;
  engine_.Query(second, &progress);
  EXPECT_EQ(progress.state, TASK_PAUSED) << "a paused task waits for its own start";
  ASSERT_TRUE(engine_.StartTask(second));
  WaitFor(second, {TASK_FINISHED});
  EXPECT_EQ(ReadAll(Path("second.exe")), DemoBytes(kSmall));
}

// The bytes both tasks received between two looks.
int64_t Received(DownloadEngine& engine, const std::vector<uint64_t>& tasks) {
  int64_t sum = 0;
  for (uint64_t task : tasks) {
    TaskProgress progress;
    engine.Query(task, &progress);
    sum += progress.received;
  }
  return sum;
}

TEST_F(EngineTurns, OneLimitHoldsForAllTasksTogetherAndAChangeTakesEffectAtOnce) {
  engine_.SetMaxBytesPerSecond(256 * 1024);
  const uint64_t a = engine_.CreateTask(Target(Url(kLarge), "a.zip"));
  const uint64_t b = engine_.CreateTask(Target(Url(kLarge), "b.zip"));
  ASSERT_TRUE(engine_.StartTask(a));
  ASSERT_TRUE(engine_.StartTask(b));
  WaitFor(a, {TASK_DOWNLOADING});
  WaitFor(b, {TASK_DOWNLOADING});
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past the first second's burst
  const int64_t before = Received(engine_, {a, b});
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const int64_t slow = Received(engine_, {a, b}) - before;
  EXPECT_NEAR(static_cast<double>(slow) / 5.0, 256.0 * 1024, 256.0 * 1024 * 0.1);
  TaskProgress pa, pb;
  engine_.Query(a, &pa);
  engine_.Query(b, &pb);
  EXPECT_GT(pa.received, 0);
  EXPECT_GT(pb.received, 0);

  engine_.SetMaxBytesPerSecond(1024 * 1024);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int64_t from = Received(engine_, {a, b});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const int64_t fast = Received(engine_, {a, b}) - from;
  EXPECT_NEAR(static_cast<double>(fast) / 3.0, 1024.0 * 1024, 1024.0 * 1024 * 0.15);
}

TEST_F(EngineTurns, APausedDownloadsPartialDataIsReadBackOnlyFromItsOwnRecord) {
  const TaskTarget target = Target(Url(kMedium, "rate=1000000"), "maps.rar");
  int64_t complete = -5;
  int64_t total = -5;
  EXPECT_FALSE(engine_.PartialProgress(target, &complete, &total)) << "nothing there yet";
  const uint64_t task = StartAndWaitForBytes(Url(kMedium, "rate=1000000"), 300000, "maps.rar");
  ASSERT_TRUE(engine_.PauseTask(task));
  const TaskProgress paused = WaitFor(task, {TASK_PAUSED});
  ASSERT_TRUE(engine_.PartialProgress(target, &complete, &total));
  EXPECT_EQ(total, kMedium.size);
  EXPECT_GT(complete, 0);
  EXPECT_LE(complete, paused.received);
  // A record moved beside another part is not this part's.
  std::filesystem::copy_file(Path("maps.rar.kvresume"), Path("other.rar.kvresume"));
  std::ofstream(Path("other.rar.kvpart"), std::ios::binary) << "planted";
  EXPECT_FALSE(engine_.PartialProgress(Target(Url(kMedium), "other.rar"), &complete, &total));
}

}  // namespace
