// ErrorReporter.exe: started by the client's crash handler with "<configuration>,<dump path>".
// It tells the user what happened, shows where the crash record and the support log are, and
// lets them open that folder or copy a summary for support. It sends nothing anywhere.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <ctime>
#include <string>
#include <vector>

#include "client_data_folder.h"
#include "crash_report.h"
#include "embedded_skin.h"
#include "error_reporter_wnd.h"
#include "handle_owners.h"
#include "korvessa_version.h"
#include "paint_manager.h"
#include "support_log.h"
#include "utf8.h"

namespace {

constexpr size_t kLogLinesShown = 20;
constexpr LONGLONG kLargestDump = 256LL << 20;

bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file.Get(), &size) && size.QuadPart <= kLargestDump;
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes->empty() ||
         (ReadFile(file.Get(), bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
          read == bytes->size());
  }
  return ok;
}

bool Exists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

ReporterShown Gather(const std::wstring& dumpPath) {
  CrashFacts facts;
  facts.version = kKorvessaVersion;
  std::string dump;
  if (Exists(dumpPath) && ReadWholeFile(dumpPath, &dump)) {
    facts.dumpPath = Utf8FromWide(dumpPath);
    facts.hasException = ReadDumpException(dump, &facts.exception);
  }
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  facts.time = LocalTimeText(facts.hasException ? facts.exception.writtenAt : now);

  ReporterShown shown;
  const std::wstring logFolder = SupportLogFolder();
  const std::wstring logPath = logFolder.empty() ? logFolder : logFolder + L"korvessa.log";
  if (Exists(logPath)) {
    facts.logPath = Utf8FromWide(logPath);
    facts.logTail = SupportLogTail(logFolder, kLogLinesShown);
    shown.logPath = logPath;
  }
  if (!facts.dumpPath.empty()) shown.dumpPath = dumpPath;
  // The crash records and the logs lie side by side in the client's folder of the user's data.
  shown.folder = ClientDataFolder();
  shown.summary = WideFromUtf8(FormatCrashSummary(facts));
  return shown;
}

// The dump named by the first argument, the reporter's only one.
std::wstring DumpPathFromCommandLine() {
  int count = 0;
  const UniqueLocal<LPWSTR*> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
  return arguments && count > 1 ? DumpPathFromArgument(arguments.Get()[1]) : std::wstring();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  CPaintManagerUI::SetInstance(instance);
  static std::vector<unsigned char> skin;
  if (!LoadEmbeddedSkin(instance, &skin)) return 1;
  CPaintManagerUI::SetResourceZip(skin.data(), skin.size());

  const std::wstring dumpPath = DumpPathFromCommandLine();

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto* window = new ErrorReporterWnd(Gather(dumpPath));
  if (window->Create(nullptr, L"Korvessa安装 - 程序遇到问题", WS_POPUP | WS_VISIBLE, 0) ==
      nullptr) {
    delete window;
    return 1;
  }
  window->CenterWindow();
  SetForegroundWindow(window->GetHWND());
  CPaintManagerUI::MessageLoop();
  ExitProcess(0);
}
