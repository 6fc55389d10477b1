// CRichEditUI: a native RichEdit control hosted in the window, so selections and character
// formats (CHARFORMAT2) behave exactly as on Windows. Its vertical scroll bar is the kit's own,
// in the window's "ScrollBar" style, kept in step with the text's scroll position.
#pragma once

#include <richedit.h>

#include <memory>

#include "hosted_control.h"
#include "scroll_bar.h"

class CRichEditUI : public CHostedControlUI, public IScrollOwner {
 public:
  CRichEditUI();
  ~CRichEditUI() override;
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  void SetText(const std::wstring& text) override;
  bool IsReadOnly() const { return readOnly_; }
  // Colour of all text and of text typed later.
  void SetTextColor(uint32_t argb);
  // The length in the control's own count (a paragraph mark is one character).
  long GetTextLength() const;
  void SetSel(long start, long end);
  bool SetSelectionCharFormat(CHARFORMAT2W& format);
  // The kit's bar, or nullptr when the layout asked for none.
  CScrollBarUI* GetVerticalScrollBar() const { return bar_.get(); }
  // Reads the text's scroll position and height into the bar.
  void SyncScrollBar();

  // Scrolling the text, for the bar and the wheel.
  void SetScrollPos(int pos) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;

  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) override;
  CControlUI* FindControlAt(POINT pt) override;
  void SetPos(RECT rc) override;
  void DoPaint(Gdiplus::Graphics& g, const RECT& paint) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  LPCWSTR WindowClass() const override;
  DWORD WindowStyle() const override;
  RECT ChildRect() const override;
  void OnWindowCreated() override;
  void ApplyFont(HFONT font) override;

 private:
  // Sets face, size and colour on the default format and, with all, on the existing text.
  void ApplyCharFormat(bool all);
  int BarWidth() const;
  void Scroll(WPARAM how);

  bool readOnly_ = false;
  bool autoVScroll_ = false;
  std::unique_ptr<CScrollBarUI> bar_;
};
