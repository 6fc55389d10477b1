// CMenuWnd: a pop-up menu built from a menu layout. It opens as a top-most tool window at a
// point, forwards the clicks of its controls to the main window's paint manager (so the main
// window's receivers handle them as their own), posts WM_MENUCLICK to the main window and
// (wParam: the chosen entry's place in the menu) and closes when an entry is chosen or the menu
// loses the focus. It deletes itself when closed.
#pragma once

#include "menu_elements.h"
#include "window_impl_base.h"

constexpr UINT WM_MENUCLICK = WM_USER + 121;

enum MenuAlignment : DWORD {
  eMenuAlignment_Left = 1 << 1,
  eMenuAlignment_Top = 1 << 2,
  eMenuAlignment_Right = 1 << 3,
  eMenuAlignment_Bottom = 1 << 4,
};

class CMenuWnd : public WindowImplBase {
 public:
  // Opens the menu of layout with its corner at point (screen pixels): alignment Left|Top puts
  // the menu's top-left corner there, Right and Bottom the opposite edges. owner is the entry of
  // a parent menu (nullptr for none). Returns the menu, or nullptr when it could not be built.
  static CMenuWnd* CreateMenu(CMenuElementUI* owner, const std::wstring& layout, POINT point,
                              CPaintManagerUI* mainManager,
                              DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top);

  void Notify(TNotifyUI& msg) override;

 protected:
  LPCWSTR GetWindowClassName() const override { return L"UikitMenuWnd"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  std::wstring GetSkinFolder() override { return L"skin"; }
  std::wstring GetSkinFile() override { return layout_; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNcHitTest(POINT) override { return HTCLIENT; }
  void OnFinalMessage(HWND) override { delete this; }

 private:
  CMenuWnd() = default;
  void PlaceAt(POINT point, DWORD alignment);

  std::wstring layout_;
  CPaintManagerUI* mainManager_ = nullptr;
  CMenuElementUI* owner_ = nullptr;
  bool closing_ = false;
};
