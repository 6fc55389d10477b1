#include "message_wnd.h"

void CMessageWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->GetName() == L"know") {
    SendMessageW(window_, WM_CLOSE, 0, 0);
    return;
  }
  WindowImplBase::Notify(msg);
}

void ShowAntivirusNotice(HWND owner) {
  ShowOwnedModal(new CMessageWnd(), owner, L"CMessageWnd");
}
