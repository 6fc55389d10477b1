/*
 * Ties a window handle to a C++ object and runs modal loops. Create registers the class and passes
 * the object to CreateWindowExW; WindowProcedure stores it with the window on WM_NCCREATE and from
 * then on forwards messages to the virtual HandleMessage. What overrides pass down ends in
 * superProcedure_, either the default procedure or that of the superclassed control. WM_NCDESTROY
 * breaks the tie, after which OnFinalMessage may delete the object.
 */
#include "window_wnd.h"

#include <string>

#include "paint_manager.h"

namespace {
constexpr wchar_t kSuperPrefix[] = L"UikitSuper";
}

HWND CWindowWnd::Create(HWND parent, LPCWSTR name, DWORD style, DWORD exStyle, int x, int y, int cx,
                        int cy, HMENU menu) {
  if (GetSuperClassName() != nullptr ? !RegisterSuperclass() : !RegisterWindowClass()) {
    return nullptr;
  }
  std::wstring className = GetSuperClassName() != nullptr
                               ? std::wstring(kSuperPrefix) + GetWindowClassName()
                               : std::wstring(GetWindowClassName());
  // The this pointer comes back in WM_NCCREATE, so window_ is already set when WM_CREATE is
  // handled, before this call returns.
  window_ = CreateWindowExW(exStyle, className.c_str(), name, style, x, y, cx, cy, parent, menu,
                            CPaintManagerUI::GetInstance(), this);
  return window_;
}

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  HINSTANCE instance = CPaintManagerUI::GetInstance();
  // A class registered by an earlier window is reused with the style it was given then.
  if (GetClassInfoExW(instance, GetWindowClassName(), &wc)) return true;
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = WindowProcedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = GetWindowClassName();
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool CWindowWnd::RegisterSuperclass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  // System classes are found with a null instance; the second call looks for a class registered by
  // the kit's own instance.
  if (!GetClassInfoExW(nullptr, GetSuperClassName(), &wc) &&
      !GetClassInfoExW(CPaintManagerUI::GetInstance(), GetSuperClassName(), &wc)) {
    return false;
  }
  // Kept per object, so this must run for each new window even when the class is already
  // registered. The other fields of wc are carried over, as the old procedure may depend on its
  // extra window bytes.
  superProcedure_ = wc.lpfnWndProc;
  std::wstring name = std::wstring(kSuperPrefix) + GetWindowClassName();
  wc.lpfnWndProc = WindowProcedure;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = name.c_str();
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT CALLBACK CWindowWnd::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  CWindowWnd* self;
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
  // stored yet.
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    LRESULT result = self->HandleMessage(message, wParam, lParam);
    // The link is cleared before OnFinalMessage because that call may delete self; afterwards only
    // the local result is used.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    self->OnFinalMessage(window);
    return result;
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(superProcedure_, window_, message, wParam, lParam);
}

UINT CWindowWnd::ShowModal() {
  if (window_ == nullptr) return 0;
  HWND owner = GetWindow(window_, GW_OWNER);
  ::ShowWindow(window_, SW_SHOWNORMAL);
  if (owner != nullptr) EnableWindow(owner, FALSE);
  // The window object may be deleted by its final message: only the handle is used below.
  HWND self = window_;
  UINT result = 0;
  MSG message = {};
  bool quit = false;
  while (IsWindow(self)) {
    // Zero means WM_QUIT and -1 an error; either ends the loop.
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    // The result is picked up from the posted WM_CLOSE as it leaves the queue, so Close(IDCANCEL)
    // returns 2. A WM_CLOSE sent directly does not pass here and leaves 0.
    if (message.hwnd == self && message.message == WM_CLOSE) {
      result = static_cast<UINT>(message.wParam);
    }
    // The kit sees the message first; one it reports as translated is not dispatched.
    if (!CPaintManagerUI::TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (owner != nullptr) {
    EnableWindow(owner, TRUE);
    ::SetFocus(owner);
  }
  // WM_QUIT belongs to the outer loop: put it back.
  if (quit) PostQuitMessage(static_cast<int>(message.wParam));
  return result;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (window_ == nullptr) return;
  ::ShowWindow(window_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

void CWindowWnd::CenterWindow() {
  if (window_ == nullptr) return;
  RECT rc;
  GetWindowRect(window_, &rc);
  HWND owner = GetWindow(window_, GW_OWNER);
  const RECT area = CPaintManagerUI::WorkAreaOf(owner != nullptr ? owner : window_);
  RECT around = area;
  // A minimised owner has no useful rectangle, so the work area is used instead.
  if (owner != nullptr && !IsIconic(owner)) GetWindowRect(owner, &around);
  int width = rc.right - rc.left;
  int height = rc.bottom - rc.top;
  // Centres by the sum of the edges: an owner from 100 to 900 and a width of 400 give x = 300.
  int x = (around.left + around.right - width) / 2;
  int y = (around.top + around.bottom - height) / 2;
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  // Left and top are applied last, so a window larger than the work area keeps its top left corner
  // visible.
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::Close(UINT code) {
  // Posting to a null handle would put the message in the thread's own queue instead of failing.
  if (window_ == nullptr) return;
  // The code travels in wParam, where ShowModal reads it.
  PostMessage(WM_CLOSE, code, 0);
}

bool CWindowWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(window_, message, wParam, lParam) != 0;
}
