// CWindowWnd: a Win32 window as a C++ object. It registers its class (or superclasses an
// existing one), routes messages to HandleMessage, and offers the usual operations: create,
// show modally with a nested loop that disables the owner, centre, close. OnFinalMessage runs
// after the last message, when the window is gone.
#pragma once

#include <windows.h>

class CWindowWnd {
 public:
  CWindowWnd() = default;
  virtual ~CWindowWnd() = default;
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return window_; }
  operator HWND() const { return window_; }

  // nullptr when the class could not be registered or the window refused to be created.
  HWND Create(HWND parent, LPCWSTR name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT,
              HMENU menu = nullptr);
  // Shows the window, disables its owner and runs messages until the window is destroyed;
  // then enables the owner again and gives it the focus. Returns the code given to Close.
  UINT ShowModal();
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Centres on the owner (or on the work area of the window's monitor when it has none),
  // kept inside that monitor's work area.
  void CenterWindow();
  // Asks the window to close, with code as the result of ShowModal.
  void Close(UINT code = IDOK);
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  virtual LPCWSTR GetWindowClassName() const = 0;
  virtual LPCWSTR GetSuperClassName() const { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND) {}

  HWND window_ = nullptr;

 private:
  bool RegisterWindowClass();
  bool RegisterSuperclass();
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  WNDPROC superProcedure_ = DefWindowProcW;
};
