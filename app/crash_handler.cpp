#include "crash_handler.h"

#include <dbghelp.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

#include "client_data_folder.h"
#include "executable_folder.h"
#include "handle_owners.h"
#include "publisher_signature.h"
#include "reached_by_own_path.h"

namespace {

constexpr int kTextSize = 260;
// Crashes within one second of each other are rare; past this many the name is given up.
constexpr int kMaxDumpCopies = 9;
// Room for the reporter command, the quoted dump path and the extra argument at their longest,
// so the line is never cut.
constexpr size_t kCommandLineSize = 2 * kTextSize + MAX_PATH + 8;

// Everything the filter reads is prepared before a crash: the filter runs on a broken process
// and must not allocate.
const char* g_appName = "Application";
wchar_t g_reporterCommand[kTextSize];
wchar_t g_extra[kTextSize];
// The executable's folder and the dump folder with its parent, each with a trailing backslash;
// empty when unknown or too long.
wchar_t g_programFolder[MAX_PATH];
wchar_t g_dumpParent[MAX_PATH];
wchar_t g_dumpFolder[MAX_PATH];
wchar_t g_reporterPath[MAX_PATH];
// Held for the rest of the process, so the reporter that was checked is the one started.
CheckedFile g_reporter;
std::atomic<bool> g_reporterTrusted{false};
// The desktop shell's token, to start the reporter with the user's own rights; null when there
// is none of this user's.
HANDLE g_shellToken = nullptr;

// The whole text in the ANSI code page as UTF-16, or nothing.
void WidenWhole(wchar_t* out, const char* text) {
  out[0] = L'\0';
  if (!text || strlen(text) >= kTextSize) return;
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, kTextSize) == 0) out[0] = L'\0';
}

// Appends text when all of it fits; false otherwise.
bool Append(wchar_t* out, size_t size, const wchar_t* text) {
  const size_t used = wcslen(out);
  const size_t length = wcslen(text);
  if (used + length >= size) return false;
  wmemcpy(out + used, text, length + 1);
  return true;
}

void FindProgramFolder() {
  const std::wstring folder = ExecutableFolder();
  g_programFolder[0] = L'\0';
  if (folder.size() < MAX_PATH) wcscpy(g_programFolder, folder.c_str());
}

// Per user, so no other account can plant or read a dump, and never the current folder, which
// for a program run from Downloads is anybody's.
void FindDumpFolder() {
  g_dumpParent[0] = L'\0';
  g_dumpFolder[0] = L'\0';
  const std::wstring parent = ClientDataFolder();
  const std::wstring folder = parent + L"CrashDumps\\";
  if (parent.empty() || folder.size() >= MAX_PATH) return;
  wcscpy(g_dumpParent, parent.c_str());
  wcscpy(g_dumpFolder, folder.c_str());
}

// The program's file name in the command: its first word, quoted or not, after its last slash.
// Only a plain name: the reporter is looked for in the executable's folder and nowhere else.
std::wstring ReporterFileName(const wchar_t* command) {
  std::wstring program(command);
  if (!program.empty() && program[0] == L'"') {
    program = program.substr(1, program.find(L'"', 1) - 1);
  } else {
    program = program.substr(0, program.find_first_of(L" \t"));
  }
  const size_t slash = program.find_last_of(L"/\\");
  if (slash != std::wstring::npos) program.erase(0, slash + 1);
  if (program == L"." || program == L".." || program.find(L':') != std::wstring::npos) {
    return std::wstring();
  }
  return program;
}

// DbgHelp is not one of the KnownDLLs, so a plain load would take a copy planted beside the
// program, or in the current folder, into a process with administrator rights.
HMODULE LoadDbgHelp() {
  return LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool DumpPath(const SYSTEMTIME& time, int copy, wchar_t* out) {
  char name[MAX_PATH];
  wchar_t wideName[MAX_PATH];
  out[0] = L'\0';
  return g_dumpFolder[0] && FormatDumpFileName(g_appName, time, copy, name, MAX_PATH) &&
         MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, MAX_PATH) != 0 &&
         Append(out, MAX_PATH, g_dumpFolder) && Append(out, MAX_PATH, wideName);
}

// A new file under the first free name, which is left in path; the first name when none could
// be made.
UniqueHandle CreateDumpFile(const SYSTEMTIME& time, wchar_t* path) {
  CreateDirectoryW(g_dumpParent, nullptr);
  CreateDirectoryW(g_dumpFolder, nullptr);
  wchar_t candidate[MAX_PATH];
  for (int copy = 1; copy <= kMaxDumpCopies && DumpPath(time, copy, candidate); ++copy) {
    UniqueHandle file(CreateFileW(candidate, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) continue;
    // Not somewhere a link led to: the user's data folder is the user's to replace by a
    // junction into a folder only administrators may write.
    if (!ReachedByItsOwnPath(file.Get(), candidate)) {
      FILE_DISPOSITION_INFO gone = {TRUE};
      SetFileInformationByHandle(file.Get(), FileDispositionInfo, &gone, sizeof gone);
      return UniqueHandle();
    }
    wcscpy(path, candidate);
    return file;
  }
  return UniqueHandle();
}

bool WriteDump(HMODULE dbghelp, HANDLE file, EXCEPTION_POINTERS* exception) {
  using MiniDumpWriteDumpFn =
      BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                    PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
  auto writeDump = reinterpret_cast<MiniDumpWriteDumpFn>(
      reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  if (!writeDump) return false;
  MINIDUMP_EXCEPTION_INFORMATION info = {};
  info.ThreadId = GetCurrentThreadId();
  info.ExceptionPointers = exception;
  info.ClientPointers = FALSE;
  return writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &info, nullptr,
                   nullptr) != FALSE;
}

// The user of a token, into a buffer of the caller's.
PSID TokenUserSid(HANDLE token, BYTE* buffer, DWORD size) {
  DWORD used = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, size, &used)) return nullptr;
  return reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
}

// A primary token of the desktop shell when it runs as this process's user: the reporter reads
// files and shows a window, and needs none of the rights the client was elevated for.
HANDLE DesktopShellToken() {
  DWORD shellProcess = 0;
  HWND shell = GetShellWindow();
  if (shell == nullptr || GetWindowThreadProcessId(shell, &shellProcess) == 0) return nullptr;
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcess));
  if (!process) return nullptr;
  UniqueHandle token;
  HANDLE primary = nullptr;
  UniqueHandle own;
  if (OpenProcessToken(process.Get(), TOKEN_DUPLICATE | TOKEN_QUERY, token.Receive()) &&
      OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.Receive())) {
    BYTE shellUser[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    BYTE ownUser[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    PSID shellSid = TokenUserSid(token.Get(), shellUser, sizeof shellUser);
    PSID ownSid = TokenUserSid(own.Get(), ownUser, sizeof ownUser);
    if (shellSid != nullptr && ownSid != nullptr && EqualSid(shellSid, ownSid) &&
        !DuplicateTokenEx(token.Get(),
                          TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                              TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                          nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
      primary = nullptr;
    }
  }
  return primary;
}

void StartReporter(const wchar_t* dumpPath) {
  // A user folder may hold spaces; quoted, the path stays inside the one argument.
  const wchar_t* quote = wcspbrk(dumpPath, L" \t") ? L"\"" : L"";
  wchar_t line[kCommandLineSize] = {};
  const bool fits =
      Append(line, kCommandLineSize, g_reporterCommand) && Append(line, kCommandLineSize, L",") &&
      Append(line, kCommandLineSize, quote) && Append(line, kCommandLineSize, dumpPath) &&
      Append(line, kCommandLineSize, quote) &&
      (!g_extra[0] ||
       (Append(line, kCommandLineSize, L",") && Append(line, kCommandLineSize, g_extra)));
  if (!fits) return;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION process = {};
  // The checked file by its full path: the command line's own program name is only what the
  // reporter sees as its first argument. With the shell's token where there is one (a start
  // with another's token needs the secondary logon service); else, as before, with ours: it is
  // the publisher's reporter, checked and held.
  const bool started =
      (g_shellToken != nullptr &&
       CreateProcessWithTokenW(g_shellToken, 0, g_reporterPath, line, CREATE_NO_WINDOW, nullptr,
                               g_programFolder, &startup, &process)) ||
      CreateProcessW(g_reporterPath, line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                     g_programFolder, &startup, &process);
  if (started) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

bool FormatDumpFileName(const char* appName, const SYSTEMTIME& time, int copy, char* out,
                        int size) {
  char suffix[16] = "";
  if (copy > 1) snprintf(suffix, sizeof suffix, "_%d", copy);
  const int length = snprintf(out, size, "%s_%d-%d_%d-%d-%d%s.dmp", appName, time.wMonth, time.wDay,
                              time.wHour, time.wMinute, time.wSecond, suffix);
  return length >= 0 && length < size;
}

void InstallCrashHandler(const char* appName, const char* reporterCommand, const char* extra) {
  g_reporterTrusted = false;
  g_reporterCommand[0] = L'\0';
  g_extra[0] = L'\0';
  g_appName = appName ? appName : "Application";
  SetUnhandledExceptionFilter(CrashFilter);
  WidenWhole(g_reporterCommand, reporterCommand);
  WidenWhole(g_extra, extra);
  FindProgramFolder();
  FindDumpFolder();
}

bool TrustCrashReporter(const std::string& publisherKeySha256) {
  if (g_reporterTrusted) return true;
  const std::wstring name = ReporterFileName(g_reporterCommand);
  if (name.empty() || !g_programFolder[0]) return false;
  const std::wstring path = g_programFolder + name;
  if (path.size() >= MAX_PATH) return false;
  CheckedFile checked = CheckPublisherSignature(path.c_str(), publisherKeySha256);
  if (!checked || checked.Path().size() >= MAX_PATH) return false;
  // Started by the path it was checked by, from the folder held with it, so the reporter
  // started after a crash is the one checked now, whatever a link on the way leads to by then.
  const std::wstring& checkedPath = checked.Path();
  wcscpy(g_reporterPath, checkedPath.c_str());
  wcscpy(g_programFolder, checkedPath.substr(0, checkedPath.rfind(L'\\') + 1).c_str());
  g_reporter = std::move(checked);
  if (g_shellToken == nullptr) g_shellToken = DesktopShellToken();
  g_reporterTrusted = true;
  return true;
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception) {
  LONG result = EXCEPTION_CONTINUE_SEARCH;
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t dumpPath[MAX_PATH];
  const bool named = DumpPath(now, 1, dumpPath);

  HMODULE dbghelp = named ? LoadDbgHelp() : nullptr;
  if (dbghelp) {
    const UniqueHandle file = CreateDumpFile(now, dumpPath);
    if (file && WriteDump(dbghelp, file.Get(), exception)) result = EXCEPTION_EXECUTE_HANDLER;
  }
  if (g_reporterCommand[0] && named && g_reporterTrusted) StartReporter(dumpPath);
  return result;
}
