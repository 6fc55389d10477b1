// CListUI: a scrolling column of rows (any control; CListContainerElementUI is the kit's own
// row container). The list draws a line under each row and highlights the row under the
// pointer and the selected row; rows narrower than the list are placed by row-align.
#pragma once

#include "layouts.h"

class CListContainerElementUI : public CContainerUI {
 public:
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;
};

class CListUI : public CVerticalLayoutUI {
 public:
  CListUI();
  LPCWSTR GetClass() const override;
  void* GetInterface(LPCWSTR name) override;

  int GetCurSel() const { return selected_; }
  // Selects the row at index (-1 for none) and notifies "itemselect".
  bool SelectItem(int index);
  // Makes the row at index fully visible.
  void EnsureVisible(int index);
  // What the list says while it has no rows.
  const std::wstring& GetEmptyText() const { return emptyText_; }
  void SetEmptyText(const std::wstring& text);
  // The selection and the highlight stay on their rows, or go with them.
  bool Remove(CControlUI* row) override;
  void RemoveAll() override;

  void DoPaint(Gdiplus::Graphics& g, const RECT& paint) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCWSTR name, LPCWSTR value) override;

 protected:
  void PaintUnderChild(Gdiplus::Graphics& g, CControlUI* row, int index) override;

 private:
  // The index of the row that holds pt, or -1.
  int RowAt(POINT pt) const;
  void SetHot(int index);

  std::wstring emptyText_;
  int emptyFont_ = -1;
  uint32_t emptyTextColor_ = 0xFF808080;
  uint32_t lineColor_ = 0;
  uint32_t hotColor_ = 0;
  uint32_t selectedColor_ = 0;
  int selected_ = -1;
  int hot_ = -1;
};
