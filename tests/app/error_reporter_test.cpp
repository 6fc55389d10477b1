// A crash of a program with the client's crash handler, ErrorReporter.exe beside it as the client
// ships it: the reporter's window comes up, says where the crash record and the log are, and
// copies a summary with the exception for support. Read and pressed from this process, as a
// screen reader does.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <string>

#include "kit_test_support.h"
#include "korvessa_version.h"
#include "local_app_data.h"
#include "temp_folder.h"

namespace {

constexpr wchar_t kReporterClass[] = L"KorvessaErrorReporter";

std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

std::wstring FirstFileIn(const std::wstring& folder, const wchar_t* pattern) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::wstring();
  FindClose(search);
  return folder + found.cFileName;
}

bool HasText(IAccessible* root, const std::wstring& text) {
  return FindAccessible(root, [&](IAccessible* object) { return AccName(object) == text; }) !=
         nullptr;
}

TEST(ErrorReporter, ACrashShowsWhereItsRecordIsAndCopiesTheSummary) {
  TempFolder root;
  const std::wstring client = root.File(L"client\\");
  const std::wstring appData = root.File(L"Local AppData");
  ASSERT_TRUE(CreateDirectoryW(client.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(appData.c_str(), nullptr));
  for (const wchar_t* file : {L"crash_victim.exe", L"ErrorReporter.exe"}) {
    ASSERT_TRUE(CopyFileW((ProgramFolder() + file).c_str(), (client + file).c_str(), FALSE));
  }
  const std::wstring logs = appData + L"\\Korvessa\\logs\\";
  ASSERT_TRUE(CreateDirectoryW((appData + L"\\Korvessa").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(logs.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(logs + L"korvessa.log",
                             "2026-12-16 19:40:01.000 [start] Korvessa version 1011\r\n"
                             "2026-12-16 19:40:11.500 [download] maps.rar started\r\n"));

  // For the victim and the reporter it starts, until the test ends.
  LocalAppDataRedirect dataFolder(appData);
  std::wstring command =
      L"\"" + client + L"crash_victim.exe\" Client \"./ErrorReporter.exe quillfent.ini\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION victim = {};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      client.c_str(), &startup, &victim);
  ASSERT_TRUE(started);
  CloseHandle(victim.hThread);
  WaitForSingleObject(victim.hProcess, 30000);
  DWORD code = 0;
  GetExitCodeProcess(victim.hProcess, &code);
  CloseHandle(victim.hProcess);
  EXPECT_EQ(code, 10u) << "the handler wrote the dump";
  const std::wstring dump = FirstFileIn(appData + L"\\Korvessa\\CrashDumps\\", L"Client_*.dmp");
  ASSERT_FALSE(dump.empty());

  HWND reporter = nullptr;
  for (int i = 0; i < 150 && reporter == nullptr; ++i) {
    Sleep(100);
    reporter = FindWindowW(kReporterClass, nullptr);
    if (reporter != nullptr && !IsWindowVisible(reporter)) reporter = nullptr;
  }
  ASSERT_NE(reporter, nullptr) << "the reporter's window did not show";
  DWORD reporterId = 0;
  GetWindowThreadProcessId(reporter, &reporterId);
  HANDLE reporterProcess = OpenProcess(SYNCHRONIZE, FALSE, reporterId);

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    AccessibleRef window = WindowAccessible(reporter);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(HasText(window.get(), L"程序遇到问题"));
    EXPECT_TRUE(HasText(window.get(), dump)) << "the crash record's place";
    EXPECT_TRUE(HasText(window.get(), logs + L"korvessa.log")) << "the log's place";
    AccessibleRef open = FindAccessible(window.get(), L"打开所在文件夹", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(AccState(open.get()) & STATE_SYSTEM_UNAVAILABLE, 0);

    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    AccessibleRef copy = FindAccessible(window.get(), L"复制问题摘要", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(AccDoDefaultAction(copy.get()), S_OK);
    std::wstring summary;
    for (int i = 0; i < 50 && summary.empty(); ++i) {
      Sleep(100);
      summary = ClipboardText();
    }
    for (const std::wstring& part : {Widen(kKorvessaVersion), std::wstring(L"0xC0000005"), dump,
                                     std::wstring(L"[download] maps.rar started")}) {
      EXPECT_NE(summary.find(part), std::wstring::npos) << Narrow(part) << "\n" << Narrow(summary);
    }

    AccessibleRef close = FindAccessible(window.get(), L"关闭", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(close, nullptr);
    ASSERT_EQ(AccDoDefaultAction(close.get()), S_OK);
  }
  CoUninitialize();
  EXPECT_EQ(WaitForSingleObject(reporterProcess, 10000), WAIT_OBJECT_0) << "closing ends it";
  CloseHandle(reporterProcess);
}

}  // namespace
