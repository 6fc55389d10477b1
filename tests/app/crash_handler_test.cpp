#include "crash_handler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

SYSTEMTIME AddSeconds(const SYSTEMTIME& time, int seconds) {
  FILETIME file;
  SystemTimeToFileTime(&time, &file);
  ULARGE_INTEGER value{{file.dwLowDateTime, file.dwHighDateTime}};
  value.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
  file = {value.LowPart, value.HighPart};
  SYSTEMTIME result;
  FileTimeToSystemTime(&file, &result);
  return result;
}

std::vector<std::string> DumpNames(const char* app, const SYSTEMTIME& from, int seconds) {
  std::vector<std::string> names;
  for (int s = 0; s <= seconds; ++s) {
    char name[MAX_PATH];
    FormatDumpFileName(app, AddSeconds(from, s), name, MAX_PATH);
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

enum class Dbghelp { System, Fake, WithoutExport };

struct CrashCase {
  const char* title;
  const char* appArg;    // "-" for none
  const char* reporter;  // reporter command given to the handler
  const char* extra;     // nullptr for none
  Dbghelp dbghelp;
  bool squatDumpName;          // a folder already holds every name the dump could take
  const char* dumpStartsWith;  // nullptr when no dump file may appear
  bool reporterStarts;
};

// Runs crash_victim.exe in a fresh folder and collects what the crash left there.
struct CrashRun {
  TempFolder folder;
  std::vector<std::string> candidates;
  std::vector<std::string> dumps;
  std::string firstDumpBytes;
  bool reporterRan = false;
  std::vector<std::string> reporterArgs;
  DWORD victimExit = 0;

  explicit CrashRun(const CrashCase& c) {
    const std::wstring bin = ProgramFolder();
    const std::wstring victim = folder.File(L"crash_victim.exe");
    CopyFileW((bin + L"crash_victim.exe").c_str(), victim.c_str(), FALSE);
    CopyFileW((bin + L"error_reporter_stub.exe").c_str(), folder.File(L"ErrorReporter.exe").c_str(),
              FALSE);
    if (c.dbghelp != Dbghelp::System) {
      // Wine prefers its built-in DbgHelp even when a file is loaded by full path, where Windows
      // loads the file; the harness sets WINEDLLOVERRIDES=dbghelp=n,b so Wine does the same.
      // Children take it from the host environment, not from ours.
      wchar_t overrides[256] = {};
      GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 256);
      if (RunningUnderWine() && !wcsstr(overrides, L"dbghelp")) {
        ADD_FAILURE() << "run under tests/harness/run_all.sh: WINEDLLOVERRIDES lacks dbghelp=n,b";
        return;
      }
      const wchar_t* dll =
          c.dbghelp == Dbghelp::Fake ? L"fake_dbghelp.dll" : L"dbghelp_without_export.dll";
      CopyFileW((bin + dll).c_str(), folder.File(L"DBGHELP.DLL").c_str(), FALSE);
    }

    const char* app = std::string(c.appArg) == "-" ? "Application" : c.appArg;
    SYSTEMTIME start;
    GetLocalTime(&start);
    constexpr int kWindowSeconds = 20;
    candidates = DumpNames(app, start, kWindowSeconds);
    if (c.squatDumpName) {
      for (const auto& name : candidates)
        CreateDirectoryW(folder.File(Widen(name)).c_str(), nullptr);
    }

    std::wstring line =
        L"\"" + victim + L"\" \"" + Widen(c.appArg) + L"\" \"" + Widen(c.reporter) + L"\"";
    if (c.extra) line += L" \"" + Widen(c.extra) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.Path().c_str(), &startup, &process)) {
      ADD_FAILURE() << "crash_victim.exe did not start";
      return;
    }
    WaitForSingleObject(process.hProcess, 30000);
    GetExitCodeProcess(process.hProcess, &victimExit);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // The reporter is started, not waited for; give it time to write its record.
    const std::wstring record = folder.File(L"reporter_record.txt");
    const DWORD giveUpAt = GetTickCount() + (c.reporterStarts ? 15000 : 1500);
    while (!FileExists(record) && GetTickCount() < giveUpAt) Sleep(20);
    reporterRan = FileExists(record);
    // A record found under load once read back empty under Wine: read again until it holds
    // what the reporter wrote (a reporter started without arguments still fails below).
    reporterArgs = Lines(ReadFileBytes(record));
    while (reporterRan && reporterArgs.empty() && GetTickCount() < giveUpAt) {
      Sleep(20);
      reporterArgs = Lines(ReadFileBytes(record));
    }

    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(folder.File(L"*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        dumps.push_back(Narrow(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (!dumps.empty()) firstDumpBytes = ReadFileBytes(folder.File(Widen(dumps[0])));
  }

  bool IsCandidate(const std::string& name) const {
    return std::set<std::string>(candidates.begin(), candidates.end()).count(name) == 1;
  }
};

TEST(FormatDumpFileName, UsesMonthDayAndTimeWithoutLeadingZeros) {
  SYSTEMTIME time = {};
  time.wYear = 2026;
  time.wMonth = 2;
  time.wDay = 3;
  time.wHour = 7;
  time.wMinute = 5;
  time.wSecond = 9;
  char name[MAX_PATH];
  ASSERT_TRUE(FormatDumpFileName("Client", time, name, MAX_PATH));
  EXPECT_STREQ(name, "Client_2-3_7-5-9.dmp");
  time = {2026, 12, 0, 31, 23, 59, 58, 0};
  ASSERT_TRUE(FormatDumpFileName("Client", time, name, MAX_PATH));
  EXPECT_STREQ(name, "Client_12-31_23-59-58.dmp");
  EXPECT_FALSE(FormatDumpFileName("Client", time, name, 10));
}

TEST(CrashHandler, CrashLeavesDumpAndStartsReporter) {
  const std::string standard = "./ErrorReporter.exe quillfent.ini";
  const CrashCase cases[] = {
      {"installed values", "Client", standard.c_str(), nullptr, Dbghelp::System, false, "MDMP",
       true},
      {"no application name", "-", standard.c_str(), nullptr, Dbghelp::System, false, "MDMP", true},
      {"extra argument", "Client", standard.c_str(), "extra", Dbghelp::System, false, "MDMP", true},
      {"DbgHelp beside the program wins", "Client", standard.c_str(), nullptr, Dbghelp::Fake, false,
       "FAKEDUMP", true},
      {"DbgHelp without the export", "Client", standard.c_str(), nullptr, Dbghelp::WithoutExport,
       false, nullptr, true},
      {"dump file cannot be created", "Client", standard.c_str(), nullptr, Dbghelp::System, true,
       nullptr, true},
      {"empty reporter command", "Client", "", nullptr, Dbghelp::System, false, "MDMP", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    CrashRun run(c);
    if (c.dumpStartsWith) {
      ASSERT_EQ(run.dumps.size(), 1u);
      EXPECT_TRUE(run.IsCandidate(run.dumps[0])) << run.dumps[0];
      EXPECT_EQ(run.firstDumpBytes.rfind(c.dumpStartsWith, 0), 0u);
    } else {
      EXPECT_TRUE(run.dumps.empty());
      EXPECT_NE(run.victimExit, 0u);
    }
    ASSERT_EQ(run.reporterRan, c.reporterStarts);
    if (!c.reporterStarts) continue;
    // One argument: the configuration file name, the dump name and the extra, comma-joined.
    ASSERT_EQ(run.reporterArgs.size(), 1u);
    const std::string& arg = run.reporterArgs[0];
    const std::string prefix = "quillfent.ini,";
    ASSERT_EQ(arg.rfind(prefix, 0), 0u) << arg;
    std::string dumpName = arg.substr(prefix.size());
    if (c.extra) {
      const std::string tail = std::string(",") + c.extra;
      ASSERT_GT(dumpName.size(), tail.size());
      EXPECT_EQ(dumpName.substr(dumpName.size() - tail.size()), tail);
      dumpName.resize(dumpName.size() - tail.size());
    }
    EXPECT_TRUE(run.IsCandidate(dumpName)) << dumpName;
    if (!run.dumps.empty()) {
      EXPECT_EQ(dumpName, run.dumps[0]);
    }
  }
}

}  // namespace
