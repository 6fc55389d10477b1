#include "layouts.h"

#include <vector>

namespace {

struct Slot {
  CControlUI* control;
  int size;  // fixed size along the flow, or 0 to share what is left
};

// Splits the length left over among the children without a fixed size; the last one takes the
// rounding remainder so the flow ends exactly at the container's edge.
void ShareRemainder(std::vector<Slot>& slots, int remainder) {
  int sharing = 0;
  for (const Slot& slot : slots) sharing += slot.size == 0 ? 1 : 0;
  if (sharing == 0) return;
  int each = remainder > 0 ? remainder / sharing : 0;
  int extra = remainder > 0 ? remainder - each * sharing : 0;
  for (Slot& slot : slots) {
    if (slot.size != 0) continue;
    slot.size = each + (--sharing == 0 ? extra : 0);
  }
}

int AlignIn(int start, int space, int size, ui::Align align) {
  switch (align) {
    case ui::Align::Center:
      return start + (space - size) / 2;
    case ui::Align::Far:
      return start + space - size;
    default:
      return start;
  }
}

struct Flow {
  std::vector<Slot> slots;
  int length = 0;  // along the flow, margins and gaps included
};

// The children that flow (visible, not floating) with their sizes along the axis: fixed sizes
// first, the rest sharing what is left of available.
Flow PlanFlow(const CContainerUI& owner, const std::vector<CControlUI*>& items, SIZE available,
              bool vertical, int gap) {
  Flow flow;
  int used = 0;
  for (CControlUI* item : items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    const ui::Edges& m = item->GetMargin();
    SIZE wanted = item->EstimateSize(available);
    int size = vertical ? wanted.cy : wanted.cx;
    int margins = vertical ? owner.Scale(m.top) + owner.Scale(m.bottom)
                           : owner.Scale(m.left) + owner.Scale(m.right);
    used += size + margins + (flow.slots.empty() ? 0 : gap);
    flow.slots.push_back(Slot{item, size});
  }
  int fixed = 0;
  for (const Slot& slot : flow.slots) fixed += slot.size;
  ShareRemainder(flow.slots, (vertical ? available.cy : available.cx) - used);
  flow.length = used - fixed;
  for (const Slot& slot : flow.slots) flow.length += slot.size;
  return flow;
}

}  // namespace

LPCWSTR CVerticalLayoutUI::GetClass() const {
  return L"VerticalLayout";
}

void* CVerticalLayoutUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"VerticalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  for (int pass = 0; pass < 2; ++pass) {
    RECT inner = InnerRect();
    SIZE available = {inner.right - inner.left, inner.bottom - inner.top};
    Flow flow = PlanFlow(*this, items_, available, true, Scale(gap_));
    // Showing or hiding the scroll bar changes the width left for the children: lay out again.
    if (pass == 0 && UpdateScrollRange(flow.length)) continue;

    int y = inner.top - GetScrollPos();
    for (const Slot& slot : flow.slots) {
      const ui::Edges& m = slot.control->GetMargin();
      int space = available.cx - Scale(m.left) - Scale(m.right);
      int width = slot.control->EstimateSize(available).cx;
      if (width == 0) width = space;
      int x = AlignIn(inner.left + Scale(m.left), space, width, childAlign_);
      y += Scale(m.top);
      slot.control->SetPos(RECT{x, y, x + width, y + slot.size});
      y += slot.size + Scale(m.bottom) + Scale(gap_);
    }
    break;
  }
  PlaceFloatingChildren();
}

LPCWSTR CHorizontalLayoutUI::GetClass() const {
  return L"HorizontalLayout";
}

void* CHorizontalLayoutUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"HorizontalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  RECT inner = InnerRect();
  SIZE available = {inner.right - inner.left, inner.bottom - inner.top};
  Flow flow = PlanFlow(*this, items_, available, false, Scale(gap_));

  int x = inner.left;
  for (const Slot& slot : flow.slots) {
    const ui::Edges& m = slot.control->GetMargin();
    int space = available.cy - Scale(m.top) - Scale(m.bottom);
    int height = slot.control->EstimateSize(available).cy;
    if (height == 0) height = space;
    int y = AlignIn(inner.top + Scale(m.top), space, height, childVAlign_);
    x += Scale(m.left);
    slot.control->SetPos(RECT{x, y, x + slot.size, y + height});
    x += slot.size + Scale(m.right) + Scale(gap_);
  }
  PlaceFloatingChildren();
}

LPCWSTR CTabLayoutUI::GetClass() const {
  return L"TabLayout";
}

void* CTabLayoutUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"TabLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  selected_ = index;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
  NeedParentUpdate();
  return true;
}

void CTabLayoutUI::DoInit() {
  SelectItem(selected_);
}

void CTabLayoutUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  int index;
  if (wcscmp(name, L"selected") == 0 && ui::ParseInt(value, &index)) {
    selected_ = index;
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}
