#include "list.h"

#include "control_accessible.h"
#include "paint_manager.h"
#include "render.h"
#include "skin_resources.h"

namespace {

// Where a row index points once the row at removed is gone: -1 when it was that row.
int IndexAfterRemoval(int index, int removed) {
  if (index == removed) return -1;
  return index > removed ? index - 1 : index;
}

}  // namespace

LPCWSTR CListContainerElementUI::GetClass() const {
  return L"ListContainerElement";
}

void* CListContainerElementUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"ListContainerElement") == 0) return this;
  return CContainerUI::GetInterface(name);
}

CListUI::CListUI() {
  EnableScrollBar(true);
}

LPCWSTR CListUI::GetClass() const {
  return L"List";
}

void* CListUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"List") == 0) return this;
  return CVerticalLayoutUI::GetInterface(name);
}

bool CListUI::SelectItem(int index) {
  if (index < -1 || index >= GetCount()) return false;
  if (index == selected_) return true;
  selected_ = index;
  Invalidate();
  if (index >= 0) {
    EnsureVisible(index);
    NotifyAccessibleEvent(GetItemAt(index), EVENT_OBJECT_SELECTION);
  }
  if (manager_ != nullptr) manager_->SendNotify(this, L"itemselect", static_cast<WPARAM>(index));
  return true;
}

void CListUI::EnsureVisible(int index) {
  CControlUI* row = GetItemAt(index);
  if (row == nullptr) return;
  RECT inner = InnerRect();
  const RECT& rc = row->GetPos();
  if (rc.top < inner.top) {
    SetScrollPos(GetScrollPos() - (inner.top - rc.top));
  } else if (rc.bottom > inner.bottom) {
    SetScrollPos(GetScrollPos() + (rc.bottom - inner.bottom));
  }
}

bool CListUI::Remove(CControlUI* row) {
  int index = GetItemIndex(row);
  if (!CVerticalLayoutUI::Remove(row)) return false;
  selected_ = IndexAfterRemoval(selected_, index);
  hot_ = IndexAfterRemoval(hot_, index);
  return true;
}

void CListUI::RemoveAll() {
  CVerticalLayoutUI::RemoveAll();
  selected_ = -1;
  hot_ = -1;
}

int CListUI::RowAt(POINT pt) const {
  RECT inner = InnerRect();
  if (!PtInRect(&inner, pt)) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* row = GetItemAt(i);
    const RECT& rc = row->GetPos();
    if (row->IsVisible() && pt.y >= rc.top && pt.y < rc.bottom) return i;
  }
  return -1;
}

void CListUI::SetHot(int index) {
  if (hot_ == index) return;
  hot_ = index;
  Invalidate();
}

void CListUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEvent::MouseMove:
      SetHot(RowAt(event.ptMouse));
      break;
    case UIEvent::MouseLeave:
      SetHot(-1);
      break;
    case UIEvent::ButtonDown: {
      int row = RowAt(event.ptMouse);
      if (row >= 0) SelectItem(row);
      break;
    }
    default:
      break;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::PaintUnderChild(Gdiplus::Graphics& g, CControlUI* row, int index) {
  RECT band = row->GetPos();
  RECT inner = InnerRect();
  band.left = inner.left;
  band.right = inner.right;
  if (index == selected_) {
    ui::FillArea(g, band, selectedColor_, 0, 0);
  } else if (index == hot_) {
    ui::FillArea(g, band, hotColor_, 0, 0);
  }
}

void CListUI::DoPaint(Gdiplus::Graphics& g, const RECT& paint) {
  CVerticalLayoutUI::DoPaint(g, paint);
  RECT inner = InnerRect();
  if (GetCount() == 0) {
    ui::TextStyle style;
    style.font =
        SkinResources::Get().GetFont(emptyFont_, manager_ != nullptr ? manager_->GetDpi() : 96);
    style.color = emptyTextColor_;
    style.align = ui::Align::Center;
    ui::DrawTextIn(g, emptyText_, inner, style);
    return;
  }
  // The lines go over the rows, which usually fill themselves.
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* row = GetItemAt(i);
    if (!row->IsVisible()) continue;
    int y = row->GetPos().bottom;
    if (y > inner.top && y <= inner.bottom) {
      ui::FillArea(g, RECT{inner.left, y - 1, inner.right, y}, lineColor_, 0, 0);
    }
  }
}

void CListUI::SetEmptyText(const std::wstring& text) {
  if (text == emptyText_) return;
  emptyText_ = text;
  Invalidate();
}

void CListUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  std::wstring text = value;
  uint32_t color;
  int number;
  if (key == L"empty-text") {
    emptyText_ = text;
  } else if (key == L"row-lines" && ui::ParseColor(text, &color)) {
    lineColor_ = color;
  } else if (key == L"hot-row-background" && ui::ParseColor(text, &color)) {
    hotColor_ = color;
  } else if (key == L"selected-row-background" && ui::ParseColor(text, &color)) {
    selectedColor_ = color;
  } else if (key == L"font" && ui::ParseInt(text, &number)) {
    emptyFont_ = number;
  } else if (key == L"text-color" && ui::ParseColor(text, &color)) {
    emptyTextColor_ = color;
  } else if (key == L"row-align") {
    CVerticalLayoutUI::SetAttribute(L"child-align", value);
  } else {
    CVerticalLayoutUI::SetAttribute(name, value);
  }
}
