#include "crash_handler.h"

#include <dbghelp.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kTextSize = 260;
// Room for the reporter command, the dump name and the extra argument at their longest, so the
// line is never cut.
constexpr int kCommandLineSize = 2 * kTextSize + 2 * MAX_PATH;

const char* g_appName = "Application";
char g_reporterCommand[kTextSize];
char g_extra[kTextSize];

void CopyWhole(char* out, const char* text) {
  out[0] = '\0';
  if (text && strlen(text) < kTextSize) strcpy(out, text);
}

// DbgHelp beside the executable wins over the system's copy: the system's may be too old to
// write the dump we need.
HMODULE LoadDbgHelp() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    wchar_t* slash = wcsrchr(path, L'\\');
    constexpr wchar_t kName[] = L"DBGHELP.DLL";
    if (slash && (slash + 1 - path) + wcslen(kName) < MAX_PATH) {
      wcscpy(slash + 1, kName);
      if (HMODULE local = LoadLibraryW(path)) return local;
    }
  }
  return LoadLibraryW(L"DBGHELP.DLL");
}

bool WriteDump(HMODULE dbghelp, const char* dumpName, EXCEPTION_POINTERS* exception) {
  using MiniDumpWriteDumpFn =
      BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                    PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
  auto writeDump = reinterpret_cast<MiniDumpWriteDumpFn>(
      reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  if (!writeDump) return false;
  HANDLE file = CreateFileA(dumpName, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  MINIDUMP_EXCEPTION_INFORMATION info = {};
  info.ThreadId = GetCurrentThreadId();
  info.ExceptionPointers = exception;
  info.ClientPointers = FALSE;
  const BOOL written = writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                 &info, nullptr, nullptr);
  CloseHandle(file);
  return written != FALSE;
}

void StartReporter(const char* dumpName) {
  char line[kCommandLineSize];
  const int length =
      g_extra[0] ? snprintf(line, sizeof line, "%s,%s,%s", g_reporterCommand, dumpName, g_extra)
                 : snprintf(line, sizeof line, "%s,%s", g_reporterCommand, dumpName);
  if (length < 0 || length >= kCommandLineSize) return;
  wchar_t wideLine[kCommandLineSize];
  if (MultiByteToWideChar(CP_ACP, 0, line, -1, wideLine, kCommandLineSize) == 0) return;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(nullptr, wideLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                     &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

bool FormatDumpFileName(const char* appName, const SYSTEMTIME& time, char* out, int size) {
  const int length = snprintf(out, size, "%s_%d-%d_%d-%d-%d.dmp", appName, time.wMonth, time.wDay,
                              time.wHour, time.wMinute, time.wSecond);
  return length >= 0 && length < size;
}

void InstallCrashHandler(const char* appName, const char* reporterCommand, const char* extra) {
  g_reporterCommand[0] = '\0';
  g_extra[0] = '\0';
  g_appName = appName ? appName : "Application";
  SetUnhandledExceptionFilter(CrashFilter);
  CopyWhole(g_reporterCommand, reporterCommand);
  CopyWhole(g_extra, extra);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception) {
  LONG result = EXCEPTION_CONTINUE_SEARCH;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char dumpName[MAX_PATH];
  const bool named = FormatDumpFileName(g_appName, now, dumpName, MAX_PATH);

  HMODULE dbghelp = LoadDbgHelp();
  if (dbghelp && named && WriteDump(dbghelp, dumpName, exception)) {
    result = EXCEPTION_EXECUTE_HANDLER;
  }
  if (g_reporterCommand[0] && named) StartReporter(dumpName);
  return result;
}
