// The main window's control notifications: one handler for the window's buttons, the download
// list's rows and the support menu's entries, which the menu forwards here. Only clicks act,
// chosen by the sender's exact name.
#include "download_settings.h"
#include "main_wnd.h"
#include "message_wnd.h"
#include "support_menu.h"
#include "vip_help_agreement.h"

void CMainWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  const std::wstring& name = msg.pSender->GetName();
  if (name == L"btn_install") {
    StartInstall();
  } else if (name == L"btn_agreement") {
    ShowAgreementWindow(window_);
  } else if (name == L"closeBtn") {
    CloseMainWindow();
  } else if (name == L"btnMenu") {
    ShowSupportMenu(window_, m_pm);
  } else if (list_ && OpenSupportLink(name, list_->Worker())) {
    return;
  } else if (name == L"btnChangePath") {
    if (list_)
      list_->ChooseDownloadFolder(window_, context_.ConfigPath, context_.SavedDownloadFolder);
  } else if (name == L"btnSpeedLimit") {
    ShowSpeedMenu(msg.pSender, m_pm);
  } else if (name == L"btnPauseAll") {
    if (list_) list_->PauseAll();
  } else if (name == L"btnResumeAll") {
    if (list_) list_->ResumeAll();
  } else if (int kib = 0; list_ && SpeedChoiceOf(name, &kib)) {
    list_->ChooseSpeedLimit(kib, context_.ConfigPath);
  } else {
    OnRowButton(msg.pSender);
  }
}

void CMainWnd::OnRowButton(CControlUI* sender) {
  if (!list_) return;
  // The first start of a run asks the user to let the files through their antivirus first;
  // that click starts nothing.
  if (sender->GetName() == L"GameLoad" && !antivirusNoticeShown_ &&
      MyDownloadListLayout::FromButton(sender) != nullptr) {
    ShowAntivirusNotice(window_);
    antivirusNoticeShown_ = true;
    return;
  }
  list_->OnRowButton(sender);
}
