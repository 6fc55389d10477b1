#include "start_up.h"

#include <string>

#include "catalogue_worker.h"
#include "client_context.h"
#include "client_data_folder.h"
#include "crash_handler.h"
#include "deployment_settings.h"
#include "elevation.h"
#include "http_transport.h"
#include "main_wnd.h"
#include "single_instance.h"
#include "start_up_timeline.h"
#include "support_log.h"
#include "update_check.h"

namespace {

constexpr char kAppName[] = "Client";
constexpr char kReporterCommand[] = "./ErrorReporter.exe quillfent.ini";
constexpr wchar_t kInstanceMutex[] = L"KorvessaInstaller.SingleInstance";
// Long enough for a start that won the mutex to build its window.
constexpr DWORD kHandOverWaitMs = 10000;
constexpr wchar_t kFolderTooDeep[] =
    L"程序所在文件夹的路径太长，程序无法保存设置和下载列表。\n"
    L"请把程序移到路径较短的文件夹（例如 D:\\Korvessa）后再运行。";

DWORD WINAPI TrustReporter(LPVOID) {
  TrustCrashReporter(kUpdaterPublisherKeySha256);
  return 0;
}

}  // namespace

bool InitApplication() {
  InstallCrashHandler(kAppName, kReporterCommand, nullptr);
  // Everything the client keeps or loads lies beside it. A folder too deep for the system's
  // paths and without a short form leaves it nothing to work with: say so rather than run
  // without its engine, settings and list.
  if (g_ClientContext.ConfigPath[0] == L'\0') {
    MessageBoxW(nullptr, kFolderTooDeep, CMainWnd::kTitle, MB_ICONERROR);
    return false;
  }
  if (!EnsureElevated()) return false;
  // Held until the process ends; taken after elevation, so the elevated copy of a relaunch is
  // the one that holds it.
  static SingleInstance instance(kInstanceMutex);
  if (!instance.IsFirst()) {
    HandOverToRunningInstance(CMainWnd::kClassName, CMainWnd::kTitle, kHandOverWaitMs);
    return false;
  }
  // The reporter is started on a crash only when the publisher signed it, checked once, in the
  // elevated process, and locked until the process ends. The check runs beside the start rather
  // than on the way to the window: a crash before it is done writes its dump and starts nothing.
  if (HANDLE thread = CreateThread(nullptr, 0, TrustReporter, nullptr, 0, nullptr)) {
    CloseHandle(thread);
  }
  if (!g_ClientContext.LoadConfiguration()) return false;
  const std::wstring logFolder = SupportLogFolder();
  if (!logFolder.empty()) OpenProcessSupportLog(logFolder);
  LogLine("start", "Korvessa version " + std::to_string(g_ClientContext.Version) + ", soft id " +
                       std::to_string(g_ClientContext.SoftId));
  MarkStartUp(StartUpStage::kConfiguration);
  if (SetServerBaseUrl(kVendorBaseUrl) != 0) {
    MessageBoxW(nullptr, L"初始化网络失败", CMainWnd::kTitle, MB_ICONERROR);
    return false;
  }
  StartUpdateCheck();
  StartCatalogueFetch(&g_Catalogue);
  // Lives until the process ends, as the engine's tasks do.
  auto* window = new CMainWnd(g_ClientContext, g_Catalogue);
  if (!window->EngineLoaded()) {
    LogLine("start", "the download engine xldl.dll is missing, not the publisher's or broken");
    MessageBoxW(nullptr, L"下载组件已损坏，请重新下载本程序", CMainWnd::kTitle, MB_ICONERROR);
    return false;
  }
  MarkStartUp(StartUpStage::kEngineLibrary);
  if (window->Create(nullptr, CMainWnd::kTitle, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0) == nullptr) {
    return false;
  }
  window->CenterWindow();
  MarkStartUp(StartUpStage::kWindow);
  return true;
}
