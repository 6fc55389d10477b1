// The client's binding driving real downloads through our xldl.dll (beside the test programs)
// against the test vendor server, as the main window does: a zeroed TaskInfo with state 2
// before each query.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "demo_bytes.h"
#include "down_wrapper.h"
#include "temp_folder.h"

namespace {

using DownEngine::CDownWrapper;
using DownEngine::TaskHandle;

constexpr char kFile[] = "classic_maps.rar";
constexpr long long kSize = 5 * 1024 * 1024 + 7;

TaskInfo Poll(CDownWrapper& engine, TaskHandle task, int until1, int until2) {
  TaskInfo info = {};
  for (int i = 0; i < 3000; ++i) {
    info = {};
    info.state = 2;
    if (engine.QueryTaskInfoEx(task, info) && (info.state == until1 || info.state == until2)) {
      return info;
    }
    Sleep(10);
  }
  ADD_FAILURE() << "state stayed " << info.state;
  return info;
}

class EngineLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = getenv("KORVESSA_TEST_SERVER");
    ASSERT_NE(server, nullptr) << "run under tests/harness/run_all.sh";
    server_ = Widen(server);
    ASSERT_TRUE(engine_.Loaded()) << engine_.Error();
    engine_.Init();
  }

  std::wstring server_;
  CDownWrapper engine_;
  TempFolder folder_;
};

TEST_F(EngineLibrary, DownloadsAFileThroughTheBinding) {
  TaskParam param = MakeTaskParam((server_ + L"files/" + Widen(kFile)).c_str(), L"经典地图包.rar",
                                  folder_.Path().c_str());
  const TaskHandle task = engine_.CreateTask(param);
  ASSERT_NE(task, nullptr);
  ASSERT_EQ(engine_.StartTask(task), TRUE);
  const TaskInfo done = Poll(engine_, task, 4, 5);
  ASSERT_EQ(done.state, 4) << "error " << done.errorCode;
  EXPECT_FLOAT_EQ(done.fraction, 1.0f);
  std::string expected(kSize, '\0');
  FillDemoBytes(kFile, 0, expected.data(), expected.size());
  EXPECT_EQ(ReadFileBytes(folder_.File(L"经典地图包.rar")), expected);
  EXPECT_FALSE(FileExists(folder_.File(L"经典地图包.rar.kvpart")));
  EXPECT_EQ(engine_.StartTask(task), FALSE) << "a finished task does not start again";
  EXPECT_EQ(engine_.DeleteTask(task), TRUE);
  TaskInfo info = {};
  EXPECT_EQ(engine_.QueryTaskInfoEx(task, info), FALSE) << "a deleted handle is refused";
}

TEST_F(EngineLibrary, ForceStopKeepsThePartAndStartResumes) {
  TaskParam param = MakeTaskParam((server_ + L"k/rate=4000000/files/" + Widen(kFile)).c_str(),
                                  L"maps.rar", folder_.Path().c_str());
  const TaskHandle task = engine_.CreateTask(param);
  ASSERT_EQ(engine_.StartTask(task), TRUE);
  TaskInfo info = Poll(engine_, task, 2, 5);
  while (info.fraction < 0.2f && info.state == 2) {
    Sleep(20);
    info = {};
    info.state = 2;
    engine_.QueryTaskInfoEx(task, info);
  }
  ASSERT_EQ(engine_.ForceStopTask(task), TRUE);
  info = Poll(engine_, task, 3, 5);
  ASSERT_EQ(info.state, 3);
  EXPECT_TRUE(FileExists(folder_.File(L"maps.rar.kvpart")));
  EXPECT_FALSE(FileExists(folder_.File(L"maps.rar")));
  ASSERT_EQ(engine_.StartTask(task), TRUE);
  EXPECT_EQ(Poll(engine_, task, 4, 5).state, 4);
  EXPECT_EQ(ReadFileBytes(folder_.File(L"maps.rar")).size(), static_cast<size_t>(kSize));
}

TEST_F(EngineLibrary, RefusesUnsafeNamesAndSchemes) {
  for (const wchar_t* name : {L"..\\evil.exe", L"a/b.exe", L"CON", L"x:y"}) {
    TaskParam param = MakeTaskParam((server_ + L"files/x").c_str(), name, folder_.Path().c_str());
    SetLastError(0);
    EXPECT_EQ(engine_.CreateTask(param), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << name;
  }
  TaskParam param = MakeTaskParam(L"file:///C:/windows/win.ini", L"a.ini", folder_.Path().c_str());
  EXPECT_EQ(engine_.CreateTask(param), nullptr);
}

// Windows names a file the same in any letter case: a second task for it, while the first
// downloads, fails with its own reason instead of writing the first one's part.
TEST_F(EngineLibrary, ASecondTaskForTheSameFileIsRefused) {
  const std::wstring url = server_ + L"k/rate=2000000/files/" + Widen(kFile);
  TaskParam first = MakeTaskParam(url.c_str(), L"Maps.rar", folder_.Path().c_str());
  const TaskHandle running = engine_.CreateTask(first);
  ASSERT_EQ(engine_.StartTask(running), TRUE);
  ASSERT_EQ(Poll(engine_, running, 2, 5).state, 2);
  TaskParam second = MakeTaskParam(url.c_str(), L"MAPS.RAR", folder_.Path().c_str());
  const TaskHandle refused = engine_.CreateTask(second);
  ASSERT_EQ(engine_.StartTask(refused), TRUE);
  const TaskInfo info = Poll(engine_, refused, 4, 5);
  EXPECT_EQ(info.state, 5);
  EXPECT_EQ(info.errorCode, 10) << "TASK_ERROR_TARGET_BUSY";
  EXPECT_TRUE(FileExists(folder_.File(L"Maps.rar.kvpart")));
  engine_.StopTask(running);
  Poll(engine_, running, 3, 5);
}

// No other binding holds the library here: the last one ends the engine and lets the library go
// (which stays mapped, pinned for the name lookups the engine may have left running).
TEST(EngineLibraryLife, ABindingGoesWhileItsEngineDownloads) {
  const char* server = getenv("KORVESSA_TEST_SERVER");
  ASSERT_NE(server, nullptr) << "run under tests/harness/run_all.sh";
  TempFolder folder;
  const std::wstring url = Widen(server) + L"k/rate=1000000/files/" + Widen(kFile);
  {
    CDownWrapper engine;
    engine.Init();
    TaskParam param = MakeTaskParam(url.c_str(), L"unloaded.rar", folder.Path().c_str());
    const TaskHandle task = engine.CreateTask(param);
    ASSERT_EQ(engine.StartTask(task), TRUE);
    Poll(engine, task, 2, 5);
  }
  // The engine's thread ended before its library went: the process goes on, and the part the
  // task wrote stays for a later task.
  Sleep(300);
  EXPECT_TRUE(FileExists(folder.File(L"unloaded.rar.kvpart")));
  CDownWrapper again;
  TaskParam param = MakeTaskParam((Widen(server) + L"files/" + Widen(kFile)).c_str(),
                                  L"unloaded.rar", folder.Path().c_str());
  const TaskHandle task = again.CreateTask(param);
  ASSERT_EQ(again.StartTask(task), TRUE);
  EXPECT_EQ(Poll(again, task, 4, 5).state, 4);
}

}  // namespace
