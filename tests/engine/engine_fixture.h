// The engine's core against the test vendor server: a fixture for the tests that download
// through the real engine, natively and under Wine. The harness starts the server and hands
// its address over in KORVESSA_TEST_SERVER.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "demo_bytes.h"
#include "disk.h"
#include "download_engine.h"
#include "record_file.h"
#include "tcp_relay.h"
#include "utf8.h"

struct DemoFile {
  const char* name;
  long long size;
};
constexpr DemoFile kSmall{"patch_tool.exe", 12 * 1024 + 9};
constexpr DemoFile kMedium{"classic_maps.rar", 5 * 1024 * 1024 + 7};
constexpr DemoFile kLarge{"expansion_120_full.zip", 40 * 1024 * 1024 + 11};
// For the tests that judge how many connections pay, each capped by the server: large enough
// that one connection alone would take long, small enough that the capped connections together
// ask little of a slow machine (under Wine the engine's own CPU would otherwise be the limit,
// and no added connection would pay). Not in the demo catalogue: Serve() puts it on the server.
constexpr DemoFile kCapped{"capped_maps.bin", 16 * 1024 * 1024 + 5};

inline std::string Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

inline std::u16string U16(const std::string& text) {
  return Utf16FromUtf8(text);
}

inline std::string Sha256(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

inline std::string DemoBytes(const DemoFile& file) {
  std::string bytes(static_cast<size_t>(file.size), '\0');
  FillDemoBytes(file.name, 0, bytes.data(), bytes.size());
  return bytes;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The harness hands over POSIX paths; under Wine the host's files are on drive Z:.
inline std::string HostPath(const std::string& path) {
#ifdef _WIN32
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
#else
  return path;
#endif
}

inline size_t Collect(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

// Every part the record claims holds the source's bytes.
inline void ExpectTheRecordTrue(const std::string& part, const ResumeRecord& record,
                                const std::string& bytes) {
  for (const auto& held : record.parts) {
    ASSERT_LE(static_cast<size_t>(held.second), part.size())
        << "the record claims bytes past the part's end";
    EXPECT_EQ(part.compare(held.first, held.second - held.first, bytes, held.first,
                           held.second - held.first),
              0)
        << "the record claims bytes " << held.first << "-" << held.second
        << " the part does not hold";
  }
}

class EngineCore : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = Env("KORVESSA_TEST_SERVER");
    ASSERT_FALSE(server_.empty()) << "run under tests/harness/run_all.sh";
    SetCaFile(engine_);
    engine_.SetRetryPolicy(6, 50, 5);
    tag_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           std::to_string(std::random_device()());
    folder_ = (std::filesystem::temp_directory_path() / ("engine-test-" + tag_)).string();
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
  }
  void TearDown() override {
    engine_.UnInit();
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

  // Natively the test CA comes as a file; Windows trusts it through the prefix's store.
  static void SetCaFile(DownloadEngine& engine) {
#ifndef _WIN32
    engine.SetCaFile(Env("KORVESSA_TEST_CA_FILE"));
#else
    (void)engine;
#endif
  }

  std::string Url(const DemoFile& file, const std::string& knobs = "") const {
    return TaggedUrl(tag_, file, knobs);
  }
  // For a table's cases: each with its own tag, to find its own requests in the log.
  std::string TaggedUrl(const std::string& tag, const DemoFile& file,
                        const std::string& knobs = "") const {
    return server_ + "k/tag=" + tag + (knobs.empty() ? "" : "," + knobs) + "/files/" + file.name;
  }
  TaskTarget Target(const std::string& url, const std::string& name = "out.bin") const {
    return TaskTarget{U16(url), U16(folder_), U16(name), true};
  }
  std::string Path(const std::string& name = "out.bin") const {
    return folder_ + "/" + name;
  }
  int ServerPort() const {
    return atoi(server_.substr(server_.rfind(':') + 1).c_str());
  }
  // The address of a file through relay: the same server, behind a link the test can cut.
  std::string RelayedUrl(const TcpRelay& relay, const std::string& tag, const std::string& file,
                         const std::string& knobs) const {
    return "https://127.0.0.1:" + std::to_string(relay.Port()) + "/k/tag=" + tag +
           (knobs.empty() ? "" : "," + knobs) + "/files/" + file;
  }

  // Waits until the task reaches one of the states (or gives up) and returns its progress.
  TaskProgress WaitFor(uint64_t task, std::initializer_list<int> states, int seconds = 60) {
    TaskProgress progress;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      engine_.Query(task, &progress);
      for (int state : states) {
        if (progress.state == state) return progress;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "task stayed in state " << progress.state;
    return progress;
  }

  // Starts a task and returns once it holds at least bytes (the server's rate knob keeps it
  // from finishing first).
  uint64_t StartAndWaitForBytes(const std::string& url, int64_t bytes,
                                const std::string& name = "out.bin", int connections = 5) {
    TaskTarget target = Target(url, name);
    target.maxConnections = connections;
    const uint64_t task = engine_.CreateTask(target);
    EXPECT_TRUE(engine_.StartTask(task));
    TaskProgress progress = WaitFor(task, {TASK_DOWNLOADING});
    while (progress.received < bytes && progress.state == TASK_DOWNLOADING) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      engine_.Query(task, &progress);
    }
    EXPECT_EQ(progress.state, TASK_DOWNLOADING);
    return task;
  }

  TaskProgress Download(const std::string& url, const std::string& name = "out.bin",
                        int seconds = 60) {
    const uint64_t task = engine_.CreateTask(Target(url, name));
    EXPECT_NE(task, 0u);
    EXPECT_TRUE(engine_.StartTask(task));
    return WaitFor(task, {TASK_FINISHED, TASK_FAILED}, seconds);
  }

  Json::Value Logged() const {
    return Logged(tag_);
  }
  Json::Value Logged(const std::string& tag) const {
    std::string text;
    CURL* easy = curl_easy_init();
    const std::string url = server_ + "_log?tag=" + tag;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &text);
#ifdef _WIN32
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#else
    curl_easy_setopt(easy, CURLOPT_CAINFO, Env("KORVESSA_TEST_CA_FILE").c_str());
#endif
    EXPECT_EQ(curl_easy_perform(easy), CURLE_OK) << "the server's log";
    curl_easy_cleanup(easy);
    Json::Value entries;
    Json::Reader().parse(text, entries);
    return entries;
  }

  // Puts a file of the tests' own on the server, made of its demo bytes.
  static void Serve(const DemoFile& file) {
    const std::string data = Env("KORVESSA_TEST_DATA_DIR");
    ASSERT_FALSE(data.empty()) << "run under tests/harness/run_all.sh";
    const std::string path = HostPath(data + "/files/" + file.name);
    std::error_code error;
    if (std::filesystem::file_size(path, error) == static_cast<uintmax_t>(file.size)) return;
    std::ofstream(path, std::ios::binary) << DemoBytes(file);
    ASSERT_EQ(std::filesystem::file_size(path, error), static_cast<uintmax_t>(file.size));
  }

  // A partial file and the record of an earlier task that says all total bytes of it are here.
  void LeaveACompletePart(const std::string& name, const std::string& url, int64_t total,
                          const std::string& part) const {
    std::ofstream(Path(name) + ".kvpart", std::ios::binary) << part;
    ResumeRecord record;
    record.url = url;
    record.total = total;
    record.parts = {{0, total}};
    LeaveRecord(name, record);
  }

  // A record as this engine writes it, sealed for the part that must be beside it already.
  void LeaveRecord(const std::string& name, const ResumeRecord& record) const {
    ASSERT_TRUE(WriteRecordFile(U16(Path(name) + ".kvresume"), U16(Path(name) + ".kvpart"),
                                FileIdentityAt(U16(Path(name) + ".kvpart")),
                                record) == RecordSave::kSaved);
  }
  bool ReadRecordOf(const std::string& name, ResumeRecord* record) const {
    return ReadRecordFile(U16(Path(name) + ".kvresume"), U16(Path(name) + ".kvpart"), record);
  }

  // Waits until the task says it waits for the network; false when it ended or never did.
  bool WaitForTheNetworkWait(uint64_t task) {
    TaskProgress progress;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine_.Query(task, &progress) && std::chrono::steady_clock::now() < until) {
      if (progress.waitingForNetwork) return true;
      if (progress.state != TASK_CONNECTING && progress.state != TASK_DOWNLOADING) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Data flows again long before the end (the server's rate knob sees to that): the task no
  // longer says it waits while it is still downloading.
  void ExpectTheWaitEndsWithTheData(uint64_t task, int64_t before) {
    TaskProgress progress;
    while (engine_.Query(task, &progress) && progress.state != TASK_FINISHED &&
           progress.state != TASK_FAILED &&
           (progress.received <= before || progress.waitingForNetwork)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(progress.state, TASK_FINISHED) << "it said it waited until the end";
  }

  void ExpectOnlyTheFile(const std::string& name = "out.bin") const {
    EXPECT_FALSE(Exists(Path(name) + ".kvpart"));
    EXPECT_FALSE(Exists(Path(name) + ".kvresume"));
  }

  DownloadEngine engine_;
  std::string server_, tag_, folder_;
};
