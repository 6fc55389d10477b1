#include "main_wnd.h"

#include <cstdio>
#include <tuple>

#include "button.h"
#include "dialog_builder.h"
#include "support_log.h"
#include "usage_report.h"
#include "window_impl_base.h"

namespace {

constexpr int kDownloadPage = 2;
constexpr int kProgressPage = 1;

// Per-monitor DPI awareness from Windows 8.1 on; older systems lack the call and keep their
// one system DPI.
void DeclarePerMonitorDpiAwareness() {
  HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shcore == nullptr) return;
  using SetAwarenessFn = HRESULT(WINAPI*)(int);
  auto setAwareness = reinterpret_cast<SetAwarenessFn>(
      reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
  constexpr int kPerMonitorDpiAware = 2;
  if (setAwareness != nullptr) setAwareness(kPerMonitorDpiAware);
}

// The program's icon (resource 1 of the executable) for the title bar, Alt+Tab and the taskbar
// button, each at the size the system uses; shared icons need no clean-up.
void ShowProgramIcon(HWND window) {
  HINSTANCE program = GetModuleHandleW(nullptr);
  constexpr int kProgramIconId = 1;
  for (const auto& [which, widthMetric, heightMetric] :
       {std::tuple{ICON_BIG, SM_CXICON, SM_CYICON},
        std::tuple{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}}) {
    HANDLE icon =
        LoadImageW(program, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                   GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED);
    if (icon != nullptr) SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }
}

template <typename T>
T* Find(CPaintManagerUI& manager, const wchar_t* name, const wchar_t* kind) {
  CControlUI* control = manager.FindControl(name);
  return control != nullptr ? static_cast<T*>(control->GetInterface(kind)) : nullptr;
}

// The list file beside the configuration file, which lies beside the executable.
std::wstring ListPathBeside(const wchar_t* configPath) {
  std::wstring path = configPath;
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::wstring();
  return path.substr(0, slash + 1) + L"gameList.dat";
}

}  // namespace

CMainWnd::CMainWnd(ClientContext& context, const Catalogue& catalogue)
    : context_(context), catalogue_(catalogue), listPath_(ListPathBeside(context.ConfigPath)) {
  if (engine_.Loaded()) ReportUsage(6, 0, false, &context_);
}

LRESULT CMainWnd::OnCreate() {
  DeclarePerMonitorDpiAwareness();
  MakeSkinnedFrame(window_);
  ShowProgramIcon(window_);
  // The kit draws this window's shadow itself; the desktop-wide drop-shadow setting belongs to
  // the user and stays as it is.
  m_pm.Init(window_);
  CControlUI* root = CDialogBuilder().Create(L"MainWnd.xml", &m_pm, this);
  if (root == nullptr) return -1;
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  m_pm.FitToWorkArea();
  return InitMainWindow() ? 0 : -1;
}

bool CMainWnd::InitMainWindow() {
  context_.MainWindowHandle.store(window_);
  tabs_ = Find<CTabLayoutUI>(m_pm, L"tab_layout", L"TabLayout");
  progress_ = Find<CProgressUI>(m_pm, L"progress", L"Progress");
  progressLabel_ = m_pm.FindControl(L"label_progress");
  licenseOption_ = Find<COptionUI>(m_pm, L"option_license", L"Option");
  menuButton_ = m_pm.FindControl(L"btnMenu");
  downloadTools_ = m_pm.FindControl(L"downloadTools");
  list_ = std::make_unique<DownloadList>(m_pm, engine_, catalogue_, context_.ListedType);
  list_->LoadDownloadList(listPath_.c_str());
  list_->SetUpDownloadFolder(context_.SavedDownloadFolder, context_.ConfigPath);
  list_->UseDownloadSettings(context_.ConfigPath);
  return true;
}

void CMainWnd::StartInstall() {
  if (licenseOption_ == nullptr || !licenseOption_->IsSelected()) return;
  if (progress_ != nullptr)
    SetTimer(window_, kInstallProgressTimerId, kInstallProgressPeriodMs, nullptr);
  if (tabs_ != nullptr) tabs_->SelectItem(kProgressPage);
}

void CMainWnd::StepInstallProgress() {
  if (installProgressValue_ > 100) {
    KillTimer(window_, kInstallProgressTimerId);
    return;
  }
  if (progress_ != nullptr) progress_->SetValue(installProgressValue_);
  if (progressLabel_ != nullptr) {
    wchar_t text[16];
    swprintf(text, 16, L"%d%%", installProgressValue_);
    progressLabel_->SetText(text);
  }
  installProgressValue_ += 10;
  if (progress_ != nullptr && progress_->GetValue() == 100) EnterDownloadPage();
}

void CMainWnd::EnterDownloadPage() {
  engine_.Init();
  if (tabs_ != nullptr) tabs_->SelectItem(kDownloadPage);
  if (menuButton_ != nullptr) menuButton_->SetVisible(true);
  if (downloadTools_ != nullptr) downloadTools_->SetVisible(true);
}

void CMainWnd::CloseMainWindow() {
  // Gone from the screen at once; what is left (a finished file's mark, the list's save while
  // the engine may be writing to the same disk) no longer shows as a window that hangs.
  ::ShowWindow(window_, SW_HIDE);
  if (list_) {
    if (!list_->FinishSlowSteps(kCloseWaitMs)) {
      LogLine("close", "the shell or the antivirus still held a step; closing without it");
    }
    list_->SaveDownloadList(listPath_.c_str());
    list_->EndSignals();
  }
  DestroyWindow(window_);
}

void CMainWnd::BringToFront() {
  ::ShowWindow(window_, SW_RESTORE);
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
  SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
  SetForegroundWindow(window_);
}
