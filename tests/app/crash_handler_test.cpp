#include "crash_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "local_app_data.h"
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

// The names copy number copy of a dump may take for a crash within the seconds after from.
std::vector<std::string> DumpNames(const char* app, const SYSTEMTIME& from, int seconds, int copy) {
  std::vector<std::string> names;
  for (int s = 0; s <= seconds; ++s) {
    char name[MAX_PATH];
    FormatDumpFileName(app, AddSeconds(from, s), copy, name, MAX_PATH);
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

// crash_victim.exe's exit codes for the filter's answers.
constexpr DWORD kDumpWritten = 10;
constexpr DWORD kCrashPassedOn = 11;

bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::vector<std::string> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(Narrow(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The process's environment with LOCALAPPDATA set to value, as a block for CreateProcessW.
std::wstring EnvironmentWithLocalAppData(const std::wstring& value) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
    if (_wcsnicmp(entry, L"LOCALAPPDATA=", 13) != 0) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  block.append(L"LOCALAPPDATA=" + value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// The ErrorReporter.exe in the client's folder.
enum class Reporter { Publisher, OtherPublisher, Unsigned };
// What stands in the dump's way.
enum class Obstacle { None, FileWhereTheFolderGoes, SquattedNames, LinkedDataFolder };

struct CrashCase {
  const char* title;
  const char* appArg;    // "-" for none
  const char* reporter;  // reporter command given to the handler
  const char* extra;     // nullptr for none
  Reporter reporterFile;
  bool dbghelpBeside;  // a DBGHELP.DLL of ours beside the program
  Obstacle obstacle;
  int dumpCopy;  // 1 for the plain name, 2 for "_2"; 0 when no dump may appear
  bool reporterStarts;
};

// Runs crash_victim.exe from a client folder, with the current folder elsewhere (holding a
// reporter and a DbgHelp of its own), the user's data folder in a fresh folder whose path has a
// space and the LOCALAPPDATA variable naming the current folder, and collects what the crash
// left.
struct CrashRun {
  TempFolder root;
  std::wstring client = root.File(L"client\\");
  std::wstring current = root.File(L"current\\");
  std::wstring localAppData = root.File(L"Local AppData");
  std::wstring dumpFolder = localAppData + L"\\Korvessa\\CrashDumps\\";
  std::vector<std::string> candidates;
  std::vector<std::string> squatters;
  std::vector<std::string> dumps;
  std::string firstDumpBytes;
  bool squattersKeptTheirBytes = true;
  bool reporterRan = false;
  // The reporter's current folder, then its arguments.
  std::vector<std::string> reporterRecord;
  bool plantedReporterRan = false;
  std::vector<std::string> dumpsInCurrent;
  bool dataFolderInCurrent = false;
  DWORD victimExit = 0;

  explicit CrashRun(const CrashCase& c) {
    const std::wstring bin = ProgramFolder();
    if (c.obstacle == Obstacle::LinkedDataFolder) {
      // The user's data folder through a link in the test prefix (as the harness makes them:
      // Wine cannot make a junction itself), leading to a folder of our own.
      std::wstring base = root.Path();
      if (base.back() == L'\\') base.pop_back();
      const std::wstring name = base.substr(base.find_last_of(L'\\') + 1);
      CreateDirectoryW((L"C:\\korvessa-links-target\\" + name).c_str(), nullptr);
      localAppData = L"C:\\korvessa-links\\into-elsewhere\\" + name;
      dumpFolder = localAppData + L"\\Korvessa\\CrashDumps\\";
    }
    CreateDirectoryW(client.c_str(), nullptr);
    CreateDirectoryW(current.c_str(), nullptr);
    CreateDirectoryW(localAppData.c_str(), nullptr);
    const std::wstring victim = client + L"crash_victim.exe";
    CopyFileW((bin + L"crash_victim.exe").c_str(), victim.c_str(), FALSE);
    const wchar_t* reporter =
        c.reporterFile == Reporter::Publisher        ? L"error_reporter_publisher.exe"
        : c.reporterFile == Reporter::OtherPublisher ? L"error_reporter_other_publisher.exe"
                                                     : L"error_reporter_stub.exe";
    CopyFileW((bin + reporter).c_str(), (client + L"ErrorReporter.exe").c_str(), FALSE);
    // What a web page may have dropped where the program is started from.
    CopyFileW((bin + L"error_reporter_publisher.exe").c_str(),
              (current + L"ErrorReporter.exe").c_str(), FALSE);
    CopyFileW((bin + L"fake_dbghelp.dll").c_str(), (current + L"DBGHELP.DLL").c_str(), FALSE);
    if (c.dbghelpBeside) {
      // Wine prefers its built-in DbgHelp even when a file is loaded by full path, where Windows
      // loads the file; the harness sets WINEDLLOVERRIDES=dbghelp=n,b so Wine does the same.
      // Children take it from the host environment, not from ours.
      wchar_t overrides[256] = {};
      GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 256);
      if (RunningUnderWine() && !wcsstr(overrides, L"dbghelp")) {
        ADD_FAILURE() << "run under tests/harness/run_all.sh: WINEDLLOVERRIDES lacks dbghelp=n,b";
        return;
      }
      CopyFileW((bin + L"fake_dbghelp.dll").c_str(), (client + L"DBGHELP.DLL").c_str(), FALSE);
    }

    const char* app = std::string(c.appArg) == "-" ? "Application" : c.appArg;
    SYSTEMTIME start;
    GetLocalTime(&start);
    constexpr int kWindowSeconds = 20;
    candidates = DumpNames(app, start, kWindowSeconds, std::max(c.dumpCopy, 1));
    if (c.obstacle == Obstacle::FileWhereTheFolderGoes) {
      CreateDirectoryW((localAppData + L"\\Korvessa").c_str(), nullptr);
      WriteFileBytes(localAppData + L"\\Korvessa\\CrashDumps", "not a folder");
    } else if (c.obstacle == Obstacle::SquattedNames) {
      CreateDirectoryW((localAppData + L"\\Korvessa").c_str(), nullptr);
      CreateDirectoryW(dumpFolder.c_str(), nullptr);
      squatters = DumpNames(app, start, kWindowSeconds, 1);
      for (const auto& name : squatters) WriteFileBytes(dumpFolder + Widen(name), "squatter");
    }

    std::wstring line =
        L"\"" + victim + L"\" \"" + Widen(c.appArg) + L"\" \"" + Widen(c.reporter) + L"\"";
    if (c.extra) line += L" \"" + Widen(c.extra) + L"\"";
    LocalAppDataRedirect dataFolder(localAppData);
    std::wstring environment = EnvironmentWithLocalAppData(current);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), current.c_str(), &startup, &process)) {
      ADD_FAILURE() << "crash_victim.exe did not start";
      return;
    }
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "crash_victim.exe did not end";
      TerminateProcess(process.hProcess, 1);
    }
    GetExitCodeProcess(process.hProcess, &victimExit);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // The reporter is started, not waited for; give it time to write its record.
    const std::wstring record = client + L"reporter_record.txt";
    const DWORD giveUpAt = GetTickCount() + (c.reporterStarts ? 15000 : 1500);
    while (!FileExists(record) && GetTickCount() < giveUpAt) Sleep(20);
    reporterRan = FileExists(record);
    // A record found under load once read back empty under Wine: read again until it holds
    // what the reporter wrote.
    reporterRecord = Lines(ReadFileBytes(record));
    while (reporterRan && reporterRecord.empty() && GetTickCount() < giveUpAt) {
      Sleep(20);
      reporterRecord = Lines(ReadFileBytes(record));
    }
    plantedReporterRan = FileExists(current + L"reporter_record.txt");
    dumpsInCurrent = FilesIn(current, L"*.dmp");
    dataFolderInCurrent =
        GetFileAttributesW((current + L"Korvessa").c_str()) != INVALID_FILE_ATTRIBUTES;

    for (const auto& name : FilesIn(dumpFolder, L"*.dmp")) {
      if (std::find(squatters.begin(), squatters.end(), name) == squatters.end()) {
        dumps.push_back(name);
      }
    }
    if (!dumps.empty()) firstDumpBytes = ReadFileBytes(dumpFolder + Widen(dumps[0]));
    for (const auto& name : squatters) {
      squattersKeptTheirBytes &= ReadFileBytes(dumpFolder + Widen(name)) == "squatter";
    }
  }

  bool IsCandidate(const std::string& name) const {
    return std::find(candidates.begin(), candidates.end(), name) != candidates.end();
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
  ASSERT_TRUE(FormatDumpFileName("Client", time, 1, name, MAX_PATH));
  EXPECT_STREQ(name, "Client_2-3_7-5-9.dmp");
  ASSERT_TRUE(FormatDumpFileName("Client", time, 2, name, MAX_PATH));
  EXPECT_STREQ(name, "Client_2-3_7-5-9_2.dmp");
  time = {2026, 12, 0, 31, 23, 59, 58, 0};
  ASSERT_TRUE(FormatDumpFileName("Client", time, 1, name, MAX_PATH));
  EXPECT_STREQ(name, "Client_12-31_23-59-58.dmp");
  EXPECT_FALSE(FormatDumpFileName("Client", time, 1, name, 10));
  EXPECT_FALSE(FormatDumpFileName("Client", time, 3, name, 26)) << "the suffix counts too";
}

TEST(CrashHandler, CrashLeavesDumpAndStartsTheCheckedReporter) {
  const char* standard = "./ErrorReporter.exe quillfent.ini";
  const auto signedBy = Reporter::Publisher;
  const CrashCase cases[] = {
      {"installed values", "Client", standard, nullptr, signedBy, false, Obstacle::None, 1, true},
      {"no application name", "-", standard, nullptr, signedBy, false, Obstacle::None, 1, true},
      {"extra argument", "Client", standard, "extra", signedBy, false, Obstacle::None, 1, true},
      // Without a reporter, so no publisher check: under Wine that check's own system DLLs
      // load a DbgHelp from beside the program, even with the DLL search restricted to
      // System32, and the handler would then be handed the one already loaded.
      {"a DbgHelp beside the program is not used", "Client", "", nullptr, signedBy, true,
       Obstacle::None, 1, false},
      {"dump file cannot be created", "Client", standard, nullptr, signedBy, false,
       Obstacle::FileWhereTheFolderGoes, 0, true},
      {"a squatted name is left alone for the next one", "Client", standard, nullptr, signedBy,
       false, Obstacle::SquattedNames, 2, true},
      {"no dump is written through a linked data folder", "Client", standard, nullptr, signedBy,
       false, Obstacle::LinkedDataFolder, 0, true},
      {"empty reporter command", "Client", "", nullptr, signedBy, false, Obstacle::None, 1, false},
      {"reporter unsigned", "Client", standard, nullptr, Reporter::Unsigned, false, Obstacle::None,
       1, false},
      {"reporter signed by another publisher of the trusted CA", "Client", standard, nullptr,
       Reporter::OtherPublisher, false, Obstacle::None, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    CrashRun run(c);
    EXPECT_FALSE(run.plantedReporterRan) << "the reporter in the current folder was started";
    EXPECT_TRUE(run.dumpsInCurrent.empty()) << run.dumpsInCurrent[0];
    EXPECT_FALSE(run.dataFolderInCurrent) << "the data folder followed the variable";
    EXPECT_TRUE(run.squattersKeptTheirBytes);
    if (c.dumpCopy) {
      ASSERT_EQ(run.dumps.size(), 1u) << testing::PrintToString(run.dumps);
      EXPECT_TRUE(run.IsCandidate(run.dumps[0])) << run.dumps[0];
      EXPECT_EQ(run.firstDumpBytes.substr(0, 4), "MDMP");
      EXPECT_EQ(run.victimExit, kDumpWritten);
    } else {
      EXPECT_TRUE(run.dumps.empty());
      EXPECT_EQ(run.victimExit, kCrashPassedOn);
    }
    ASSERT_EQ(run.reporterRan, c.reporterStarts);
    if (!c.reporterStarts) continue;
    // The client's folder as the current folder, then one argument: the configuration file
    // name, the dump's full path and the extra, comma-joined.
    ASSERT_EQ(run.reporterRecord.size(), 2u);
    EXPECT_EQ(run.reporterRecord[0] + "\\", Narrow(run.client));
    const std::string& arg = run.reporterRecord[1];
    const std::string prefix = "quillfent.ini," + Narrow(run.dumpFolder);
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
