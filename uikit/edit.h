// CEditUI: a single-line text field hosted as a native edit control.
#pragma once

#include "hosted_control.h"

class CEditUI : public CHostedControlUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  LPCWSTR WindowClass() const override { return L"EDIT"; }
  DWORD WindowStyle() const override;
  RECT ChildRect() const override;

 private:
  bool readOnly_ = false;
};
