#include "menu_wnd.h"

CMenuWnd* CMenuWnd::CreateMenu(CMenuElementUI* owner, const std::wstring& layout, POINT point,
                               CPaintManagerUI* mainManager, DWORD alignment) {
  auto* menu = new CMenuWnd();
  menu->layout_ = layout;
  menu->mainManager_ = mainManager;
  menu->owner_ = owner;
  HWND parent = mainManager != nullptr ? mainManager->GetPaintWindow() : nullptr;
  if (menu->Create(parent, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == nullptr) {
    delete menu;
    return nullptr;
  }
  if (mainManager != nullptr) menu->m_pm.FitToWorkAreaLike(*mainManager);
  menu->PlaceAt(point, alignment);
  menu->ShowWindow(true, true);
  SetForegroundWindow(menu->GetHWND());
  // Screen readers announce a menu when it starts, as for the system's own.
  NotifyWinEvent(EVENT_SYSTEM_MENUPOPUPSTART, menu->GetHWND(), OBJID_CLIENT, CHILDID_SELF);
  return menu;
}

void CMenuWnd::PlaceAt(POINT point, DWORD alignment) {
  RECT rc;
  GetWindowRect(window_, &rc);
  int width = rc.right - rc.left;
  int height = rc.bottom - rc.top;
  int x = (alignment & eMenuAlignment_Right) != 0 ? point.x - width : point.x;
  int y = (alignment & eMenuAlignment_Bottom) != 0 ? point.y - height : point.y;
  const RECT area = CPaintManagerUI::WorkAreaAt(point);
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(window_, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void CMenuWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || closing_) return;
  CMenuElementUI* element = CMenuElementUI::Enclosing(msg.pSender);
  if (mainManager_ != nullptr) {
    mainManager_->SendNotify(msg);
    if (element != nullptr && mainManager_->GetPaintWindow() != nullptr) {
      // The entry is gone once the menu closes: its place in the menu travels instead.
      auto* menu = static_cast<CContainerUI*>(element->GetParent() != nullptr
                                                  ? element->GetParent()->GetInterface(L"Container")
                                                  : nullptr);
      int index = menu != nullptr ? menu->GetItemIndex(element) : -1;
      ::PostMessageW(mainManager_->GetPaintWindow(), WM_MENUCLICK, static_cast<WPARAM>(index), 0);
    }
  }
  if (element != nullptr) {
    closing_ = true;
    Close(IDOK);
  }
}

LRESULT CMenuWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    NotifyWinEvent(EVENT_SYSTEM_MENUPOPUPEND, window_, OBJID_CLIENT, CHILDID_SELF);
  }
  // Like any menu: it goes away as soon as the user works elsewhere.
  if ((message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) || message == WM_KILLFOCUS) {
    HWND next =
        message == WM_KILLFOCUS ? reinterpret_cast<HWND>(wParam) : reinterpret_cast<HWND>(lParam);
    if (!closing_ && (next == nullptr || !IsChild(window_, next))) {
      closing_ = true;
      Close(IDCANCEL);
    }
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}
