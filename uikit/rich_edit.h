// CRichEditUI: a native RichEdit control hosted in the window, so selections and character
// formats (CHARFORMAT2) behave exactly as on Windows.
#pragma once

#include <richedit.h>

#include "hosted_control.h"

class CRichEditUI : public CHostedControlUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  void SetText(const std::wstring& text) override;
  // Colour of all text and of text typed later.
  void SetTextColor(uint32_t argb);
  // The length in the control's own count (a paragraph mark is one character).
  long GetTextLength() const;
  void SetSel(long start, long end);
  bool SetSelectionCharFormat(CHARFORMAT2W& format);
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  LPCWSTR WindowClass() const override;
  DWORD WindowStyle() const override;
  void OnWindowCreated() override;
  void ApplyFont(HFONT font) override;

 private:
  // Sets face, size and colour on the default format and, with all, on the existing text.
  void ApplyCharFormat(bool all);

  bool readOnly_ = false;
  bool vscroll_ = false;
  bool autoVScroll_ = false;
};
