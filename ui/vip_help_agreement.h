// VipHelpAgreement: the service agreement the quick-install page refers to, in a read-only rich
// edit with its notice and closing paragraphs in red.
#pragma once

#include "window_impl_base.h"

class VipHelpAgreement : public WindowImplBase {
 public:
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

 protected:
  LPCWSTR GetWindowClassName() const override { return L"VipHelpAgreement"; }
  std::wstring GetSkinFolder() override { return L"skin"; }
  std::wstring GetSkinFile() override { return L"VipHelp.xml"; }
  void OnFinalMessage(HWND) override { delete this; }
};

// Shows the agreement modally over owner and returns when the user closed it.
void ShowAgreementWindow(HWND owner);
