// The work queue every worker thread runs on: order, the thread's end while idle and its
// restart, what Stop does with jobs waiting and with jobs posted while it runs, a Stop that
// gives up on a stuck job, and the thread's name.
#include "work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

using std::chrono::milliseconds;

// Polls rather than sleeps a fixed time: a loaded machine (or a sanitizer) only makes it slower.
template <typename Predicate>
bool Eventually(Predicate done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(WorkQueue, RunsJobsInTheirOrderOnOneThreadOfItsOwn) {
  WorkQueue queue({"order", WorkQueue::AtStop::kFinish});
  std::vector<int> ran;  // only the queue's thread touches it until WaitUntilIdle
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(queue.Post([&, i] {
      ran.push_back(i);
      threads.push_back(std::this_thread::get_id());
    }));
  }
  ASSERT_TRUE(queue.WaitUntilIdle());
  ASSERT_EQ(ran.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  for (const std::thread::id& thread : threads) EXPECT_EQ(thread, threads.front());
}

TEST(WorkQueue, AThreadEndsWhenIdleOnlyIfToldAndTheNextPostStartsAnother) {
  const struct {
    const char* name;
    milliseconds idleExit;
    bool ends;
  } cases[] = {
      {"ends after its idle time", milliseconds(30), true},
      {"runs until Stop", WorkQueue::kForever, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> starts{0}, ends{0};
    WorkQueue::Settings settings("idle", WorkQueue::AtStop::kFinish, c.idleExit);
    settings.atThreadStart = [&] { ++starts; };
    settings.atThreadEnd = [&] { ++ends; };
    WorkQueue queue(std::move(settings));
    std::atomic<int> ran{0};
    ASSERT_TRUE(queue.Post([&] { ++ran; }));
    ASSERT_TRUE(Eventually([&] { return ran == 1; }));
    if (c.ends) {
      ASSERT_TRUE(Eventually([&] { return ends == 1; }));
    } else {
      std::this_thread::sleep_for(milliseconds(200));
      EXPECT_EQ(ends.load(), 0);
    }
    ASSERT_TRUE(queue.Post([&] { ++ran; }));
    ASSERT_TRUE(Eventually([&] { return ran == 2; }));
    EXPECT_EQ(starts.load(), c.ends ? 2 : 1);
    // A Stop ends the thread too, and a Post after it starts one again.
    ASSERT_TRUE(queue.Stop());
    EXPECT_EQ(ends.load(), starts.load());
    ASSERT_TRUE(queue.Post([&] { ++ran; }));
    ASSERT_TRUE(Eventually([&] { return ran == 3; }));
    EXPECT_EQ(starts.load(), c.ends ? 3 : 2);
  }
}

// The job running when Stop begins keeps posting until it is refused; the jobs queued before
// then run or are dropped as the queue was told, and none runs once Stop has returned.
TEST(WorkQueue, StopFinishesOrDropsWhatWaitsAndRefusesWhatComesMeanwhile) {
  const struct {
    const char* name;
    WorkQueue::AtStop atStop;
    bool waitingRun;
  } cases[] = {
      {"finish", WorkQueue::AtStop::kFinish, true},
      {"drop", WorkQueue::AtStop::kDrop, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkQueue queue({"stop", c.atStop});
    std::atomic<bool> stopReturned{false};
    std::atomic<int> queuedRan{0}, probesAccepted{0}, probesRan{0}, ranAfterStop{0};
    const auto token = std::make_shared<int>(0);  // every job holds it; all let go after Stop
    std::promise<void> running;
    std::atomic<bool> refused{false};
    ASSERT_TRUE(queue.Post([&, token] {
      running.set_value();
      // Bounded, so a queue that never refuses fails the test instead of hanging it.
      for (int tries = 0; tries < 10000 && !refused; ++tries) {
        refused = !queue.Post([&, token] {
          ++probesRan;
          if (stopReturned) ++ranAfterStop;
        });
        if (!refused) ++probesAccepted;
        std::this_thread::sleep_for(milliseconds(1));
      }
    }));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(queue.Post([&, token] {
        ++queuedRan;
        if (stopReturned) ++ranAfterStop;
      }));
    }
    running.get_future().wait();
    ASSERT_TRUE(queue.Stop());
    stopReturned = true;
    EXPECT_TRUE(refused.load()) << "a job posted while Stop runs is refused";
    EXPECT_EQ(queuedRan.load(), c.waitingRun ? 3 : 0);
    EXPECT_EQ(probesRan.load(), c.waitingRun ? probesAccepted.load() : 0);
    EXPECT_EQ(token.use_count(), 1) << "a job run, dropped or refused is destroyed by now";
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(ranAfterStop.load(), 0);
  }
}

// As the window's worker does at the program's end: a job stuck in another process may not
// hold it up. The thread ends on its own later, after the queue itself is gone.
TEST(WorkQueue, AStopThatGivesUpLeavesTheStuckJobToEndOnItsOwn) {
  std::promise<void> release, running;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> jobEnded{false}, threadEnded{false}, laterRan{false};
  {
    WorkQueue::Settings settings("stuck", WorkQueue::AtStop::kFinish);
    settings.atThreadEnd = [&] { threadEnded = true; };
    WorkQueue queue(std::move(settings));
    ASSERT_TRUE(queue.Post([&, released] {
      running.set_value();
      released.wait();
      jobEnded = true;
    }));
    ASSERT_TRUE(queue.Post([&] { laterRan = true; }));
    running.get_future().wait();
    EXPECT_FALSE(queue.WaitUntilIdle(milliseconds(20)));
    EXPECT_FALSE(queue.Stop(milliseconds(50)));
    EXPECT_FALSE(queue.Post([&] { laterRan = true; })) << "a queue given up takes no more";
  }
  release.set_value();
  EXPECT_TRUE(Eventually([&] { return threadEnded.load(); }));
  EXPECT_TRUE(jobEnded.load());
  EXPECT_FALSE(laterRan.load()) << "the job waiting behind the stuck one is dropped";
}

std::string ThisThreadsName() {
#ifdef _WIN32
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto getDescription = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (getDescription == nullptr) return "";
  PWSTR description = nullptr;
  if (FAILED(getDescription(GetCurrentThread(), &description))) return "";
  std::string name;
  for (const wchar_t* c = description; *c != L'\0'; ++c) name.push_back(static_cast<char>(*c));
  LocalFree(description);
  return name;
#else
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
#endif
}

TEST(WorkQueue, TheThreadCarriesItsName) {
  const struct {
    const char* name;
    const char* seen;
  } cases[] = {
      {"part writer", "part writer"},
#ifndef _WIN32
      // Linux keeps 15 bytes of a name and refuses a longer one.
      {"the window's worker", "the window's wo"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkQueue queue({c.name, WorkQueue::AtStop::kFinish});
    std::string seen;
    ASSERT_TRUE(queue.Post([&] { seen = ThisThreadsName(); }));
    ASSERT_TRUE(queue.WaitUntilIdle());
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace
