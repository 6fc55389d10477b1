// What flows through the kit: input events delivered to controls, notifications delivered to
// the window's receivers, and the interfaces a window implements to take part.
#pragma once

#include <windows.h>

#include <string>

class CControlUI;

enum class UIEvent {
  MouseEnter,  // the pointer entered the control or one of its children
  MouseLeave,  // the pointer left the control and all of its children
  MouseMove,
  ButtonDown,
  ButtonUp,
  DoubleClick,
  ScrollWheel,  // wParam: the wheel delta
  SetCursor,
  SetFocus,
  KillFocus,
  KeyDown,  // wParam: the virtual key
  Timer,    // wParam: the control's own timer id
};

struct TEventUI {
  UIEvent Type = UIEvent::MouseMove;
  CControlUI* pSender = nullptr;
  POINT ptMouse = {0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD dwTimestamp = 0;
};

// A control's report to the window: "click", "selectchanged", "itemselect", "setfocus",
// "killfocus", "timer" and the like.
struct TNotifyUI {
  std::wstring sType;
  CControlUI* pSender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD dwTimestamp = 0;
  POINT ptMouse = {0, 0};
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;
  virtual ~INotifyUI() = default;
};

// Sees every message of the window before the kit does; setting handled stops it there.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
  virtual ~IMessageFilterUI() = default;
};

// Lets a window supply controls of its own classes while a layout is built: the builder asks
// for every element name it does not know; nullptr means the name is not the window's either.
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(LPCWSTR className) = 0;
  virtual ~IDialogBuilderCallback() = default;
};
