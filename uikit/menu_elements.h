// The controls of a menu layout: CMenuUI, the column of entries at the root of a menu window,
// and CMenuElementUI, one entry, whose controls choose it when clicked.
#pragma once

#include "layouts.h"

class CMenuUI : public CVerticalLayoutUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
};

class CMenuElementUI : public CContainerUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
  // The entry that holds control, or nullptr.
  static CMenuElementUI* Enclosing(CControlUI* control);
};
