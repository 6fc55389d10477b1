#include "container.h"

#include <algorithm>
#include "gdiplus_include.h"

#include "control_accessible.h"
#include "paint_manager.h"
#include "scroll_bar.h"

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  for (CControlUI* item : items_) Release(item);
}

LPCWSTR CContainerUI::GetClass() const {
  return L"Container";
}

void* CContainerUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Container") == 0) return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto found = std::find(items_.begin(), items_.end(), control);
  return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

bool CContainerUI::Add(CControlUI* control) {
  return AddAt(control, GetCount());
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr || index < 0 || index > GetCount()) return false;
  items_.insert(items_.begin() + index, control);
  control->SetInternVisible(IsVisible());
  if (manager_ != nullptr) {
    control->SetManager(manager_, this, true);
  } else {
    control->SetManager(nullptr, this, false);
  }
  NeedParentUpdate();
  NotifyAccessibleEvent(this, EVENT_OBJECT_REORDER);
  return true;
}

bool CContainerUI::Remove(CControlUI* control) {
  auto found = std::find(items_.begin(), items_.end(), control);
  if (found == items_.end()) return false;
  items_.erase(found);
  Release(control);
  NeedParentUpdate();
  NotifyAccessibleEvent(this, EVENT_OBJECT_REORDER);
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> removed;
  removed.swap(items_);
  for (CControlUI* item : removed) Release(item);
  scrollPos_ = 0;
  NeedParentUpdate();
  NotifyAccessibleEvent(this, EVENT_OBJECT_REORDER);
}

void CContainerUI::Release(CControlUI* item) {
  if (autoDestroy_) {
    // In a window the item may be the sender of the notification being handled.
    if (manager_ != nullptr) {
      manager_->AddDelayedCleanup(item);
    } else {
      delete item;
    }
    return;
  }
  if (manager_ != nullptr) manager_->ReapObjects(item);
  // Whoever keeps the item may delete it after this window is gone: it must not point at the
  // window's manager or at this container any more.
  item->SetManager(nullptr, nullptr, false);
}

void CContainerUI::SetInset(const ui::Edges& inset) {
  inset_ = inset;
  NeedParentUpdate();
}

void CContainerUI::SetChildGap(int gap) {
  gap_ = gap;
  NeedParentUpdate();
}

void CContainerUI::EnableScrollBar(bool enable) {
  if (enable == (scrollBar_ != nullptr)) return;
  if (enable) {
    scrollBar_ = std::make_unique<CScrollBarUI>();
    scrollBar_->SetOwner(this);
    scrollBar_->SetManager(manager_, this, false);
    scrollBar_->SetVisible(false);
  } else {
    scrollBar_.reset();
    scrollPos_ = 0;
  }
  NeedParentUpdate();
}

void CContainerUI::SetScrollPos(int pos) {
  pos = std::max(0, std::min(pos, scrollRange_));
  if (pos == scrollPos_) return;
  scrollPos_ = pos;
  if (scrollBar_) scrollBar_->SetScrollPos(pos);
  SetPos(pos_);
  Invalidate();
}

void CContainerUI::LineUp() {
  SetScrollPos(scrollPos_ - Scale(scrollStep_));
}
void CContainerUI::LineDown() {
  SetScrollPos(scrollPos_ + Scale(scrollStep_));
}
void CContainerUI::PageUp() {
  SetScrollPos(scrollPos_ - (InnerRect().bottom - InnerRect().top));
}
void CContainerUI::PageDown() {
  SetScrollPos(scrollPos_ + (InnerRect().bottom - InnerRect().top));
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  for (CControlUI* item : items_) item->SetManager(manager, this, init);
  if (scrollBar_) scrollBar_->SetManager(manager, this, false);
  CControlUI::SetManager(manager, parent, init);
}

void CContainerUI::ForEach(const std::function<void(CControlUI*)>& visit) {
  visit(this);
  for (CControlUI* item : items_) item->ForEach(visit);
}

CControlUI* CContainerUI::FindControl(const std::wstring& name) {
  if (GetName() == name) return this;
  for (CControlUI* item : items_) {
    if (CControlUI* found = item->FindControl(name)) return found;
  }
  return nullptr;
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
  if (!IsVisible() || !PtInRect(&pos_, pt)) return nullptr;
  if (scrollBar_ && scrollBar_->IsVisible() && PtInRect(&scrollBar_->GetPos(), pt)) {
    return scrollBar_.get();
  }
  RECT inner = InnerRect();
  // Later children are painted over earlier ones, so they are hit first.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    CControlUI* item = *it;
    if (!item->IsFloat() && !PtInRect(&inner, pt)) continue;
    if (CControlUI* found = item->FindControlAt(pt)) return found;
  }
  return IsMouseEnabled() ? this : nullptr;
}

void CContainerUI::SetVisible(bool visible) {
  if (IsOwnVisible() == visible) return;
  CControlUI::SetVisible(visible);
  for (CControlUI* item : items_) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (CControlUI* item : items_) item->SetInternVisible(IsVisible());
}

RECT CContainerUI::InnerRect() const {
  RECT rc = pos_;
  rc.left += Scale(inset_.left);
  rc.top += Scale(inset_.top);
  rc.right -= Scale(inset_.right);
  rc.bottom -= Scale(inset_.bottom);
  if (scrollBar_ && scrollBar_->IsVisible()) rc.right -= scrollBar_->EstimateSize(SIZE{}).cx;
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void CContainerUI::PlaceFloatingChildren() {
  for (CControlUI* item : items_) {
    if (!item->IsVisible() || !item->IsFloat()) continue;
    SIZE size = item->EstimateSize(SIZE{pos_.right - pos_.left, pos_.bottom - pos_.top});
    ui::Pair at = item->GetFloatOffset();
    RECT rc;
    rc.left = pos_.left + Scale(at.x);
    rc.top = pos_.top + Scale(at.y);
    rc.right = rc.left + size.cx;
    rc.bottom = rc.top + size.cy;
    item->SetPos(rc);
  }
}

bool CContainerUI::UpdateScrollRange(int contentHeight) {
  if (!scrollBar_) return false;
  RECT inner = InnerRect();
  int view = inner.bottom - inner.top;
  bool wasVisible = scrollBar_->IsVisible();
  bool needed = contentHeight > view;
  scrollRange_ = needed ? contentHeight - view : 0;
  scrollPos_ = std::min(scrollPos_, scrollRange_);
  scrollBar_->SetVisible(needed);
  scrollBar_->SetInternVisible(IsVisible());
  scrollBar_->SetScrollRange(scrollRange_, view);
  scrollBar_->SetScrollPos(scrollPos_);
  int width = scrollBar_->EstimateSize(SIZE{}).cx;
  RECT bar = {pos_.right - Scale(inset_.right) - width, pos_.top + Scale(inset_.top),
              pos_.right - Scale(inset_.right), pos_.bottom - Scale(inset_.bottom)};
  scrollBar_->SetPos(bar);
  return wasVisible != needed;
}

void CContainerUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  RECT inner = InnerRect();
  for (CControlUI* item : items_) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    const ui::Edges& m = item->GetMargin();
    item->SetPos(RECT{inner.left + Scale(m.left), inner.top + Scale(m.top),
                      inner.right - Scale(m.right), inner.bottom - Scale(m.bottom)});
  }
  PlaceFloatingChildren();
}

void CContainerUI::DoPaint(Gdiplus::Graphics& g, const RECT& paint) {
  RECT visible;
  if (!IntersectRect(&visible, &paint, &pos_)) return;
  CControlUI::DoPaint(g, paint);
  RECT inner = InnerRect();
  RECT flowArea;
  IntersectRect(&flowArea, &visible, &inner);
  int index = 0;
  for (CControlUI* item : items_) {
    RECT clip;
    const RECT& area = item->IsFloat() ? visible : flowArea;
    if (item->IsVisible() && IntersectRect(&clip, &area, &item->GetPos())) {
      Gdiplus::GraphicsState state = g.Save();
      g.IntersectClip(
          Gdiplus::Rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
      PaintUnderChild(g, item, index);
      item->DoPaint(g, clip);
      g.Restore(state);
    }
    ++index;
  }
  if (scrollBar_ && scrollBar_->IsVisible()) scrollBar_->DoPaint(g, visible);
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEvent::ScrollWheel && scrollBar_ && scrollBar_->IsVisible()) {
    int delta = static_cast<short>(HIWORD(event.wParam));
    int notches = std::max(1, std::abs(delta) / WHEEL_DELTA);
    for (int i = 0; i < notches; ++i) delta > 0 ? LineUp() : LineDown();
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  std::wstring text = value;
  ui::Edges edges;
  int number;
  bool flag;
  if (key == L"inset" && ui::ParseEdges(text, &edges)) {
    SetInset(edges);
  } else if (key == L"gap" && ui::ParseInt(text, &number)) {
    SetChildGap(number);
  } else if (key == L"child-align") {
    childAlign_ = text == L"center"  ? ui::Align::Center
                  : text == L"right" ? ui::Align::Far
                                     : ui::Align::Near;
  } else if (key == L"child-valign") {
    childVAlign_ = text == L"center"   ? ui::Align::Center
                   : text == L"bottom" ? ui::Align::Far
                                       : ui::Align::Near;
  } else if (key == L"vscroll" && ui::ParseBool(text, &flag)) {
    EnableScrollBar(flag);
  } else if (key == L"scroll-step" && ui::ParseInt(text, &number) && number > 0) {
    scrollStep_ = number;
  } else if (key == L"auto-destroy" && ui::ParseBool(text, &flag)) {
    autoDestroy_ = flag;
  } else {
    CControlUI::SetAttribute(name, value);
  }
}
