// The part writer's hold on a task whose writes pile up: a task that Full held is woken once the
// writer has caught up, however the writer's thread and the task's interleave. Built with the
// writer's pause between Full's look and its flag (PART_WRITER_SEAM), and with every write held
// at a gate the test opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <dlfcn.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "disk.h"
#include "part_writer.h"

namespace {

std::mutex g_gateLock;
std::condition_variable g_gateOpened;
bool g_gateOpen = true;

void SetGate(bool open) {
  {
    std::lock_guard<std::mutex> hold(g_gateLock);
    g_gateOpen = open;
  }
  g_gateOpened.notify_all();
}

std::atomic<int> g_writes{0};  // pwrite calls that returned

// Runs inside Full, between its look at what waits and its flag, when set.
std::function<void(PartWriter&)> g_betweenLookAndFlag;

}  // namespace

// The writer's thread writes through here: each write waits at the gate.
extern "C" ssize_t pwrite(int fd, const void* data, size_t length, off_t offset) {
  static const auto system =
      reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pwrite"));
  {
    std::unique_lock<std::mutex> hold(g_gateLock);
    g_gateOpened.wait(hold, [] { return g_gateOpen; });
  }
  const ssize_t written = system(fd, data, length, offset);
  ++g_writes;
  return written;
}

void PartWriterBetweenLookAndFlag(PartWriter& writer) {
  if (g_betweenLookAndFlag) g_betweenLookAndFlag(writer);
}

namespace {

TEST(PartWriter, AHeldTaskIsWokenOnceTheWriterCatchesUp) {
  const struct {
    const char* name;
    bool drainsDuringTheLook;
  } cases[] = {
      {"the writer drains after Full", false},
      // The writer's thread is let go as Full has looked and not yet flagged: it may drain
      // all, or (as it must) wait for Full to finish; either way the task hears of it.
      {"the writer drains while Full looks", true},
  };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("part_writer_test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> woken{0};
    PartWriter writer(folder.u16string(), [&] { ++woken; });
    auto file = std::make_shared<PartialFile>();
    ASSERT_TRUE(file->Open((folder / "part").u16string(), true));

    SetGate(false);
    g_writes = 0;
    // Far more than the writer lets wait; its thread is held at the first write.
    constexpr int kWrites = 64;
    int64_t offset = 0;
    for (int i = 0; i < kWrites; ++i) {
      std::vector<char> bytes = writer.Buffer();
      const size_t length = bytes.size();
      writer.Write(file, offset, std::move(bytes), length);
      offset += static_cast<int64_t>(length);
    }
    if (c.drainsDuringTheLook) {
      g_betweenLookAndFlag = [](PartWriter&) {
        SetGate(true);
        // Long enough for a writer that is not kept out to write everything, and then to count
        // its last write as done.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (g_writes < kWrites && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      };
    }
    EXPECT_TRUE(writer.Full());
    g_betweenLookAndFlag = nullptr;
    if (!c.drainsDuringTheLook) {
      EXPECT_EQ(woken.load(), 0) << "woken before the writer caught up";
    }
    SetGate(true);
    EXPECT_EQ(writer.WaitFor(writer.Last()), TASK_ERROR_NONE);
    EXPECT_TRUE(writer.CaughtUp());
    EXPECT_FALSE(writer.Full());
    EXPECT_EQ(woken.load(), 1) << "a task held by Full must hear that it may go on";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
