#include "vip_help_agreement.h"

#include "agreement_text.h"

void VipHelpAgreement::InitWindow() {
  ShowAgreementText(m_pm);
}

void VipHelpAgreement::Notify(TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->GetName() == L"closebtn") {
    PostMessage(WM_CLOSE, IDCLOSE);
    return;
  }
  WindowImplBase::Notify(msg);
}

void ShowAgreementWindow(HWND owner) {
  ShowOwnedModal(new VipHelpAgreement(), owner, L"m_pVipHelpAgreement");
}
