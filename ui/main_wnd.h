// CMainWnd: the client's only top-level window, borderless and skinned from "MainWnd.xml". It
// leads the user from the quick-install page through a short progress page to the download
// page, owns the download engine binding and the download list, and ends the program when it
// closes (saving the list first).
//
// Its handlers are split by job: main_wnd.cpp (creation, pages, closing), main_wnd_commands.cpp
// (the control notifications) and main_wnd_messages.cpp (window messages and timers).
#pragma once

#include <memory>

#include "catalogue.h"
#include "client_context.h"
#include "down_wrapper.h"
#include "download_list.h"
#include "layouts.h"
#include "paint_manager.h"
#include "progress.h"
#include "window_wnd.h"

class CButtonUI;
class COptionUI;

class CMainWnd : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
 public:
  static constexpr wchar_t kClassName[] = L"_SoftMainWnd_";
  static constexpr wchar_t kTitle[] = L"Korvessa安装";
  static constexpr UINT_PTR kInstallProgressTimerId = 1001;
  static constexpr UINT kInstallProgressPeriodMs = 100;
  static constexpr int kCaptionHeight = 50;
  // How long closing waits for the worker's steps: an antivirus may scan a large file for
  // tens of seconds, and the mark it is part of should not be lost to the program's end.
  static constexpr DWORD kCloseWaitMs = 20000;

  // Loads the download engine binding and, when it loaded, sends the start usage report.
  CMainWnd(ClientContext& context, const Catalogue& catalogue);

  // False when xldl.dll could not be loaded: start-up then ends without a window.
  bool EngineLoaded() const { return engine_.Loaded(); }

  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCWSTR) override { return nullptr; }

  // Restores the window and brings it in front of the others.
  void BringToFront();
  // Hides the window, lets the worker end its steps, saves the download list and destroys the
  // window.
  void CloseMainWindow();
  // The download page, with the engine started and the support menu button shown.
  void EnterDownloadPage();

  CPaintManagerUI& GetPaintManager() { return m_pm; }
  DownloadList* List() { return list_.get(); }

 protected:
  LPCWSTR GetWindowClassName() const override { return kClassName; }
  // No CS_DROPSHADOW: the kit draws the window's shadow, and a second one from the system would
  // show beside it.
  UINT GetClassStyle() const override { return CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The program ends with its window; the object stays, with the engine and its tasks.
  void OnFinalMessage(HWND) override { PostQuitMessage(0); }

 private:
  LRESULT OnCreate();
  bool InitMainWindow();
  void StepInstallProgress();
  void StartInstall();
  void OnRowButton(CControlUI* sender);
  LRESULT OnNcHitTest(LPARAM lParam);
  bool OnTimer(UINT_PTR id);

  ClientContext& context_;
  const Catalogue& catalogue_;
  std::wstring listPath_;
  int installProgressValue_ = 0;
  CPaintManagerUI m_pm;
  DownEngine::CDownWrapper engine_;
  std::unique_ptr<DownloadList> list_;
  bool antivirusNoticeShown_ = false;
  CTabLayoutUI* tabs_ = nullptr;
  CProgressUI* progress_ = nullptr;
  CControlUI* progressLabel_ = nullptr;
  COptionUI* licenseOption_ = nullptr;
  CControlUI* menuButton_ = nullptr;
  CControlUI* downloadTools_ = nullptr;  // the speed limit, pause all and continue all
};
