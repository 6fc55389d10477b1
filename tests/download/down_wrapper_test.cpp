#include "down_wrapper.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_folder.h"

namespace {

using DownEngine::CDownWrapper;
using DownEngine::TaskHandle;

std::wstring Library(const wchar_t* name) {
  return ProgramFolder() + name;
}

void ExpectEveryOperationReturnsZero(CDownWrapper& engine) {
  TaskParam param = MakeTaskParam(L"https://h/a.zip", L"a.zip", L"C:\\d");
  TaskInfo info = {};
  info.state = 2;
  EXPECT_EQ(engine.Init(), 0);
  EXPECT_EQ(engine.CreateTask(param), nullptr);
  EXPECT_EQ(engine.StartTask(nullptr), 0);
  EXPECT_EQ(engine.ForceStopTask(nullptr), 0);
  EXPECT_EQ(engine.StopTask(nullptr), 0);
  EXPECT_EQ(engine.DeleteTask(nullptr), 0);
  EXPECT_EQ(engine.QueryTaskInfoEx(nullptr, info), 0);
  EXPECT_EQ(info.state, 2) << "nothing filled";
}

TEST(CDownWrapper, MissingLibraryFailsConstruction) {
  CDownWrapper engine(Library(L"no_such_engine.dll").c_str());
  EXPECT_FALSE(engine.Loaded());
  EXPECT_STREQ(engine.Error(), "can not load xldl.dll");
  ExpectEveryOperationReturnsZero(engine);
}

// Only a library the publisher signed runs in the elevated client: a copy changed by one byte
// after signing is refused like a missing one, and never loaded.
TEST(CDownWrapper, ALibraryThePublisherDidNotSignIsNotLoaded) {
  TempFolder folder;
  const std::wstring changed = folder.File(L"engine_exports_some.dll");
  std::string bytes = ReadFileBytes(Library(L"engine_exports_some.dll"));
  ASSERT_GT(bytes.size(), 4096u);
  bytes[bytes.size() / 2] ^= 0x01;
  ASSERT_TRUE(WriteFileBytes(changed, bytes));
  CDownWrapper engine(changed.c_str());
  EXPECT_FALSE(engine.Loaded());
  EXPECT_STREQ(engine.Error(), "can not load xldl.dll");
  EXPECT_EQ(GetModuleHandleW(changed.c_str()), nullptr);
  ExpectEveryOperationReturnsZero(engine);
}

TEST(CDownWrapper, DefaultLooksBesideTheProgram) {
  // The test programs' folder has no xldl.dll of its own.
  CDownWrapper engine;
  EXPECT_EQ(engine.Loaded(), FileExists(Library(L"xldl.dll")));
}

// Reached through a link (a junction as Wine shows one), the library is loaded from the folder
// the link led to when it was checked, by a path with no link on the way: a link retargeted
// between the check and the load cannot bring another library in. A library that is itself a
// link is not loaded at all.
TEST(CDownWrapper, LoadsTheCheckedLibraryByItsOwnPathAndNoLinkedOne) {
  const std::wstring name =
      L"engine-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  const std::wstring target = L"C:\\korvessa-links-target\\" + name + L"\\";
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(Library(L"engine_exports_some.dll").c_str(),
                        (target + L"engine_exports_some.dll").c_str(), FALSE));
  {
    CDownWrapper engine(
        (L"C:\\korvessa-links\\into-elsewhere\\" + name + L"\\engine_exports_some.dll").c_str());
    ASSERT_TRUE(engine.Loaded());
    wchar_t loaded[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"engine_exports_some.dll"), loaded, MAX_PATH);
    EXPECT_EQ(
        CompareStringOrdinal(loaded, -1, (target + L"engine_exports_some.dll").c_str(), -1, TRUE),
        CSTR_EQUAL)
        << Narrow(loaded);
  }
  const std::wstring linkTarget = L"C:\\korvessa-links-target\\linked.dll";
  ASSERT_TRUE(CopyFileW(Library(L"engine_exports_none.dll").c_str(), linkTarget.c_str(), FALSE));
  {
    CDownWrapper direct(linkTarget.c_str());
    EXPECT_TRUE(direct.Loaded()) << "the library itself is the publisher's";
  }
  CDownWrapper linked(L"C:\\korvessa-links\\linked.dll");
  EXPECT_FALSE(linked.Loaded());
  DeleteFileW(linkTarget.c_str());
  DeleteFileW((target + L"engine_exports_some.dll").c_str());
  RemoveDirectoryW(target.c_str());
}

TEST(CDownWrapper, LibraryWithoutTheNamesLoadsButDoesNothing) {
  CDownWrapper engine(Library(L"engine_exports_none.dll").c_str());
  ASSERT_TRUE(engine.Loaded());
  EXPECT_STREQ(engine.Error(), "");
  ExpectEveryOperationReturnsZero(engine);
}

TEST(CDownWrapper, ForwardsWhatTheLibraryExports) {
  CDownWrapper engine(Library(L"engine_exports_some.dll").c_str());
  ASSERT_TRUE(engine.Loaded());
  EXPECT_EQ(engine.Init(), 7);
  TaskParam param = MakeTaskParam(L"https://h/a.zip", L"a.zip", L"C:\\d");
  const TaskHandle task = engine.CreateTask(param);
  EXPECT_EQ(task, reinterpret_cast<TaskHandle>(0x1234));
  EXPECT_EQ(engine.StartTask(task), 1);
  EXPECT_EQ(engine.StopTask(task), 0) << "not exported";
  TaskInfo info = {};
  info.state = 2;
  ASSERT_EQ(engine.QueryTaskInfoEx(task, info), 1);
  EXPECT_EQ(info.state, 4);
  EXPECT_FLOAT_EQ(info.fraction, 0.5f);

  using LastFn = const TaskParam*(WINAPI*)();
  auto last = reinterpret_cast<LastFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"engine_exports_some.dll"), "TestLastTaskParam")));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(memcmp(last(), &param, sizeof param), 0) << "the record arrives byte for byte";
}

}  // namespace
