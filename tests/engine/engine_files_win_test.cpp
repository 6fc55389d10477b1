// The engine's Windows file layer through the whole engine and the test vendor server: files an
// antivirus scanner holds open for a moment, and a download folder near the longest one the
// download-folder rule accepts.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "demo_bytes.h"
#include "download_engine.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kName = "classic_maps.rar";
constexpr int64_t kSize = 5 * 1024 * 1024 + 7;

std::string Sha256(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

std::string SourceBytes() {
  std::string bytes(static_cast<size_t>(kSize), '\0');
  FillDemoBytes(kName, 0, bytes.data(), bytes.size());
  return bytes;
}

// Through the \\?\ form, so that the test's own reads do not depend on Wine ignoring MAX_PATH.
std::wstring Long(const fs::path& path) {
  return L"\\\\?\\" + path.wstring();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(Long(path).c_str(), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool Exists(const fs::path& path) {
  return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What an antivirus scanner or an indexer does to a new file: reads it, sharing read and write
// but not delete, so the file can be neither renamed, replaced nor deleted meanwhile.
class ScannerHandle {
 public:
  explicit ScannerHandle(const fs::path& path)
      : handle_(CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~ScannerHandle() { Close(); }
  ScannerHandle(const ScannerHandle&) = delete;
  ScannerHandle& operator=(const ScannerHandle&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (IsOpen()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

class EngineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = getenv("KORVESSA_TEST_SERVER");
    ASSERT_TRUE(server && *server) << "run under tests/harness/run_all.sh";
    server_ = server;
    engine_.SetRetryPolicy(6, 50, 5);
    tag_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(std::random_device()());
    folder_ = fs::temp_directory_path() / ("engine-files-" + tag_);
    ASSERT_TRUE(fs::create_directories(folder_));
  }
  void TearDown() override {
    engine_.UnInit();
    std::error_code error;
    fs::remove_all(Long(folder_), error);
  }

  // The demo file at rate bytes per second (0: at full speed) over one connection, saved as name
  // in folder as the caller spells it.
  uint64_t Start(const std::wstring& folder, int rate, const std::string& name = kName) {
    const std::string url = server_ + "k/tag=" + tag_ +
                            (rate > 0 ? ",rate=" + std::to_string(rate) : "") + "/files/" + kName;
    const TaskTarget target{std::u16string(url.begin(), url.end()),
                            std::u16string(folder.begin(), folder.end()),
                            std::u16string(name.begin(), name.end()), true, 1};
    const uint64_t task = engine_.CreateTask(target);
    EXPECT_NE(task, 0u);
    EXPECT_TRUE(engine_.StartTask(task));
    return task;
  }

  TaskProgress WaitUntil(uint64_t task, const std::function<bool(const TaskProgress&)>& done,
                         const char* what) {
    TaskProgress progress;
    const auto until = steady_clock::now() + 60s;
    while (engine_.Query(task, &progress) && !done(progress) && steady_clock::now() < until) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(done(progress)) << "waited in vain for " << what << "; state " << progress.state
                                << ", error " << progress.error;
    return progress;
  }
  TaskProgress WaitForTheEnd(uint64_t task) {
    return WaitUntil(
        task,
        [](const TaskProgress& p) { return p.state == TASK_FINISHED || p.state == TASK_FAILED; },
        "the end");
  }
  TaskProgress WaitForPause(uint64_t task) {
    return WaitUntil(
        task,
        [](const TaskProgress& p) { return p.state == TASK_PAUSED || p.state == TASK_FAILED; },
        "the pause");
  }
  // Downloading, with bytes beyond those it had.
  void WaitForBytesBeyond(uint64_t task, int64_t had) {
    WaitUntil(
        task,
        [had](const TaskProgress& p) {
          return p.state == TASK_DOWNLOADING && p.received > had + 256 * 1024;
        },
        "more bytes");
  }

  // A pause on the way writes the resume record, which the next start reads.
  void PauseOnce(uint64_t task, const fs::path& folder) {
    WaitForBytesBeyond(task, 0);
    ASSERT_TRUE(engine_.PauseTask(task));
    ASSERT_EQ(WaitForPause(task).state, TASK_PAUSED);
    ASSERT_TRUE(Exists(folder / (kName + ".kvresume")));
  }

  void ExpectTheSourceIn(const fs::path& folder, const std::string& name = kName) {
    EXPECT_EQ(Sha256(ReadAll(folder / name)), Sha256(SourceBytes())) << name;
    EXPECT_FALSE(Exists(folder / (name + ".kvpart"))) << name;
    EXPECT_FALSE(Exists(folder / (name + ".kvresume"))) << name;
  }

  DownloadEngine engine_;
  std::string server_, tag_;
  fs::path folder_;
};

// The part is held when the last byte arrives: the rename to the final name waits for the
// scanner instead of failing the download.
TEST_F(EngineFiles, PartHeldByAScannerAtTheEndStillFinishes) {
  const uint64_t task = Start(folder_.wstring(), 4000000);
  const fs::path part = folder_ / (kName + ".kvpart");
  WaitUntil(
      task, [&](const TaskProgress&) { return Exists(part); }, "the part");
  ScannerHandle scanner(part);
  ASSERT_TRUE(scanner.IsOpen()) << GetLastError();
  const auto held = steady_clock::now();
  WaitUntil(
      task, [](const TaskProgress& p) { return p.received == kSize || p.state == TASK_FAILED; },
      "every byte");
  // Held on for a while after the last byte, so that the rename certainly met the scanner.
  std::this_thread::sleep_until(std::max(held + 3s, steady_clock::now() + 1s));
  TaskProgress progress;
  engine_.Query(task, &progress);
  EXPECT_NE(progress.state, TASK_FAILED) << progress.error;
  EXPECT_FALSE(Exists(folder_ / kName)) << "renamed past the scanner's handle";
  scanner.Close();
  progress = WaitForTheEnd(task);
  ASSERT_EQ(progress.state, TASK_FINISHED) << progress.error;
  EXPECT_EQ(progress.received, kSize);
  ExpectTheSourceIn(folder_);
}

// A pause replaces the record while a scanner holds it: the pause waits for the scanner and
// keeps its place, and the next start resumes from it.
TEST_F(EngineFiles, RecordHeldByAScannerDuringAPauseStillPauses) {
  const uint64_t task = Start(folder_.wstring(), 1000000);
  PauseOnce(task, folder_);
  TaskProgress progress;
  engine_.Query(task, &progress);
  const int64_t paused = progress.received;
  ASSERT_TRUE(engine_.StartTask(task));
  WaitForBytesBeyond(task, paused);

  ScannerHandle scanner(folder_ / (kName + ".kvresume"));
  ASSERT_TRUE(scanner.IsOpen()) << GetLastError();
  ASSERT_TRUE(engine_.PauseTask(task));
  std::this_thread::sleep_for(3s);
  engine_.Query(task, &progress);
  EXPECT_NE(progress.state, TASK_FAILED) << progress.error;
  EXPECT_NE(progress.state, TASK_PAUSED) << "the record was replaced past the scanner's handle";
  scanner.Close();
  progress = WaitForPause(task);
  ASSERT_EQ(progress.state, TASK_PAUSED) << progress.error;

  ASSERT_TRUE(engine_.StartTask(task));
  progress = WaitForTheEnd(task);
  ASSERT_EQ(progress.state, TASK_FINISHED) << progress.error;
  ExpectTheSourceIn(folder_);
}

// 250 characters: with the engine's own names ("\classic_maps.rar.kvresume.tmp") its files lie
// past MAX_PATH. A pause on the way writes and reads the record there too.
TEST_F(EngineFiles, FolderOfNearlyTheLongestAcceptedPathFinishes) {
  std::wstring folder = folder_.wstring();
  while (folder.size() < 250) {
    // Names of 40 characters, the last two splitting what is left so that none is empty.
    const size_t room = 250 - folder.size() - 1;
    folder += L'\\' + std::wstring(room > 80 ? 40 : room > 40 ? room / 2 : room, L'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_EQ(folder.size(), 250u);
  const fs::path deep = folder;

  const uint64_t task = Start(deep.wstring(), 4000000);
  PauseOnce(task, deep);
  ASSERT_TRUE(engine_.StartTask(task));
  const TaskProgress progress = WaitForTheEnd(task);
  ASSERT_EQ(progress.state, TASK_FINISHED) << progress.error;
  ExpectTheSourceIn(deep);
}

// The \\?\ form takes a path as it is, so the engine resolves a folder's other spellings first,
// as Windows does for a plain path.
TEST_F(EngineFiles, FolderSpelledOtherwiseIsTheSameFolder) {
  const fs::path sub = folder_ / "sub";
  ASSERT_TRUE(fs::create_directory(sub));
  std::wstring slashes = sub.wstring();
  std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
  const struct {
    std::wstring folder;
    std::string name;
  } cases[] = {
      {slashes, "slashes.rar"},
      {folder_.wstring() + L"\\.\\sub", "dot.rar"},
      {folder_.wstring() + L"\\sub\\..\\sub\\.", "dotdot.rar"},
  };
  for (const auto& c : cases) {
    const TaskProgress progress = WaitForTheEnd(Start(c.folder, 0, c.name));
    EXPECT_EQ(progress.state, TASK_FINISHED) << c.name << ": error " << progress.error;
    ExpectTheSourceIn(sub, c.name);
  }
}

}  // namespace
