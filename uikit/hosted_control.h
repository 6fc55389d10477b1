// CHostedControlUI: a control backed by a native child window (edit, RichEdit), so that
// typing, selection and clipboard behave exactly as Windows users know them. The kit keeps the
// child's position, visibility, font and colours in step with the control.
#pragma once

#include "handle_owners.h"
#include "label.h"

class CHostedControlUI : public CLabelUI {
 public:
  ~CHostedControlUI() override;

  HWND GetHostWindow() const { return window_; }
  // The control of this thread that hosts the child window, or nullptr for any other window
  // (another thread's or program's, whatever properties it carries).
  static CHostedControlUI* FromWindow(HWND window);

  void* GetInterface(LPCWSTR name) override;
  bool IsFocusable() const override { return true; }
  std::wstring GetText() const override;
  void SetText(const std::wstring& text) override;
  void DoInit() override;
  void SetPos(RECT rc) override;
  void SetVisible(bool visible) override;
  void SetInternVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void DoEvent(TEventUI& event) override;

  // WM_CTLCOLOR* for the child: sets the text colour and gives the background brush.
  HBRUSH OnCtlColor(HDC dc);

 protected:
  virtual LPCWSTR WindowClass() const = 0;
  virtual DWORD WindowStyle() const = 0;
  // Runs after the child exists and has its font: the place for control-specific set-up.
  virtual void OnWindowCreated() {}
  // The font changed (creation, DPI change).
  virtual void ApplyFont(HFONT font);
  // Where the child window goes inside the control's rectangle.
  virtual RECT ChildRect() const;
  void UpdateWindowVisibility();
  static COLORREF ColorRefOf(uint32_t argb);

  HWND window_ = nullptr;

 private:
  UniqueGdi<HBRUSH> brush_;
  uint32_t brushColor_ = 0;
  unsigned fontDpi_ = 0;
};
