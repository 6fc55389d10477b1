// The engine's core against the test vendor server: whole files, resumes, and every way the
// network and the server can let a download down. Built for both systems, so the Windows file
// layer that ships (share modes, MoveFileEx) is tested under Wine as the POSIX one is natively.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disk.h"
#include "engine_fixture.h"
#include "slow_connections.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/statvfs.h>

#include <cerrno>

// A disk that cannot make the partial file's data durable while this is set, or takes this many
// milliseconds to (a hard disk busy with gigabytes, a USB stick): the engine's own fdatasync
// calls come here before the system's.
std::atomic<bool> g_dataSyncFails{false};
std::atomic<int> g_dataSyncMs{0};

extern "C" int fdatasync(int fd) {
  if (g_dataSyncFails) {
    errno = EIO;
    return -1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(g_dataSyncMs.load()));
  static const auto system = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return system(fd);
}

// Writes to a file whose name holds g_slowWrites take g_writeMs each (a USB stick, a drive a
// scanner holds); those to one whose name holds g_failingWrites fail with g_writeError once the
// file holds 2 MiB. The engine's writes to its partial file come here before the system's.
std::atomic<const char*> g_slowWrites{nullptr};
std::atomic<int> g_writeMs{0};
std::atomic<const char*> g_failingWrites{nullptr};
std::atomic<int> g_writeError{0};

bool NamedLike(int fd, const char* part) {
  if (part == nullptr) return false;
  char name[4096];
  const ssize_t length =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name - 1);
  return length > 0 &&
         std::string(name, static_cast<size_t>(length)).find(part) != std::string::npos;
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t length, off_t offset) {
  static const auto system =
      reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pwrite"));
  if (NamedLike(fd, g_slowWrites)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(g_writeMs.load()));
  }
  if (offset + static_cast<off_t>(length) > (2 << 20) && NamedLike(fd, g_failingWrites)) {
    errno = g_writeError;
    return -1;
  }
  return system(fd, data, length, offset);
}

// A drive with room for this many bytes, of which the files in the folder asked about take
// their share, while it is 0 or more. The engine asks the system how much is free through here.
std::atomic<long long> g_driveBytes{-1};
std::atomic<int> g_freeSpaceLooks{0};

extern "C" int statvfs(const char* path, struct statvfs* info) {
  static const auto system =
      reinterpret_cast<int (*)(const char*, struct statvfs*)>(dlsym(RTLD_NEXT, "statvfs"));
  const int result = system(path, info);
  const long long drive = g_driveBytes;
  if (result != 0 || drive < 0) return result;
  ++g_freeSpaceLooks;
  long long used = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    if (entry.is_regular_file(error)) used += static_cast<long long>(entry.file_size(error));
  }
  info->f_bavail = static_cast<fsblkcnt_t>(std::max(0LL, drive - used)) / info->f_frsize;
  return result;
}
#endif

namespace {

#ifndef _WIN32
// How long the task's bytes stood still at most over the next seconds, in milliseconds; it must
// download throughout.
int64_t LongestStillMs(DownloadEngine& engine, uint64_t task, int seconds) {
  TaskProgress progress;
  engine.Query(task, &progress);
  int64_t last = progress.received;
  auto grew = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{};
  const auto until = grew + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until && progress.state == TASK_DOWNLOADING) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.Query(task, &progress);
    const auto now = std::chrono::steady_clock::now();
    if (progress.received > last) {
      last = progress.received;
      grew = now;
    }
    longest = std::max(longest, now - grew);
  }
  EXPECT_EQ(progress.state, TASK_DOWNLOADING);
  return std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
}
#endif

TEST_F(EngineCore, WholeFileMatchesTheSource) {
  const TaskProgress done = Download(Url(kLarge));
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(done.received, kLarge.size);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kLarge)));
  ExpectOnlyTheFile();
  // Nothing beside the file: no record, no part, and no mark kept as a file of its own, which
  // is what Wine makes of a stream written on a volume without streams.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"out.bin"});
#ifdef _WIN32
  // The Mark of the Web came with the name where the volume keeps named streams (NTFS): the
  // engine wrote it on the part before the rename, and a stream moves with its file. Where it
  // keeps none (FAT, Wine's drives) there is nowhere to put one.
  std::wstring folder(folder_.begin(), folder_.end());
  wchar_t volume[MAX_PATH] = {};
  DWORD flags = 0;
  ASSERT_TRUE(GetVolumePathNameW(folder.c_str(), volume, MAX_PATH));
  ASSERT_TRUE(GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0));
  if (flags & FILE_NAMED_STREAMS) {
    const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=" + Url(kLarge) + "\r\n";
    EXPECT_EQ(ReadAll(Path() + ":Zone.Identifier"), mark);
  }
#endif
}

TEST_F(EngineCore, LargeFileUsesSeveralConnections) {
  // Each connection capped so that one alone would take sixteen seconds: every one added pays.
  Serve(kCapped);
  const TaskProgress done = Download(Url(kCapped, "rate=1000000"));
  ASSERT_EQ(done.state, TASK_FINISHED);
  // The caller allows 5, and an idle machine gets there; on a loaded one the CPU, not the
  // server, may limit the last ones, which then do not pay.
  EXPECT_GE(done.connections, 3);
  EXPECT_LE(done.mostConnections, 5);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kCapped)));
  const Json::Value logged = Logged();
  int ranges = 0;
  for (const Json::Value& entry : logged) {
    if (entry.isMember("range")) {
      ++ranges;
      EXPECT_EQ(entry["status"].asInt(), 206);
    }
  }
  EXPECT_GE(ranges, 2) << "the connections added";
}

// Every connection the caller allows starts at the first answer, each for an equal share of
// the file, and the count goes down only for what the server says. The capped servers let each
// response send its first second's worth at once, as nginx does, which made a connection on
// trial look as if it did not pay.
TEST_F(EngineCore, AllConnectionsFromTheFirstAnswerFewerOnlyWhenTheServerSays) {
  Serve(kCapped);
  const struct {
    const char* what;
    const char* knobs;
    int connections;
  } cases[] = {
      {"a server that caps each connection", "rate=1000000,burst=1", 5},
      {"two nodes with their own validators", "rate=1000000,burst=1,nodes=same", 5},
      {"a distant line one connection fills", "linkrate=8000000,delay=100", 5},
      // Last: the engine remembers the refusal for the server's later downloads.
      {"one that refuses a third connection", "rate=1000000,burst=1,conns=2", 2},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = tag_ + "-" + std::to_string(++serial);
    const std::string name = "count" + std::to_string(serial) + ".bin";
    const TaskProgress done = Download(TaggedUrl(tag, kCapped, c.knobs), name, 60);
    ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
    EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(DemoBytes(kCapped)));
    EXPECT_EQ(done.connections, c.connections);
    EXPECT_EQ(done.mostConnections, 5) << "all at once";
    const Json::Value logged = Logged(tag);
    if (c.connections != 5 || std::string(c.knobs).find("nodes") != std::string::npos) continue;
    // The first request asks for the whole file; the four after it for the rest of the fifths.
    ASSERT_GE(logged.size(), 5u);
    EXPECT_FALSE(logged[0].isMember("range"));
    std::vector<int64_t> begins;
    for (Json::Value::ArrayIndex i = 1; i < 5; ++i) {
      const std::string range = logged[i]["range"].asString();  // "bytes=FIRST-LAST"
      begins.push_back(std::stoll(range.substr(range.find('=') + 1)));
    }
    std::sort(begins.begin(), begins.end());
    for (size_t i = 0; i < begins.size(); ++i) {
      EXPECT_EQ(begins[i], kCapped.size * static_cast<int64_t>(i + 1) / 5) << i;
    }
    // Then only the far halves of the last pieces, taken over by connections done with theirs,
    // down to twice kMinTail.
    const size_t takeovers = static_cast<size_t>(
        std::log2(static_cast<double>(kCapped.size) / static_cast<double>(2 * kMinTail)));
    EXPECT_LE(logged.size(), 5 + takeovers);
  }
}

// A distant mirror that allows one connection per client refuses all the others, asked for at
// its first answer; the next task for that server does not try again. (Its answers take 100 ms:
// under Wine a near server's first answer, with its TLS handshake, may take 50 ms too, and
// would also be taken for a distant one.)
TEST_F(EngineCore, AServerThatRefusedAConnectionIsNotAskedAgain) {
  TaskProgress done = Download(Url(kLarge, "conns=1,rate=8000000,delay=100"), "first.bin");
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(done.connections, 1);
  EXPECT_EQ(done.mostConnections, 5) << "all tried at once";
  int refused = 0;
  for (const Json::Value& entry : Logged()) refused += entry["status"].asInt() == 503 ? 1 : 0;
  EXPECT_EQ(refused, 4);

  const std::string tag = tag_ + "-again";
  done = Download(server_ + "k/tag=" + tag + ",conns=1,rate=8000000,delay=100/files/" + kLarge.name,
                  "second.bin");
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(Sha256(ReadAll(Path("second.bin"))), Sha256(DemoBytes(kLarge)));
  EXPECT_EQ(done.mostConnections, 1) << "none tried";
  EXPECT_EQ(Logged(tag).size(), 1u);
}

TEST_F(EngineCore, PauseKeepsThePartAndStartResumesWithARange) {
  const std::string url = Url(kLarge, "rate=8000000");
  const uint64_t task = StartAndWaitForBytes(url, 4 * 1024 * 1024);
  ASSERT_TRUE(engine_.PauseTask(task));
  WaitFor(task, {TASK_PAUSED});
  EXPECT_FALSE(Exists(Path())) << "nothing under the final name before the end";
  ResumeRecord record;
  ASSERT_TRUE(ReadRecordOf("out.bin", &record));
  EXPECT_GT(record.Complete(), 0);
  EXPECT_EQ(record.total, kLarge.size);
  const size_t before = Logged().size();

  ASSERT_TRUE(engine_.StartTask(task));
  ASSERT_EQ(WaitFor(task, {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kLarge)));
  const Json::Value logged = Logged();
  ASSERT_GT(logged.size(), before);
  // Every request after the pause asks for what is missing, and gets exactly that.
  for (Json::ArrayIndex i = static_cast<Json::ArrayIndex>(before); i < logged.size(); ++i) {
    EXPECT_FALSE(logged[i]["range"].asString().empty()) << i;
    EXPECT_EQ(logged[i]["status"].asInt(), 206) << i;
  }
  ExpectOnlyTheFile();
}

// A task resumed from a record of several parts starts on one connection; the parts not yet
// asked for hold no data in memory, and a pause (which writes the record) keeps its place
// instead of failing on them.
TEST_F(EngineCore, APauseSoonAfterAResumeFromSeveralPartsKeepsItsPlace) {
  const std::string url = Url(kLarge, "rate=2000000");
  const std::string bytes = DemoBytes(kLarge);
  ResumeRecord record;
  record.url = url;
  record.total = kLarge.size;
  const int64_t quarter = kLarge.size / 4;
  record.parts = {{0, quarter}, {2 * quarter, 3 * quarter}};
  std::string partial = bytes.substr(0, static_cast<size_t>(3 * quarter));
  std::fill(partial.begin() + quarter, partial.begin() + 2 * quarter, '\0');
  std::ofstream(Path() + ".kvpart", std::ios::binary) << partial;
  LeaveRecord("out.bin", record);

  const uint64_t task = StartAndWaitForBytes(url, 2 * quarter + 64 * 1024);
  ASSERT_TRUE(engine_.PauseTask(task));
  const TaskProgress paused = WaitFor(task, {TASK_PAUSED, TASK_FAILED});
  ASSERT_EQ(paused.state, TASK_PAUSED) << paused.error;
  ASSERT_TRUE(engine_.StartTask(task));
  ASSERT_EQ(WaitFor(task, {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(bytes));
}

#ifndef _WIN32
// Syncs that take seconds hold no transfer back: records are saved, and a finished file made
// durable, beside the transfers, so another task's bytes keep arriving while one task's save or
// finish waits for the disk; the saved record is true and the finished file whole.
TEST_F(EngineCore, ASlowDiskHoldsNoTransferBack) {
  g_dataSyncMs = 3000;
  const uint64_t saving =
      StartAndWaitForBytes(Url(kLarge, "rate=1000000"), 256 * 1024, "saving.bin", 2);
  const uint64_t watched =
      StartAndWaitForBytes(Url(kLarge, "rate=1000000"), 64 * 1024, "watched.bin", 1);
  const uint64_t finishing = engine_.CreateTask(Target(Url(kMedium), "finishing.bin"));
  ASSERT_TRUE(engine_.StartTask(finishing));
  const auto longestStillMs = [&](int seconds) {
    return LongestStillMs(engine_, watched, seconds);
  };
  // The first task saves its record five seconds after its start, and its sync then takes
  // three; the last one's finish takes three at once.
  EXPECT_LT(longestStillMs(9), 1500) << "a disk step held the engine";
  // A pause's save takes three seconds too: the others go on meanwhile, and the task is paused
  // once its record is on the disk.
  ASSERT_TRUE(engine_.PauseTask(saving));
  EXPECT_LT(longestStillMs(4), 1500) << "a pause's save held the engine";
  EXPECT_EQ(WaitFor(saving, {TASK_PAUSED, TASK_FAILED}).state, TASK_PAUSED);
  g_dataSyncMs = 0;
  EXPECT_EQ(WaitFor(finishing, {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path("finishing.bin"))), Sha256(DemoBytes(kMedium)));
  for (uint64_t task : {saving, watched}) {
    ASSERT_TRUE(engine_.PauseTask(task));
    ASSERT_EQ(WaitFor(task, {TASK_PAUSED, TASK_FAILED}).state, TASK_PAUSED);
  }
  ResumeRecord record;
  ASSERT_TRUE(ReadRecordOf("saving.bin", &record));
  ASSERT_FALSE(record.parts.empty());
  ExpectTheRecordTrue(ReadAll(Path("saving.bin") + ".kvpart"), record, DemoBytes(kLarge));
}

// A start right after a pause waits for the pause's save, as it reads the record, but not on the
// engine's thread: another task's bytes keep arriving meanwhile, and the started task resumes
// from its record once the save is on the disk.
TEST_F(EngineCore, AStartAfterASlowPauseWaitsBesideTheOthers) {
  g_dataSyncMs = 3000;
  const uint64_t watched =
      StartAndWaitForBytes(Url(kLarge, "rate=1000000"), 64 * 1024, "watched.bin", 1);
  const std::string tag = tag_ + "-paused";
  const uint64_t paused =
      StartAndWaitForBytes(TaggedUrl(tag, kLarge, "rate=1000000"), 256 * 1024, "paused.bin", 1);
  ASSERT_TRUE(engine_.PauseTask(paused));
  ASSERT_TRUE(engine_.StartTask(paused));
  EXPECT_LT(LongestStillMs(engine_, watched, 4), 1500) << "the waiting start held the engine";
  g_dataSyncMs = 0;
  ASSERT_EQ(WaitFor(paused, {TASK_DOWNLOADING, TASK_FAILED}).state, TASK_DOWNLOADING);
  const Json::Value logged = Logged(tag);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[1].isMember("range")) << "resumed from the record";
}

// A task that failed, its last save still syncing, and a new task for its file started at once
// (a row downloaded again): the start waits for that save, and no record on the disk ever
// claims bytes that the part beside it does not hold.
TEST_F(EngineCore, ANewTaskForAFailedTasksFileWaitsForItsLastSave) {
  g_driveBytes = 1 << 20;
  const uint64_t failed = engine_.CreateTask(Target(Url(kMedium, "nolength=1")));
  ASSERT_TRUE(engine_.StartTask(failed));
  g_dataSyncMs = 2000;
  ASSERT_EQ(WaitFor(failed, {TASK_FAILED, TASK_FINISHED}).error, TASK_ERROR_DISK_FULL);
  g_driveBytes = -1;
  const uint64_t again = engine_.CreateTask(Target(Url(kMedium, "rate=100000")));
  ASSERT_TRUE(engine_.StartTask(again));
  // Once the failed task's save is done, and before the new task's first save.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ResumeRecord record;
  if (ReadRecordOf("out.bin", &record)) {
    ExpectTheRecordTrue(ReadAll(Path() + ".kvpart"), record, DemoBytes(kMedium));
  }
  g_dataSyncMs = 0;
  ASSERT_TRUE(engine_.PauseTask(again));
  ASSERT_EQ(WaitFor(again, {TASK_PAUSED, TASK_FAILED}).state, TASK_PAUSED);
  if (ReadRecordOf("out.bin", &record)) {
    ExpectTheRecordTrue(ReadAll(Path() + ".kvpart"), record, DemoBytes(kMedium));
  }
}

// Writes slower than the line hold back only their own task: it receives little more than its
// disk takes, the other task's bytes keep arriving, and a pause meanwhile leaves a true record.
// Once the disk is quick again the file is whole.
TEST_F(EngineCore, SlowWritesHoldOnlyTheirOwnTask) {
  g_writeMs = 40;  // a quarter of a megabyte each: about 6 MiB/s
  g_slowWrites = "slow.bin";
  const uint64_t watched =
      StartAndWaitForBytes(Url(kLarge, "rate=1000000"), 64 * 1024, "watched.bin", 1);
  const uint64_t slow = StartAndWaitForBytes(Url(kLarge), 1 << 20, "slow.bin");
  TaskProgress progress;
  engine_.Query(watched, &progress);
  const int64_t watchedBefore = progress.received;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  engine_.Query(slow, &progress);
  EXPECT_EQ(progress.state, TASK_DOWNLOADING);
  // Unheld, the whole file would have arrived from the loopback server by now.
  EXPECT_LT(progress.received, 30 << 20) << "received far ahead of its disk";
  engine_.Query(watched, &progress);
  EXPECT_GT(progress.received - watchedBefore, 1 << 20) << "held by another task's disk";
  ASSERT_TRUE(engine_.PauseTask(slow));
  ASSERT_EQ(WaitFor(slow, {TASK_PAUSED, TASK_FAILED}).state, TASK_PAUSED);
  ResumeRecord record;
  ASSERT_TRUE(ReadRecordOf("slow.bin", &record));
  ExpectTheRecordTrue(ReadAll(Path("slow.bin") + ".kvpart"), record, DemoBytes(kLarge));
  g_slowWrites = nullptr;
  ASSERT_TRUE(engine_.StartTask(slow));
  ASSERT_EQ(WaitFor(slow, {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path("slow.bin"))), Sha256(DemoBytes(kLarge)));
  ASSERT_TRUE(engine_.PauseTask(watched));
}

// A write that fails ends the task with its reason, the drive being full when it has less room
// than the write, and the record never claims what was not written.
TEST_F(EngineCore, AFailedWriteEndsTheTaskWithItsReason) {
  const struct {
    const char* name;
    int error;
    long long drive;
    int expected;
  } cases[] = {{"full1.bin", ENOSPC, 0, TASK_ERROR_DISK_FULL},
               {"broken1.bin", EIO, -1, TASK_ERROR_WRITE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Paused first, so that a record is there for the failure's save to replace, or not.
    const uint64_t task = StartAndWaitForBytes(Url(kLarge, "rate=8000000"), 1 << 20, c.name);
    ASSERT_TRUE(engine_.PauseTask(task));
    ASSERT_EQ(WaitFor(task, {TASK_PAUSED, TASK_FAILED}).state, TASK_PAUSED);
    g_driveBytes = c.drive;
    g_writeError = c.error;
    g_failingWrites = c.name;
    ASSERT_TRUE(engine_.StartTask(task));
    const TaskProgress failed = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
    g_failingWrites = nullptr;
    g_driveBytes = -1;
    EXPECT_EQ(failed.state, TASK_FAILED);
    EXPECT_EQ(failed.error, c.expected);
    EXPECT_FALSE(Exists(Path(c.name)));
    ResumeRecord record;
    ASSERT_TRUE(ReadRecordOf(c.name, &record));
    ExpectTheRecordTrue(ReadAll(Path(c.name) + ".kvpart"), record, DemoBytes(kLarge));
  }
}

// The library may be unloaded once the engine ended: none of its threads is left by then, also
// not a writer that would otherwise idle a while after its task's last write.
TEST_F(EngineCore, NoThreadOutlivesTheEngine) {
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  const auto before = threads();
  const uint64_t task = StartAndWaitForBytes(Url(kLarge, "rate=8000000"), 1 << 20);
  ASSERT_TRUE(engine_.PauseTask(task));
  ASSERT_EQ(WaitFor(task, {TASK_PAUSED, TASK_FAILED}).state, TASK_PAUSED);
  engine_.UnInit();
  EXPECT_EQ(threads(), before);
}

// A file is shown as finished only once its bytes are on the disk: when the last sync fails the
// task fails, nothing takes the final name, and the part with its record stays to resume from.
TEST_F(EngineCore, FinishedOnlyOnceTheBytesAreOnTheDisk) {
  const std::string url = Url(kLarge, "rate=8000000");
  const uint64_t task = StartAndWaitForBytes(url, 4 * 1024 * 1024);
  ASSERT_TRUE(engine_.PauseTask(task));
  WaitFor(task, {TASK_PAUSED});

  g_dataSyncFails = true;
  ASSERT_TRUE(engine_.StartTask(task));
  const TaskProgress failed = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
  g_dataSyncFails = false;
  EXPECT_EQ(failed.state, TASK_FAILED);
  EXPECT_EQ(failed.error, TASK_ERROR_WRITE);
  EXPECT_FALSE(Exists(Path()));
  ResumeRecord record;
  EXPECT_TRUE(ReadRecordOf("out.bin", &record));
  EXPECT_TRUE(Exists(Path() + ".kvpart"));

  ASSERT_TRUE(engine_.StartTask(task));
  ASSERT_EQ(WaitFor(task, {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kLarge)));
  ExpectOnlyTheFile();
}
#endif

// Only the engine thread sets a task's state. A start whose caller was preempted after it looked
// at the state (held there until the task runs again) leaves the running task's state alone: it
// still counts as downloading, so a second task for its file is refused as busy.
TEST_F(EngineCore, APreemptedStartLeavesARunningTasksStateAlone) {
  // On one connection: no later answer sets the state again.
  const std::string url = Url(kLarge, "rate=1000000");
  const uint64_t task = StartAndWaitForBytes(url, 128 * 1024, "out.bin", 1);
  ASSERT_TRUE(engine_.PauseTask(task));
  ASSERT_EQ(WaitFor(task, {TASK_PAUSED, TASK_FAILED}).state, TASK_PAUSED);
  std::atomic<int> starts{0};
  std::promise<void> looked;
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  DownloadEngine::SetStartTaskPauseForTests([&] {
    if (starts++ > 0) return;
    looked.set_value();
    resumed.wait();
  });
  std::thread preempted([&] { engine_.StartTask(task); });
  looked.get_future().wait();
  ASSERT_TRUE(engine_.StartTask(task));
  ASSERT_EQ(WaitFor(task, {TASK_DOWNLOADING, TASK_FAILED}).state, TASK_DOWNLOADING);
  resume.set_value();
  preempted.join();
  DownloadEngine::SetStartTaskPauseForTests(nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the late start is judged
  TaskProgress progress;
  ASSERT_TRUE(engine_.Query(task, &progress));
  EXPECT_EQ(progress.state, TASK_DOWNLOADING);
  const uint64_t second = engine_.CreateTask(Target(url));
  ASSERT_TRUE(engine_.StartTask(second));
  const TaskProgress refused = WaitFor(second, {TASK_FAILED, TASK_FINISHED});
  EXPECT_EQ(refused.error, TASK_ERROR_TARGET_BUSY);
}

TEST_F(EngineCore, ServerThatIgnoresRangesMeansStartingOver) {
  // A partial file and record from an earlier task, then a server that answers 200.
  const std::string url = Url(kMedium, "norange=1");
  const std::string bytes = DemoBytes(kMedium);
  std::ofstream(Path() + ".kvpart", std::ios::binary) << bytes.substr(0, 1000000) << "garbage";
  ResumeRecord record;
  record.url = url;
  record.total = kMedium.size;
  record.parts = {{0, 1000000}};
  LeaveRecord("out.bin", record);

  ASSERT_EQ(Download(url).state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(bytes)) << "never appended to the old part";
  const Json::Value logged = Logged();
  ASSERT_EQ(logged.size(), 2u) << "the range refused, then the whole file on one connection";
  // From 64 KiB before the missing bytes, to compare them with the part's.
  EXPECT_EQ(logged[0]["range"].asString(), "bytes=934464-5242886");
  EXPECT_EQ(logged[0]["status"].asInt(), 200);
  EXPECT_FALSE(logged[1].isMember("range"));
}

TEST_F(EngineCore, DroppedConnectionsResumeUntilComplete) {
  for (const char* drop : {"drop=3000000", "drop=700000"}) {
    SCOPED_TRACE(drop);
    const TaskProgress done = Download(Url(kMedium, drop), std::string(drop) + ".bin");
    ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
    EXPECT_EQ(Sha256(ReadAll(Path(std::string(drop) + ".bin"))), Sha256(DemoBytes(kMedium)));
  }
  // At least one resume after the drop at 3 MB and seven after drops at 700 kB.
  EXPECT_GE(Logged().size(), 2u + 8u);
}

// A record that says every byte is here asks for the bytes after the end. The 416 that answers
// finishes the file only when it names the record's size and the part is exactly that long;
// anything else fetches the file again rather than finishing a wrong one.
TEST_F(EngineCore, ACompletePartFinishesOnlyWhenServerAndPartAgreeOnItsSize) {
  const std::string bytes = DemoBytes(kSmall);
  const long long size = kSmall.size;
  const struct {
    std::string knobs;
    long long recordTotal;
    std::string part;
    bool fetchedAgain;
  } cases[] = {
      {"", size, bytes, false},
      {"total416=none", size, bytes, true},
      {"total416=" + std::to_string(size + 1), size, bytes, true},
      {"total416=" + std::to_string(size - 1), size, bytes, true},
      {"total416=0", size, bytes, true},
      {"", size, bytes + "tail", true},      // a part longer than the file
      {"", size + 4, bytes + "tail", true},  // the server's file is shorter now
      // A server that names the record's size is believed.
      {"total416=" + std::to_string(size + 4), size + 4, bytes + "tail", false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.knobs + " record total " + std::to_string(c.recordTotal) + ", part of " +
                 std::to_string(c.part.size()));
    const std::string name = "case" + std::to_string(++index) + ".bin";
    const std::string tag = tag_ + "-" + std::to_string(index);
    const std::string url = TaggedUrl(tag, kSmall, c.knobs);
    LeaveACompletePart(name, url, c.recordTotal, c.part);
    const TaskProgress done = Download(url, name);
    EXPECT_EQ(done.state, TASK_FINISHED) << done.error;
    const Json::Value logged = Logged(tag);
    EXPECT_EQ(logged.size(), c.fetchedAgain ? 2u : 1u);
    EXPECT_EQ(logged[0]["range"].asString(), "bytes=" + std::to_string(c.recordTotal) + "-");
    EXPECT_EQ(logged[0]["status"].asInt(), 416);
    if (c.fetchedAgain) {
      EXPECT_FALSE(logged[1].isMember("range")) << "from the start, never appended";
      EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(bytes));
    } else {
      EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(c.part));
    }
    ExpectOnlyTheFile(name);
  }
}

// A folder a task writes into may have become a link since it was chosen (a junction put in its
// place by anyone who may write the folder above it): nothing is written through it, whether the
// link is the folder itself or one above it.
TEST_F(EngineCore, NothingIsWrittenThroughALinkedFolder) {
#ifdef _WIN32
  // As the harness makes them in the prefix: Wine cannot make a junction itself.
  const std::string link = "C:\\korvessa-links\\into-elsewhere";
  const std::string elsewhere = "C:\\korvessa-links-target";
#else
  const std::string elsewhere = folder_ + "/elsewhere";
  const std::string link = folder_ + "/link";
  ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
  std::filesystem::create_directory_symlink(elsewhere, link);
#endif
  const std::string below = "below-" + tag_;
  ASSERT_TRUE(std::filesystem::create_directory(elsewhere + "/" + below));
  for (const std::string& folder : {link, link + "/" + below}) {
    const uint64_t task =
        engine_.CreateTask(TaskTarget{U16(Url(kSmall)), U16(folder), u"out.bin", true});
    ASSERT_TRUE(engine_.StartTask(task));
    const TaskProgress refused = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
    EXPECT_EQ(refused.state, TASK_FAILED) << folder;
    EXPECT_EQ(refused.error, TASK_ERROR_LINKED_FOLDER) << folder;
    engine_.DeleteTask(task);
  }
  for (const std::string& folder : {elsewhere, elsewhere + "/" + below}) {
    for (const char* name : {"/out.bin", "/out.bin.kvpart", "/out.bin.kvresume"}) {
      EXPECT_FALSE(Exists(folder + name)) << folder << name;
    }
  }
  std::filesystem::remove_all(elsewhere + "/" + below);
}

#ifndef _WIN32
// Spellings of a plain folder that name no link: relative to the current folder, with "." and
// doubled slashes. (On Windows, EngineFiles.FolderSpelledOtherwiseIsTheSameFolder.)
TEST_F(EngineCore, AFolderSpelledOtherwiseIsNoLink) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  const std::string spellings[] = {".", "./", folder_ + "/./", folder_ + "//"};
  for (const std::string& folder : spellings) {
    const std::u16string name = u"spelled-" + U16(std::to_string(&folder - spellings)) + u".bin";
    const uint64_t task = engine_.CreateTask(TaskTarget{U16(Url(kSmall)), U16(folder), name, true});
    ASSERT_TRUE(engine_.StartTask(task));
    EXPECT_EQ(WaitFor(task, {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED) << folder;
    engine_.DeleteTask(task);
  }
  std::filesystem::current_path(before);
}
#endif

// A part or record name that something made a second name of another file (a hard link, which
// anybody may make to a file they can read) is replaced, never written through: the other file
// keeps its bytes and the download its own.
TEST_F(EngineCore, APartOrRecordThatIsAnotherFilesNameIsReplaced) {
  const std::string victim = "a file the user cannot write, in truth";
  for (const char* file : {"victim-of-part", "victim-of-record"}) {
    std::ofstream(Path(file), std::ios::binary) << victim;
  }
  std::filesystem::create_hard_link(Path("victim-of-part"), Path("out.bin.kvpart"));
  std::filesystem::create_hard_link(Path("victim-of-record"), Path("out.bin.kvresume.tmp"));
  const uint64_t task = StartAndWaitForBytes(Url(kLarge, "rate=8000000"), 1024 * 1024);
  ASSERT_TRUE(engine_.PauseTask(task));  // writes the record
  ASSERT_EQ(WaitFor(task, {TASK_PAUSED, TASK_FAILED}).state, TASK_PAUSED);
  ASSERT_TRUE(engine_.StartTask(task));
  ASSERT_EQ(WaitFor(task, {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kLarge)));
  EXPECT_EQ(ReadAll(Path("victim-of-part")), victim);
  EXPECT_EQ(ReadAll(Path("victim-of-record")), victim);
}

// A web page can have a browser save any file into the download folder: a record claiming the
// whole file beside a part holding another program, or a record this engine sealed beside a
// part that was swapped since. Neither is continued: the download starts clean.
TEST_F(EngineCore, APlantedRecordAndPartAreNeverTrusted) {
  const std::string bytes = DemoBytes(kSmall);
  const std::string other(bytes.size(), 'X');
  ResumeRecord claim;
  claim.total = kSmall.size;
  claim.parts = {{0, kSmall.size}};
  for (const bool sealedForAnother : {false, true}) {
    SCOPED_TRACE(sealedForAnother ? "sealed for a part swapped since" : "not sealed");
    const std::string name = sealedForAnother ? "swapped.exe" : "planted.exe";
    const std::string tag = tag_ + "-" + name.substr(0, 4);
    claim.url = TaggedUrl(tag, kSmall);
    std::ofstream(Path(name) + ".kvpart", std::ios::binary) << bytes;
    if (sealedForAnother) {
      // Another file of the same size takes the part's place (made first, so it is no reuse of
      // the part's own number on the disk).
      LeaveRecord(name, claim);
      std::ofstream(Path(name) + ".other", std::ios::binary) << other;
      std::filesystem::rename(Path(name) + ".other", Path(name) + ".kvpart");
    } else {
      std::ofstream(Path(name) + ".kvresume", std::ios::binary) << FormatResumeRecord(claim);
      std::ofstream(Path(name) + ".kvpart", std::ios::binary) << other;
    }
    const TaskProgress done = Download(claim.url, name);
    ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
    EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(bytes));
    const Json::Value logged = Logged(tag);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_FALSE(logged[0].isMember("range")) << "from the start";
  }
}

TEST_F(EngineCore, ServerErrorsAreRetriedThenGivenUp) {
  ASSERT_EQ(Download(Url(kSmall, "failfirst=3")).state, TASK_FINISHED);
  EXPECT_EQ(Logged().size(), 4u);

  const TaskProgress failed = Download(Url(kSmall, "status=503"), "never.bin");
  EXPECT_EQ(failed.state, TASK_FAILED);
  EXPECT_EQ(failed.error, TASK_ERROR_HTTP_STATUS);
  EXPECT_FALSE(Exists(Path("never.bin")));
}

TEST_F(EngineCore, MissingFileFailsAtOnce) {
  const TaskProgress failed = Download(server_ + "k/tag=" + tag_ + "/files/no_such.zip");
  EXPECT_EQ(failed.state, TASK_FAILED);
  EXPECT_EQ(failed.error, TASK_ERROR_HTTP_STATUS);
  EXPECT_FALSE(Exists(Path()));
  EXPECT_EQ(Logged().size(), 1u) << "a 404 is not retried";
}

TEST_F(EngineCore, ThreeTasksAtOnce) {
  const DemoFile files[] = {kSmall, kMedium, kLarge};
  uint64_t tasks[3];
  for (int i = 0; i < 3; ++i) {
    tasks[i] = engine_.CreateTask(Target(Url(files[i]), files[i].name));
    ASSERT_TRUE(engine_.StartTask(tasks[i]));
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(WaitFor(tasks[i], {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED);
    EXPECT_EQ(Sha256(ReadAll(Path(files[i].name))), Sha256(DemoBytes(files[i])));
  }
}

TEST_F(EngineCore, NewTaskForTheSameFileResumesAfterDelete) {
  const std::string url = Url(kLarge, "rate=8000000");
  const uint64_t first = StartAndWaitForBytes(url, 2 * 1024 * 1024);
  ASSERT_TRUE(engine_.DeleteTask(first));
  TaskProgress progress;
  EXPECT_FALSE(engine_.Query(first, &progress)) << "a deleted task's handle is dead";
  EXPECT_FALSE(engine_.StartTask(first));

  // A new engine, as after a restart of the client.
  engine_.UnInit();
  DownloadEngine restarted;
  SetCaFile(restarted);
  const uint64_t second = restarted.CreateTask(Target(url));
  ASSERT_TRUE(restarted.StartTask(second));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (restarted.Query(second, &progress) && progress.state != TASK_FINISHED &&
         progress.state != TASK_FAILED && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(progress.state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kLarge)));
  // Only the very first request asked for the whole file: everything later resumed.
  const Json::Value logged = Logged();
  int whole = 0;
  for (const Json::Value& entry : logged) whole += entry.isMember("range") ? 0 : 1;
  EXPECT_EQ(whole, 1);
}

TEST_F(EngineCore, RefusedNamesAndSchemes) {
  const std::string good = Url(kSmall);
  const struct {
    const char* url;
    const char* name;
  } cases[] = {
      {"ftp://127.0.0.1/x", "a.bin"},
      {"file:///etc/passwd", "a.bin"},
      {"127.0.0.1/x", "a.bin"},
      {"https:///x", "a.bin"},
      {nullptr, ""},
      {nullptr, "."},
      {nullptr, ".."},
      {nullptr, "../a.bin"},
      {nullptr, "sub/a.bin"},
      {nullptr, "sub\\a.bin"},
      {nullptr, "C:a.bin"},
      {nullptr, "a.bin:stream"},
      {nullptr, "a\tb"},
      {nullptr, "CON"},
      {nullptr, "nul.txt"},
      {nullptr, "com1.zip"},
      {nullptr, "LPT9"},
      {nullptr, "a.bin."},
      {nullptr, "a.bin "},
      {nullptr, "a?b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine_.CreateTask(Target(c.url ? c.url : good, c.name)), 0u)
        << (c.url ? c.url : "") << " " << c.name;
  }
  for (const char* name : {"a.bin", "经典地图包.rar", "console.txt", "comx", "..a"}) {
    EXPECT_NE(engine_.CreateTask(Target(good, name)), 0u) << name;
  }
}

TEST_F(EngineCore, FileThatCannotFitFailsAtOnce) {
  ASSERT_FALSE(Env("KORVESSA_TEST_SMALL_DISK").empty())
      << "the harness mounts a 2 MiB file system for this test";
  const std::string small = HostPath(Env("KORVESSA_TEST_SMALL_DISK"));
  // With a size the answer is refused at once; without one, as the bytes come.
  for (const char* knobs : {"", "nolength=1"}) {
    SCOPED_TRACE(knobs);
    const uint64_t task =
        engine_.CreateTask(TaskTarget{U16(Url(kMedium, knobs)), U16(small), u"big.rar", true});
    ASSERT_TRUE(engine_.StartTask(task));
    const TaskProgress failed = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
    EXPECT_EQ(failed.state, TASK_FAILED);
    EXPECT_EQ(failed.error, TASK_ERROR_DISK_FULL);
    EXPECT_FALSE(Exists(small + "/big.rar"));
    engine_.DeletePartialFiles(TaskTarget{U16(Url(kMedium)), U16(small), u"big.rar", true});
  }
}

#ifndef _WIN32
// A response without a size is held to the room the drive has for it, as one with a size is,
// and the engine looks at the room again only when the data passes what was free.
TEST_F(EngineCore, AStreamWithoutASizeStopsWhereTheDriveIsFull) {
  const struct {
    const char* knobs;
    long long drive;
    int state;
    int error;
    int mostLooks;
  } cases[] = {
      {"nolength=1", 1 << 20, TASK_FAILED, TASK_ERROR_DISK_FULL, 2},
      {"", 1 << 20, TASK_FAILED, TASK_ERROR_DISK_FULL, 1},
      {"nolength=1", 64 << 20, TASK_FINISHED, TASK_ERROR_NONE, 1},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.knobs) + " on a drive of " + std::to_string(c.drive));
    const std::string name = "case" + std::to_string(++index) + ".bin";
    g_freeSpaceLooks = 0;
    g_driveBytes = c.drive;
    const TaskProgress done = Download(TaggedUrl(tag_ + name, kMedium, c.knobs), name);
    g_driveBytes = -1;
    EXPECT_EQ(done.state, c.state);
    EXPECT_EQ(done.error, c.error);
    EXPECT_LE(g_freeSpaceLooks, c.mostLooks);
    if (c.state == TASK_FINISHED) {
      EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(DemoBytes(kMedium)));
    } else {
      EXPECT_FALSE(Exists(Path(name)));
      EXPECT_LE(ReadAll(Path(name) + ".kvpart").size(), static_cast<size_t>(c.drive));
    }
    std::error_code error;
    for (const char* suffix : {"", ".kvpart", ".kvresume"}) {
      std::filesystem::remove(Path(name) + suffix, error);  // the drive is the folder's
    }
  }
}
#endif

// A resume record that cannot be written ends the task with that reason: a pause or a retry
// that claims to keep the place would start from zero the next time.
TEST_F(EngineCore, ARecordThatCannotBeWrittenFailsTheTask) {
  struct Case {
    std::string name;
    bool pause;  // else a dropped connection, which is retried after writing the record
  };
  std::vector<Case> cases = {{"blocked1.bin", false}, {"blocked2.bin", true}};
#ifndef _WIN32
  // The partial file's name fits the system's limit; the record's temporary does not.
  cases.push_back({std::string(240, 'n') + ".bin", false});
  cases.push_back({std::string(240, 'p') + ".bin", true});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 16) + (c.pause ? " paused" : " dropped"));
    if (c.name.size() < 20) {
      ASSERT_TRUE(std::filesystem::create_directory(Path(c.name) + ".kvresume"));
    }
    uint64_t task = 0;
    if (c.pause) {
      task = StartAndWaitForBytes(Url(kLarge, "rate=8000000"), 1 << 20, c.name);
      ASSERT_TRUE(engine_.PauseTask(task));
    } else {
      task = engine_.CreateTask(Target(Url(kMedium, "drop=1000000"), c.name));
      ASSERT_TRUE(engine_.StartTask(task));
    }
    const TaskProgress failed = WaitFor(task, {TASK_PAUSED, TASK_FINISHED, TASK_FAILED});
    EXPECT_EQ(failed.state, TASK_FAILED);
    EXPECT_EQ(failed.error, TASK_ERROR_WRITE);
    EXPECT_FALSE(Exists(Path(c.name)));
  }
}

// The finished file never replaces what has its name, whatever that is. The complete part stays
// with its record, and once the name is free a start finishes it with one request (the 416 past
// the end), without fetching it again.
TEST_F(EngineCore, TheFinishedFileNeverReplacesAnother) {
  const struct {
    const char* knobs;
    bool folder;  // else a file of the user's
  } cases[] = {
      {"", false},
      {"", true},
      {"nolength=1", false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.knobs) + (c.folder ? " folder" : " file"));
    const std::string name = "case" + std::to_string(++index) + ".bin";
    const std::string tag = tag_ + "-" + std::to_string(index);
    if (c.folder) {
      ASSERT_TRUE(std::filesystem::create_directory(Path(name)));
    } else {
      std::ofstream(Path(name), std::ios::binary) << "the user's own";
    }
    const uint64_t task = engine_.CreateTask(Target(TaggedUrl(tag, kMedium, c.knobs), name));
    ASSERT_TRUE(engine_.StartTask(task));
    const TaskProgress refused = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
    EXPECT_EQ(refused.state, TASK_FAILED);
    EXPECT_EQ(refused.error, TASK_ERROR_TARGET_EXISTS);
    if (c.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(Path(name)));
    } else {
      EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256("the user's own"));
    }
    EXPECT_EQ(Sha256(ReadAll(Path(name) + ".kvpart")), Sha256(DemoBytes(kMedium)));
    ResumeRecord record;
    ASSERT_TRUE(ReadRecordOf(name, &record));
    EXPECT_EQ(record.Complete(), kMedium.size);
    EXPECT_EQ(record.total, kMedium.size);
    const size_t before = Logged(tag).size();

    std::filesystem::remove(Path(name));
    ASSERT_TRUE(engine_.StartTask(task));
    const TaskProgress done = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
    ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
    EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(DemoBytes(kMedium)));
    ExpectOnlyTheFile(name);
    const Json::Value logged = Logged(tag);
    ASSERT_EQ(logged.size(), before + 1);
    EXPECT_EQ(logged[static_cast<Json::ArrayIndex>(before)]["status"].asInt(), 416);
  }
}

#ifdef _WIN32
// On Windows a file's 8.3 alias opens that file: a target named like the alias of another file
// would write over it, or rename onto it. Checked before anything is written.
TEST_F(EngineCore, AnotherFilesShortNameIsRefused) {
  const std::string longName = "korvessa_setup_long_name.exe";
  std::ofstream(Path(longName), std::ios::binary) << "the user's own";
  const std::string longPath = Path(longName);
  const std::wstring wideLong(longPath.begin(), longPath.end());
  wchar_t shortPath[MAX_PATH];
  const DWORD length = GetShortPathNameW(wideLong.c_str(), shortPath, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  const std::wstring shortFull(shortPath, length);
  const std::wstring shortWide = shortFull.substr(shortFull.find_last_of(L"\\/") + 1);
  const std::string shortName(shortWide.begin(), shortWide.end());
  if (_stricmp(shortName.c_str(), longName.c_str()) == 0) {
    GTEST_SKIP() << "this volume makes no 8.3 names";
  }

  const std::u16string folder = U16(folder_);
  const struct {
    std::string name;
    bool another;
  } names[] = {
      {shortName, true},
      {longName, false},
      {"KORVESSA_SETUP_LONG_NAME.EXE", false},  // the same file in other letter case
      {"absent.bin", false},
  };
  for (const auto& n : names) {
    EXPECT_EQ(NamesAnotherFile(folder, U16(n.name)), n.another) << n.name;
  }

  const TaskProgress refused = Download(Url(kSmall), shortName);
  EXPECT_EQ(refused.state, TASK_FAILED);
  EXPECT_EQ(refused.error, TASK_ERROR_BAD_NAME);
  EXPECT_EQ(ReadAll(longPath), "the user's own");
  EXPECT_FALSE(Exists(Path(shortName) + ".kvpart"));
  EXPECT_EQ(Logged().size(), 0u) << "nothing asked of the server";
}
#endif

// Real mirrors misbehave in ways the vendor server's knobs reproduce. Every download ends either
// with the server's bytes or failed with its own reason, within a number of requests the server's
// log shows (the engine must neither give up on a mirror it can use nor ask one forever).
TEST_F(EngineCore, MisbehavingMirrorsEndWithinBoundedRequests) {
  const struct {
    const char* knobs;
    DemoFile file;
    int state;
    int error;
    unsigned maxRequests;
  } cases[] = {
      // Another ETag and Last-Modified on every answer: an extra connection has nothing to
      // compare its answer with, and probes never meet its validators again, so the first one
      // fetches the file alone.
      {"validators=changing,rate=4000000", kMedium, TASK_FINISHED, TASK_ERROR_NONE, 40},
      // ... answering late, so all the connections are asked for at its first answer: the
      // ranges they hand back are proved by the bytes written right before them, and asked
      // again after a pause a bounded number of times for the task, not for each of them.
      {"delay=60,validators=changing,rate=4000000", kMedium, TASK_FINISHED, TASK_ERROR_NONE, 40},
      // One connection per client: the four others, asked for at the first answer, get 503 and
      // hand their ranges back to the first connection, or, where it ended its share before the
      // refusals came (slow handshakes under Wine), to the next one the server takes: each range
      // asked for once more, and a split or two at the end.
      {"conns=1,rate=4000000", kMedium, TASK_FINISHED, TASK_ERROR_NONE, 12},
      // ... and every connection breaks off: each resumed answer compares equal where it
      // overlaps the part, so the bytes are the same file whatever it is called.
      {"validators=changing,drop=1000000", kMedium, TASK_FINISHED, TASK_ERROR_NONE, 40},
      {"plain416=1", kSmall, TASK_FAILED, TASK_ERROR_HTTP_STATUS, 1},
      {"nolength=1", kMedium, TASK_FINISHED, TASK_ERROR_NONE, 1},
      {"nolength=1,rate=4000000", kMedium, TASK_FINISHED, TASK_ERROR_NONE, 1},
      {"tohttp=1", kSmall, TASK_FAILED, TASK_ERROR_INSECURE_REDIRECT, 1},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string name = "case" + std::to_string(++index) + ".bin";
    const std::string tag = tag_ + "-" + std::to_string(index);
    const std::string url = server_ + "k/tag=" + tag + "," + c.knobs + "/files/" + c.file.name;
    const TaskProgress done = Download(url, name, 40);
    EXPECT_EQ(done.state, c.state) << c.knobs;
    EXPECT_EQ(done.error, c.error) << c.knobs;
    if (c.state == TASK_FINISHED) {
      EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(DemoBytes(c.file))) << c.knobs;
      ExpectOnlyTheFile(name);
    } else {
      EXPECT_FALSE(Exists(Path(name))) << c.knobs;
    }
    const Json::Value logged = Logged(tag);
    EXPECT_GE(logged.size(), 1u) << c.knobs;
    EXPECT_LE(logged.size(), c.maxRequests) << c.knobs;
  }
}

// A record of many parts resumes with at most the allowed connections: a server allowing five
// at once never has to refuse one.
TEST_F(EngineCore, ResumeFromManyPartsKeepsToTheConnectionLimit) {
  const std::string url = Url(kLarge, "conns=5");
  const std::string bytes = DemoBytes(kLarge);
  ResumeRecord record;
  record.url = url;
  record.total = kLarge.size;
  std::string partial(bytes.size(), '\0');
  const int64_t step = kLarge.size / 64;
  for (int64_t begin = 0; begin + step <= kLarge.size; begin += step) {
    record.parts.emplace_back(begin, begin + step / 2);
    partial.replace(begin, step / 2, bytes, begin, step / 2);
  }
  partial.resize(record.parts.back().second);
  std::ofstream(Path() + ".kvpart", std::ios::binary) << partial;
  LeaveRecord("out.bin", record);

  const TaskProgress done = Download(url);
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(bytes));
  const Json::Value logged = Logged();
  int refused = 0;
  for (const Json::Value& entry : logged) refused += entry["status"].asInt() == 503 ? 1 : 0;
  EXPECT_EQ(refused, 0) << logged.size() << " requests";
  // One request per gap, and the far halves of the last pieces, taken over by connections done
  // with theirs, down to twice kMinTail.
  const size_t takeovers = static_cast<size_t>(
      std::log2(static_cast<double>(kLarge.size) / static_cast<double>(2 * kMinTail)));
  EXPECT_LE(logged.size(), record.parts.size() + takeovers);
}

TEST_F(EngineCore, OneLiveTaskPerFile) {
  const std::string url = Url(kLarge, "rate=8000000");
  const uint64_t first = StartAndWaitForBytes(url, 1024 * 1024);
  // Another task for the same file, by another address even: it must not write the same part.
  const uint64_t second = engine_.CreateTask(Target(Url(kMedium)));
  ASSERT_TRUE(engine_.StartTask(second));
  const TaskProgress refused = WaitFor(second, {TASK_FAILED, TASK_FINISHED});
  EXPECT_EQ(refused.state, TASK_FAILED);
  EXPECT_EQ(refused.error, TASK_ERROR_TARGET_BUSY);
  // The part file is not the engine's to delete while the first task writes it.
  EXPECT_FALSE(engine_.DeletePartialFiles(Target(url)));
  EXPECT_TRUE(Exists(Path() + ".kvpart"));

  ASSERT_EQ(WaitFor(first, {TASK_FINISHED, TASK_FAILED}).state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kLarge)));
}

TEST_F(EngineCore, DeletingThePartOfAPausedTask) {
  const std::string url = Url(kLarge, "rate=8000000");
  const uint64_t task = StartAndWaitForBytes(url, 1024 * 1024);
  ASSERT_TRUE(engine_.PauseTask(task));
  WaitFor(task, {TASK_PAUSED});
  EXPECT_TRUE(engine_.DeletePartialFiles(Target(url)));
  ExpectOnlyTheFile();
  EXPECT_FALSE(engine_.DeletePartialFiles(Target(url))) << "nothing left to delete";
}

// The link to the server breaks mid-download (every transfer reset, then every connection
// refused) for far longer than the retries of a server error last, and comes back on the same
// port: the task waits, never fails, and finishes the file from where it was.
TEST_F(EngineCore, ADownloadRidesOutANetworkOutage) {
  engine_.SetRetryPolicy(2, 50, 5);  // a server error would be given up within 150 ms
  TcpRelay relay(ServerPort());
  ASSERT_NE(relay.Port(), 0);
  const uint64_t task =
      StartAndWaitForBytes(RelayedUrl(relay, tag_, kLarge.name, "rate=4000000"), 4 << 20);
  EXPECT_GE(relay.Cut(), 1) << "a transfer cut short";
  TaskProgress progress;
  bool waited = false;
  const auto outageEnds = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < outageEnds) {
    ASSERT_TRUE(engine_.Query(task, &progress));
    ASSERT_TRUE(progress.state == TASK_CONNECTING || progress.state == TASK_DOWNLOADING)
        << progress.state << " " << progress.error;
    waited |= progress.waitingForNetwork;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waited);
  EXPECT_TRUE(progress.waitingForNetwork) << "still, at the end of the outage";
  const int64_t before = progress.received;

  ASSERT_TRUE(relay.Restore());
  ExpectTheWaitEndsWithTheData(task, before);
  // The connections still in their pause come back with the first one: none is left waiting.
  while (engine_.Query(task, &progress) && progress.state != TASK_FINISHED &&
         progress.state != TASK_FAILED) {
    ASSERT_FALSE(progress.waitingForNetwork) << "at " << progress.received;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const TaskProgress done = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kLarge)));
  ExpectOnlyTheFile();
  int whole = 0;
  for (const Json::Value& entry : Logged()) whole += entry.isMember("range") ? 0 : 1;
  EXPECT_EQ(whole, 1) << "every request after the outage resumed";
}

// A report of another network sends what waits for it out at once: the pause before its next
// attempt (a minute here) is not waited out.
TEST_F(EngineCore, ANetworkChangeRetriesAWaitingTaskAtOnce) {
  engine_.SetRetryPolicy(2, 60000, 5);
  TcpRelay relay(ServerPort());
  ASSERT_NE(relay.Port(), 0);
  // One connection: an extra one that broke while another was still served would wait out its
  // bounded retry, which no network change shortens.
  const uint64_t task = StartAndWaitForBytes(RelayedUrl(relay, tag_, kMedium.name, "rate=2000000"),
                                             1 << 20, "out.bin", 1);
  EXPECT_EQ(relay.Cut(), 1);
  ASSERT_TRUE(WaitForTheNetworkWait(task));
  const Json::ArrayIndex before = Logged().size();
  ASSERT_TRUE(relay.Restore());

  TaskProgress waiting;
  ASSERT_TRUE(engine_.Query(task, &waiting));
  engine_.NetworkChanged();
  ExpectTheWaitEndsWithTheData(task, waiting.received);
  const TaskProgress done = WaitFor(task, {TASK_FINISHED, TASK_FAILED}, 40);
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kMedium)));
  const Json::Value logged = Logged();
  ASSERT_EQ(logged.size(), before + 1) << "one request after the change finished the file";
  EXPECT_EQ(logged[before]["status"].asInt(), 206);
  EXPECT_NE(logged[before]["range"].asString().find("bytes="), std::string::npos);
  EXPECT_NE(logged[before]["range"].asString(), "bytes=0-");
}

// A task waiting for the network is paused and deleted like any other: nothing of its wait
// outlives that, and its data stays for the next start.
TEST_F(EngineCore, PausingOrDeletingATaskThatWaitsForTheNetwork) {
  engine_.SetRetryPolicy(2, 200, 5);  // while it waits: tried again after 0.2, 0.4, 0.8 s ...
  TcpRelay relay(ServerPort());
  ASSERT_NE(relay.Port(), 0);
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "paused" : "deleted");
    const std::string tag = tag_ + (pause ? "-paused" : "-deleted");
    const std::string name = tag + ".bin";
    const std::string url = RelayedUrl(relay, tag, kLarge.name, "rate=4000000");
    uint64_t task = StartAndWaitForBytes(url, 2 << 20, name);
    relay.Cut();
    ASSERT_TRUE(WaitForTheNetworkWait(task));
    if (pause) {
      ASSERT_TRUE(engine_.PauseTask(task));
      const TaskProgress paused = WaitFor(task, {TASK_PAUSED});
      EXPECT_FALSE(paused.waitingForNetwork);
    } else {
      ASSERT_TRUE(engine_.DeleteTask(task));
    }
    // Saved on the engine's disk worker, and by the pause or the delete, which the engine
    // takes in its own time.
    ResumeRecord record;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ReadRecordOf(name, &record) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(ReadRecordOf(name, &record));
    EXPECT_GT(record.Complete(), 0);

    ASSERT_TRUE(relay.Restore());
    const Json::ArrayIndex before = Logged(tag).size();
    // A wait left running would have asked the server at least once by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Logged(tag).size(), before);

    if (pause) {
      ASSERT_TRUE(engine_.StartTask(task));
    } else {
      task = engine_.CreateTask(Target(url, name));
      ASSERT_TRUE(engine_.StartTask(task));
    }
    const TaskProgress done = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
    ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
    EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(DemoBytes(kLarge)));
    const Json::Value logged = Logged(tag);
    ASSERT_GT(logged.size(), before);
    for (Json::ArrayIndex i = before; i < logged.size(); ++i) {
      EXPECT_EQ(logged[i]["status"].asInt(), 206) << "resumed, request " << i;
    }
  }
}

// What the server says and what the disk does still end a task at once, also one that waited
// for the network: the file gone from the server when it comes back, the record's place taken
// while the task waits.
TEST_F(EngineCore, AfterAnOutageServerAndDiskStillEndTheTaskAtOnce) {
  const std::string data = Env("KORVESSA_TEST_DATA_DIR");
  ASSERT_FALSE(data.empty()) << "run under tests/harness/run_all.sh";
  engine_.SetRetryPolicy(6, 50, 5);
  TcpRelay relay(ServerPort());
  ASSERT_NE(relay.Port(), 0);
  const struct {
    const char* name;
    int error;
  } cases[] = {{"gone", TASK_ERROR_HTTP_STATUS}, {"unwritable", TASK_ERROR_WRITE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = tag_ + "-" + c.name;
    // A file of the test's own on the server, so that it can go away.
    const std::string served = HostPath(data + "/files/" + tag + ".bin");
    std::ofstream(served, std::ios::binary) << DemoBytes(kMedium);
    const std::string url = RelayedUrl(relay, tag, tag + ".bin", "rate=2000000");
    const uint64_t task = StartAndWaitForBytes(url, 1 << 20, tag + ".bin", 1);
    relay.Cut();
    ASSERT_TRUE(WaitForTheNetworkWait(task));
    const Json::ArrayIndex before = Logged(tag).size();
    if (c.error == TASK_ERROR_HTTP_STATUS) {
      std::filesystem::remove(served);
      ASSERT_TRUE(relay.Restore());
      engine_.NetworkChanged();
    } else {
      // The waiting task writes its record at each retry: take its place between two of them.
      const std::string record = Path(tag + ".bin") + ".kvresume";
      std::error_code taken;
      for (int i = 0; i < 100 && !std::filesystem::is_directory(record, taken); ++i) {
        std::filesystem::remove(record, taken);
        std::filesystem::create_directory(record, taken);
      }
      ASSERT_TRUE(std::filesystem::is_directory(record, taken));
    }
    const TaskProgress failed = WaitFor(task, {TASK_FINISHED, TASK_FAILED}, 40);
    EXPECT_EQ(failed.state, TASK_FAILED);
    EXPECT_EQ(failed.error, c.error);
    EXPECT_FALSE(failed.waitingForNetwork);
    EXPECT_FALSE(Exists(Path(tag + ".bin")));
    EXPECT_TRUE(Exists(Path(tag + ".bin") + ".kvpart")) << "the data stays";
    const Json::Value logged = Logged(tag);
    if (c.error == TASK_ERROR_HTTP_STATUS) {
      ASSERT_EQ(logged.size(), before + 1) << "the 404 is not retried";
      EXPECT_EQ(logged[before]["status"].asInt(), 404);
    } else {
      EXPECT_EQ(logged.size(), before) << "ended while the network was still down";
      ASSERT_TRUE(relay.Restore());
    }
    std::error_code error;
    std::filesystem::remove(served, error);
  }
}

TEST_F(EngineCore, CreateSaysWhyItGaveNoHandle) {
  CreateFailure failure = CreateFailure::kNone;
  EXPECT_EQ(engine_.CreateTask(Target("ftp://127.0.0.1/x"), &failure), 0u);
  EXPECT_EQ(failure, CreateFailure::kBadTarget);
  std::vector<uint64_t> tasks;
  for (uint64_t task; (task = engine_.CreateTask(Target(Url(kSmall)), &failure)) != 0;) {
    tasks.push_back(task);
  }
  EXPECT_EQ(failure, CreateFailure::kTableFull);
  EXPECT_GE(tasks.size(), 100u);
  ASSERT_TRUE(engine_.DeleteTask(tasks.back()));
  // The slot comes back once the engine thread has let the task go.
  uint64_t again = 0;
  for (int i = 0; i < 100 && again == 0; ++i) {
    again = engine_.CreateTask(Target(Url(kSmall)), &failure);
    if (again == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(again, 0u);
  EXPECT_EQ(failure, CreateFailure::kNone);
}

}  // namespace
