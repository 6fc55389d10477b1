// WindowImplBase: the standard skinned window. On creation it builds its layout from the skin,
// sizes itself from the layout, and from then on is borderless, dragged by the layout's
// caption band, closed by Escape, and hands notifications to its CNotifyPump bindings.
// CNotifyPump: a table of handlers by notification type and sender name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "paint_manager.h"
#include "window_wnd.h"

class CNotifyPump {
 public:
  using Handler = std::function<void(TNotifyUI&)>;
  virtual ~CNotifyPump() = default;
  // Runs handler for notifications of type from the control named sender.
  void BindNotify(const std::wstring& type, const std::wstring& sender, Handler handler);
  // Runs the bound handler for msg; false when none is bound.
  bool NotifyPump(TNotifyUI& msg);

 private:
  std::map<std::pair<std::wstring, std::wstring>, Handler> handlers_;
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  CPaintManagerUI& GetPaintManager() { return m_pm; }
  // After the layout is attached: find controls, fill them.
  virtual void InitWindow() {}
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCWSTR) override { return nullptr; }
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

 protected:
  // Where layouts are read from when the process has no skin archive: a folder beside the
  // executable (designers edit layouts there without rebuilding).
  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT OnCreate(bool& handled);
  // The hit test of a borderless window: the caption band drags, except over controls the
  // user works with.
  virtual LRESULT OnNcHitTest(POINT screenPoint);

  CPaintManagerUI m_pm;
};

// The hit test shared by the kit's windows and the client's own: HTCAPTION inside the caption
// band of manager over anything but a button, option, text, edit or rich edit; else HTCLIENT.
LRESULT CaptionHitTest(CPaintManagerUI& manager, HWND window, POINT screenPoint);
// Creates window (which deletes itself when it is closed) as a pop-up owned by owner with
// text, centres it over owner and shows it modally; deletes it when it could not be created.
void ShowOwnedModal(WindowImplBase* window, HWND owner, LPCWSTR text);
// Also shared with the client's own windows: the system caption goes (the layout's caption
// band takes its place) and children are clipped.
void MakeSkinnedFrame(HWND window);
