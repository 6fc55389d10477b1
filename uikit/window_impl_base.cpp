/*
 * Builds a window's content from its layout file and replaces the system frame's behaviour.
 * WM_CREATE leads to OnCreate, which loads the layout and registers the window as notifier and
 * message filter. Frame messages are answered directly in HandleMessage; the rest go to the paint
 * manager first and then to CWindowWnd. Notifications arrive at Notify and are looked up by type
 * and sender name in the handler table.
 */
#include "window_impl_base.h"

#include <string>

#include "dialog_builder.h"
#include "skin_resources.h"

// Binding the same type and sender again replaces the earlier handler.
void CNotifyPump::BindNotify(const std::wstring& type, const std::wstring& sender,
                             Handler handler) {
  handlers_[std::make_pair(type, sender)] = std::move(handler);
}

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return false;
  auto found = handlers_.find(std::make_pair(msg.sType, msg.pSender->GetName()));
  if (found == handlers_.end()) return false;
  // Copy: the handler may rebind or close the window.
  Handler handler = found->second;
  handler(msg);
  return true;
}

// The caption rectangle is not an ordinary one: left and right are insets from the client's sides,
// top and bottom are distances from its top. Taking Scale as leaving values unchanged, {0, 0, 40,
// 32} in a client 600 wide covers x 0 to 559 and y 0 to 31.
LRESULT CaptionHitTest(CPaintManagerUI& manager, HWND window, POINT point) {
  ScreenToClient(window, &point);
  RECT client;
  GetClientRect(window, &client);
  const RECT& caption = manager.GetCaptionRect();
  if (point.x >= client.left + manager.Scale(caption.left) &&
      point.x < client.right - manager.Scale(caption.right) &&
      point.y >= manager.Scale(caption.top) && point.y < manager.Scale(caption.bottom)) {
    CControlUI* control = manager.FindControl(point);
    if (control != nullptr) {
      std::wstring kind = control->GetClass();
      // HTCAPTION would make Windows treat a press as the start of a drag, so these controls would
      // not get their clicks.
      if (kind != L"Button" && kind != L"Option" && kind != L"Text" && kind != L"Edit" &&
          kind != L"RichEdit") {
        return HTCAPTION;
      }
    }
  }
  return HTCLIENT;
}

// window must come from new, because a failed Create ends in delete.
void ShowOwnedModal(WindowImplBase* window, HWND owner, LPCWSTR text) {
  if (window->Create(owner, text, WS_POPUP | WS_VISIBLE, 0) == nullptr) {
    delete window;
    return;
  }
  window->CenterWindow();
  window->ShowModal();
}

void MakeSkinnedFrame(HWND window) {
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  // WS_CAPTION includes WS_BORDER, so the thin border goes along with the title bar.
  SetWindowLongPtrW(window, GWL_STYLE, (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  NotifyPump(msg);
}

LRESULT WindowImplBase::MessageHandler(UINT message, WPARAM wParam, LPARAM, bool& handled) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    // Close only posts a message, so the window still exists while this one is finished. A modal
    // caller gets IDCANCEL.
    Close(IDCANCEL);
    handled = true;
  }
  return 0;
}

// The order matters: the manager is initialised before the builder receives it, the folder is set
// before the layout is loaded, and InitWindow runs last so that overrides find the attached
// controls.
LRESULT WindowImplBase::OnCreate(bool& handled) {
  handled = true;
  MakeSkinnedFrame(window_);
  m_pm.Init(window_);
  SkinResources::Get().SetFolder(GetSkinFolder());
  CControlUI* root = CDialogBuilder().Create(GetSkinFile(), &m_pm, this);
  // There is no window to show without a layout, so the process ends after the message.
  if (root == nullptr) {
    std::wstring text = L"无法加载界面文件 " + GetSkinFile();
    MessageBoxW(nullptr, text.c_str(), L"错误", MB_ICONERROR);
    ExitProcess(1);
  }
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  m_pm.AddMessageFilter(this);
  m_pm.FitToWorkArea();
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnNcHitTest(POINT screenPoint) {
  return CaptionHitTest(m_pm, window_, screenPoint);
}

LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      bool handled = false;
      LRESULT result = OnCreate(handled);
      // An override that leaves handled false lets WM_CREATE go on to the paint manager and the
      // base class.
      if (handled) return result;
      break;
    }
    case WM_NCCALCSIZE:
      return 0;  // the client area is the whole window
    case WM_NCPAINT:
      return 0;
    // Answered without the default procedure, which would draw a system title bar. TRUE on
    // deactivation lets the change proceed.
    case WM_NCACTIVATE:
      if (IsIconic(window_)) break;
      return wParam == 0 ? TRUE : FALSE;
    case WM_NCHITTEST:
      // The casts to short keep the sign, since screen coordinates are negative left of or above
      // the primary monitor: 0xFFF6 is -10, not 65526.
      return OnNcHitTest(
          POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    case WM_NCLBUTTONDBLCLK:
      return 0;  // no maximising by the caption band
    default:
      break;
  }
  LRESULT result = 0;
  if (m_pm.PreMessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}
