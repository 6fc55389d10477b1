#include "message_wnd.h"

void CMessageWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->GetName() == L"know") {
    SendMessageW(window_, WM_CLOSE, 0, 0);
    return;
  }
  WindowImplBase::Notify(msg);
}

void ShowAntivirusNotice(HWND owner) {
  auto* notice = new CMessageWnd();
  if (notice->Create(owner, L"CMessageWnd", WS_POPUP | WS_VISIBLE, 0) == nullptr) {
    delete notice;
    return;
  }
  notice->CenterWindow();
  notice->ShowModal();
}
