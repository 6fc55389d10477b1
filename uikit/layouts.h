// The stacking containers: CVerticalLayoutUI and CHorizontalLayoutUI place their children one
// after another, fixed sizes first, the rest sharing what is left; CTabLayoutUI shows one child.
#pragma once

#include "container.h"

class CVerticalLayoutUI : public CContainerUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetPos(RECT rc) override;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  void SetPos(RECT rc) override;
};

class CTabLayoutUI : public CContainerUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  int GetCurSel() const { return selected_; }
  // Shows the child at index and hides the others; false for an index out of range.
  bool SelectItem(int index);
  void DoInit() override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 private:
  int selected_ = 0;
};
