#include "button.h"

#include <vector>
#include "gdiplus_include.h"

#include "control_accessible.h"
#include "paint_manager.h"
#include "skin_resources.h"

CButtonUI::CButtonUI() {
  align_ = ui::Align::Center;
}

LPCWSTR CButtonUI::GetClass() const {
  return L"Button";
}

void* CButtonUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Button") == 0) return this;
  return CLabelUI::GetInterface(name);
}

bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (manager_ != nullptr) manager_->SendNotify(this, L"click");
  return true;
}

int CButtonUI::CurrentState() const {
  if (!IsEnabled()) return 3;
  if (pushed_ && hot_) return 2;
  return hot_ ? 1 : 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
  if (!IsEnabled() && event.Type != UIEvent::SetCursor) {
    CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEvent::MouseEnter:
      hot_ = true;
      Invalidate();
      return;
    case UIEvent::MouseLeave:
      hot_ = false;
      Invalidate();
      return;
    case UIEvent::ButtonDown:
    case UIEvent::DoubleClick:
      pushed_ = true;
      hot_ = true;
      Invalidate();
      return;
    case UIEvent::MouseMove:
      if (pushed_) {
        bool inside = PtInRect(&pos_, event.ptMouse) != 0;
        if (inside != hot_) {
          hot_ = inside;
          Invalidate();
        }
      }
      return;
    case UIEvent::ButtonUp:
      if (pushed_) {
        pushed_ = false;
        Invalidate();
        if (PtInRect(&pos_, event.ptMouse)) Activate();
      }
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

void CButtonUI::PaintBkColor(Gdiplus::Graphics& g) {
  int state = CurrentState();
  if (state == 2 && pushedBkColor_ != 0) {
    PaintFill(g, pushedBkColor_);
  } else if ((state == 1 || state == 2) && hotBkColor_ != 0) {
    PaintFill(g, hotBkColor_);
  } else {
    CLabelUI::PaintBkColor(g);
  }
}

void CButtonUI::PaintStatusImage(Gdiplus::Graphics& g) {
  if (states_.IsEmpty() || stateCount_ <= 0) return;
  Gdiplus::Bitmap* bitmap = SkinResources::Get().GetImage(states_.file);
  if (bitmap == nullptr) return;
  int width = static_cast<int>(bitmap->GetWidth());
  int height = static_cast<int>(bitmap->GetHeight()) / stateCount_;
  int state = CurrentState();
  if (state >= stateCount_) state = 0;  // no disabled picture: the normal one
  ImageRef part = states_;
  part.hasSource = true;
  part.source = ui::Edges{0, height * state, width, height * (state + 1)};
  DrawImage(g, part, pos_);
}

void CButtonUI::PaintBorder(Gdiplus::Graphics& g) {
  CLabelUI::PaintBorder(g);
  if (IsFocused() && manager_ != nullptr && manager_->ShowsFocusCues()) {
    RECT ring = pos_;
    InflateRect(&ring, -1, -1);
    ui::DrawFrame(g, ring, 0xB0FFFFFF, 1, Scale(3), Scale(3));
  }
}

uint32_t CButtonUI::CurrentTextColor() const {
  int state = CurrentState();
  if (state == 2 && pushedTextColor_ != 0) return pushedTextColor_;
  if ((state == 1 || state == 2) && hotTextColor_ != 0) return hotTextColor_;
  return CLabelUI::CurrentTextColor();
}

void CButtonUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  std::wstring text = value;
  uint32_t color;
  int number;
  if (key == L"states") {
    states_.file = text;
  } else if (key == L"state-count" && ui::ParseInt(text, &number) && number > 0) {
    stateCount_ = number;
  } else if (key == L"hot-background" && ui::ParseColor(text, &color)) {
    hotBkColor_ = color;
  } else if (key == L"pushed-background" && ui::ParseColor(text, &color)) {
    pushedBkColor_ = color;
  } else if (key == L"hot-text-color" && ui::ParseColor(text, &color)) {
    hotTextColor_ = color;
  } else if (key == L"pushed-text-color" && ui::ParseColor(text, &color)) {
    pushedTextColor_ = color;
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

LPCWSTR COptionUI::GetClass() const {
  return L"Option";
}

void* COptionUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Option") == 0) return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::Selected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  CPaintManagerUI::DispatchScope scope(manager_);
  if (selected_ && !group_.empty() && manager_ != nullptr && manager_->GetRoot() != nullptr) {
    // Their notifications go out after the walk: a receiver may change the tree.
    std::vector<COptionUI*> others;
    manager_->GetRoot()->ForEach([this, &others](CControlUI* control) {
      auto* other = static_cast<COptionUI*>(control->GetInterface(L"Option"));
      if (other != nullptr && other != this && other->group_ == group_) others.push_back(other);
    });
    for (COptionUI* other : others) other->Selected(false);
  }
  Invalidate();
  NotifyAccessibleEvent(this, EVENT_OBJECT_STATECHANGE);
  if (manager_ != nullptr) manager_->SendNotify(this, L"selectchanged");
}

bool COptionUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // A receiver of "selectchanged" may remove this option, which leaves the window but stays
  // alive until its "click" has been handled too.
  CPaintManagerUI* manager = manager_;
  CPaintManagerUI::DispatchScope scope(manager);
  Selected(group_.empty() ? !selected_ : true);
  if (manager != nullptr) manager->SendNotify(this, L"click");
  return true;
}

void COptionUI::PaintStatusImage(Gdiplus::Graphics& g) {
  CButtonUI::PaintStatusImage(g);
  if (checkImage_.IsEmpty()) return;
  Gdiplus::Bitmap* bitmap = SkinResources::Get().GetImage(checkImage_.file);
  if (bitmap == nullptr) return;
  int side = static_cast<int>(bitmap->GetWidth());
  int row = selected_ ? 1 : 0;
  ImageRef box = checkImage_;
  box.hasSource = true;
  box.source = ui::Edges{0, side * row, side, side * (row + 1)};
  int size = Scale(side);
  int top = pos_.top + (pos_.bottom - pos_.top - size) / 2;
  DrawImage(g, box, RECT{pos_.left, top, pos_.left + size, top + size});
}

uint32_t COptionUI::CurrentTextColor() const {
  if (selected_ && selectedTextColor_ != 0 && IsEnabled()) return selectedTextColor_;
  return CButtonUI::CurrentTextColor();
}

void COptionUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  std::wstring text = value;
  bool flag;
  uint32_t color;
  if (key == L"selected" && ui::ParseBool(text, &flag)) {
    selected_ = flag;  // the initial state; no notification while the layout is built
    Invalidate();
  } else if (key == L"group") {
    group_ = text;
  } else if (key == L"check-image") {
    checkImage_.file = text;
  } else if (key == L"selected-text-color" && ui::ParseColor(text, &color)) {
    selectedTextColor_ = color;
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}
