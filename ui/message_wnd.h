// CMessageWnd: the antivirus notice shown before the first download of a run, asking the user
// to switch their antivirus off so that game files are not removed as false alarms.
#pragma once

#include "window_impl_base.h"

class CMessageWnd : public WindowImplBase {
 public:
  void Notify(TNotifyUI& msg) override;

 protected:
  LPCWSTR GetWindowClassName() const override { return L"MessageWnd"; }
  std::wstring GetSkinFolder() override { return L"skin"; }
  std::wstring GetSkinFile() override { return L"MessageWnd.xml"; }
  void OnFinalMessage(HWND) override { delete this; }
};

// Shows the notice modally over owner and returns when the user closed it.
void ShowAntivirusNotice(HWND owner);
