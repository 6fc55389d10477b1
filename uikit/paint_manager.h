// CPaintManagerUI: the kit's engine for one window. It owns the control tree built from a
// layout, lays it out, paints it double-buffered, turns mouse, keyboard and timer messages
// into control events, keeps hover, capture and focus, and delivers the controls'
// notifications to the window's receivers. The static part holds what the process shares: the
// module instance, the skin archive and the message loop.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control.h"
#include "handle_owners.h"
#include "shadow_wnd.h"
#include "ui_events.h"

using AttributeList = std::vector<std::pair<std::wstring, std::wstring>>;

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Process-wide.
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  // The skin archive the layouts and pictures come from; data must outlive every window.
  static void SetResourceZip(const void* data, size_t size);
  // The kit's pre-translation for a message about to be dispatched: keyboard navigation that
  // starts in a hosted child window. True when the message was used up.
  static bool TranslateMessage(const MSG* message);
  // Runs the message loop until WM_QUIT.
  static void MessageLoop();
  // Makes every window use dpi instead of its monitor's (previews and tests); 0 turns it off.
  static void SetDpiOverride(unsigned dpi);
  // Makes every monitor's work area area (tests of small screens); nullptr turns it off.
  static void SetWorkAreaOverride(const RECT* area);
  // The work area (the screen without the taskbar) of the monitor that holds most of window,
  // or the point.
  static RECT WorkAreaOf(HWND window);
  static RECT WorkAreaAt(POINT point);

  void Init(HWND window);
  HWND GetPaintWindow() const { return window_; }
  // Takes ownership of root, attaches the tree and runs each control's DoInit.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return root_; }
  CControlUI* FindControl(const std::wstring& name) const;
  CControlUI* FindControl(POINT pt) const;

  // What the layout says about the window, in 96-dpi units.
  SIZE GetInitSize() const { return initSize_; }
  void SetInitSize(int cx, int cy) { initSize_ = SIZE{cx, cy}; }
  const RECT& GetCaptionRect() const { return caption_; }
  void SetCaptionRect(const RECT& rc) { caption_ = rc; }
  const RECT& GetSizeBox() const { return sizeBox_; }
  void SetSizeBox(const RECT& rc) { sizeBox_ = rc; }
  bool IsBackgroundTransparent() const { return transparent_; }
  void SetBackgroundTransparent(bool transparent) { transparent_ = transparent; }
  int GetShadowSize() const { return shadowSize_; }
  void SetShadow(int size, const RECT& corners, const std::wstring& image);
  const std::wstring& GetShadowImage() const { return shadowImage_; }

  unsigned GetDpi() const { return dpi_; }
  // Rescales the window to dpi: fonts, pictures and the layout follow.
  void SetDpi(unsigned dpi);
  // Gives a window with a layout size the scale of its monitor, lowered just enough for the
  // whole window to fit the monitor's work area, and sizes it; it stays inside that area. Runs
  // again when the window moves to another monitor or the monitor's scale or area changes.
  void FitToWorkArea();
  // The same with other's scale in place of the monitor's: a pop-up matches its window.
  void FitToWorkAreaLike(const CPaintManagerUI& other);
  int Scale(int length) const;

  // Default attributes per control class, from the layout's <Style> elements.
  void AddDefaultAttributeList(const std::wstring& className, const AttributeList& attributes);
  const AttributeList* GetDefaultAttributeList(const std::wstring& className) const;

  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  void SendNotify(TNotifyUI& msg);
  void SendNotify(CControlUI* sender, LPCWSTR type, WPARAM wParam = 0, LPARAM lParam = 0);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);

  // Timers of controls: each tick arrives at the control as a Timer event with its own id.
  bool SetTimer(CControlUI* control, UINT id, UINT elapse);
  bool KillTimer(CControlUI* control, UINT id);

  CControlUI* GetFocus() const { return focus_; }
  void SetFocus(CControlUI* control);
  // Moves the focus to the next (or previous) focusable control; false when there is none.
  bool SetNextTabControl(bool forward);
  bool ShowsFocusCues() const { return focusCues_; }

  // Forgets every reference to control (hover, press, focus, tooltip and, unless kept, its
  // timers): it is being removed or hidden.
  void ReapObjects(CControlUI* control, bool keepTimers = false);
  // Takes a control a container removed to delete it: it is reaped and leaves the window at
  // once, and is deleted when no message or notification is being handled any more (at once
  // when none is), so a receiver may remove the control whose notification it handles.
  void AddDelayedCleanup(CControlUI* control);

  // While one lives, controls handed to AddDelayedCleanup stay alive. Held by whatever sends a
  // notification (or walks the tree) and then goes on using its controls; a null manager is
  // allowed and does nothing.
  class DispatchScope {
   public:
    explicit DispatchScope(CPaintManagerUI* manager);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    CPaintManagerUI* manager_;
  };

  // control's tooltip text changed: the tip under the pointer follows it.
  void ToolTipChanged(CControlUI* control);
  void Invalidate(const RECT& rc);
  // The tree needs laying out again before the next paint.
  void NeedUpdate();

  // Handles message for the window; true with result when the kit used it.
  bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Filters first, then the kit: what a window procedure calls.
  bool PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Paints the window's tree into dc (a window-sized device context).
  void PaintTo(HDC dc, const RECT& area);

 private:
  struct Timer {
    CControlUI* control;
    UINT id;
    UINT_PTR windowId;
  };

  void LayoutIfNeeded();
  void UpdateShadow();
  RECT ScaledShadowCorners() const;
  void OnPaint();
  void UpdateHover(POINT pt);
  void FireEvent(CControlUI* control, UIEvent type, POINT pt, WPARAM wParam = 0);
  void UpdateToolTip();
  bool OnKeyDown(WPARAM key);
  void DeleteDelayedCleanup();

  HWND window_ = nullptr;
  CControlUI* root_ = nullptr;
  SIZE initSize_ = {0, 0};
  RECT caption_ = {0, 0, 0, 0};
  RECT sizeBox_ = {0, 0, 0, 0};
  bool transparent_ = false;
  int shadowSize_ = 0;
  RECT shadowCorners_ = {0, 0, 0, 0};
  std::wstring shadowImage_;
  unsigned dpi_ = 96;
  unsigned monitorDpi_ = 96;
  bool fitsWorkArea_ = false;
  bool needUpdate_ = true;

  std::map<std::wstring, AttributeList> defaultAttributes_;
  std::vector<INotifyUI*> notifiers_;
  std::vector<IMessageFilterUI*> filters_;
  std::vector<Timer> timers_;
  UINT_PTR nextTimerId_ = 0x7F00;

  CControlUI* hover_ = nullptr;
  CControlUI* pressed_ = nullptr;
  CControlUI* focus_ = nullptr;
  bool focusCues_ = false;
  bool trackingMouse_ = false;
  HWND toolTip_ = nullptr;
  CControlUI* toolTipControl_ = nullptr;

  std::unique_ptr<CShadowWnd> shadow_;
  // The shadow waits for the window's first paint: drawing it first would hold the window's
  // content back by as long as the shadow takes.
  bool painted_ = false;

  int dispatchDepth_ = 0;
  std::vector<CControlUI*> delayedCleanup_;

  UniqueMemoryDc bufferDc_;
  UniqueGdi<HBITMAP> buffer_;
  HGDIOBJ previousBitmap_ = nullptr;
  SIZE bufferSize_ = {0, 0};
};
