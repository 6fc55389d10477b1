#include "control.h"

#include <climits>

#include "gdiplus_include.h"

#include "control_accessible.h"
#include "paint_manager.h"
#include "render.h"
#include "skin_resources.h"

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  if (manager_ != nullptr) manager_->ReapObjects(this);
  // A client may hold the object for as long as it likes: it must not reach this control.
  if (accessible_ != nullptr) {
    accessible_->Detach();
    accessible_->Release();
  }
}

IAccessible* CControlUI::GetAccessible() {
  if (accessible_ == nullptr) accessible_ = new ControlAccessible(this);
  return accessible_;
}

LONG CControlUI::GetAccessibleId() {
  static LONG lastId = 0;
  if (accessibleId_ == 0) {
    lastId = lastId == LONG_MAX ? 1 : lastId + 1;
    accessibleId_ = lastId;
  }
  return accessibleId_;
}

LPCWSTR CControlUI::GetClass() const {
  return L"Control";
}

void* CControlUI::GetInterface(LPCWSTR name) {
  return wcscmp(name, L"Control") == 0 ? this : nullptr;
}

void CControlUI::SetText(const std::wstring& text) {
  if (text_ == text) return;
  const bool wasEmpty = text_.empty();
  text_ = text;
  Invalidate();
  NotifyAccessibleTextChange(this, wasEmpty);
}

void CControlUI::SetToolTip(const std::wstring& text) {
  if (toolTip_ == text) return;
  toolTip_ = text;
  if (manager_ != nullptr) manager_->ToolTipChanged(this);
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  manager_ = manager;
  parent_ = parent;
  if (init && manager_ != nullptr) DoInit();
}

void CControlUI::ForEach(const std::function<void(CControlUI*)>& visit) {
  visit(this);
}

CControlUI* CControlUI::FindControl(const std::wstring& name) {
  return name_ == name ? this : nullptr;
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
  if (!IsVisible() || !mouseEnabled_ || !PtInRect(&pos_, pt)) return nullptr;
  return this;
}

void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  bool wasVisible = IsVisible();
  visible_ = visible;
  if (!visible && manager_ != nullptr) manager_->ReapObjects(this, /*keepTimers=*/true);
  if (wasVisible != IsVisible()) {
    NeedParentUpdate();
    NotifyAccessibleEvent(this, EVENT_OBJECT_STATECHANGE);
    if (parent_ != nullptr) NotifyAccessibleEvent(parent_, EVENT_OBJECT_REORDER);
  }
}

void CControlUI::SetInternVisible(bool visible) {
  internVisible_ = visible;
  if (!visible && manager_ != nullptr) manager_->ReapObjects(this, /*keepTimers=*/true);
}

void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
  NotifyAccessibleEvent(this, EVENT_OBJECT_STATECHANGE);
}

bool CControlUI::IsFocused() const {
  return manager_ != nullptr && manager_->GetFocus() == this;
}

void CControlUI::SetFocus() {
  if (manager_ != nullptr) manager_->SetFocus(this);
}

bool CControlUI::Activate() {
  return IsVisible() && IsEnabled();
}

void CControlUI::SetPos(RECT rc) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  Invalidate();
  pos_ = rc;
  Invalidate();
}

void CControlUI::SetFixedWidth(int width) {
  if (width < 0 || fixedWidth_ == width) return;
  fixedWidth_ = width;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int height) {
  if (height < 0 || fixedHeight_ == height) return;
  fixedHeight_ = height;
  NeedParentUpdate();
}

void CControlUI::SetMargin(const ui::Edges& margin) {
  margin_ = margin;
  NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE) {
  return SIZE{Scale(fixedWidth_), Scale(fixedHeight_)};
}

int CControlUI::Scale(int length) const {
  return ui::ScaleForDpi(length, manager_ != nullptr ? manager_->GetDpi() : 96);
}

void CControlUI::SetBkColor(uint32_t argb) {
  if (bkColor_ == argb) return;
  bkColor_ = argb;
  Invalidate();
}

void CControlUI::Invalidate() {
  if (manager_ != nullptr && IsVisible()) manager_->Invalidate(pos_);
}

void CControlUI::NeedParentUpdate() {
  if (manager_ != nullptr) manager_->NeedUpdate();
  Invalidate();
}

void CControlUI::DoPaint(Gdiplus::Graphics& g, const RECT&) {
  PaintBkColor(g);
  PaintBkImage(g);
  PaintStatusImage(g);
  PaintText(g);
  PaintBorder(g);
}

void CControlUI::PaintBkColor(Gdiplus::Graphics& g) {
  PaintFill(g, bkColor_);
}

void CControlUI::PaintFill(Gdiplus::Graphics& g, uint32_t argb) {
  ui::FillArea(g, pos_, argb, Scale(cornerRadius_.x), Scale(cornerRadius_.y));
}

void CControlUI::PaintBkImage(Gdiplus::Graphics& g) {
  DrawImage(g, bkImage_, pos_);
}

void CControlUI::PaintBorder(Gdiplus::Graphics& g) {
  ui::DrawFrame(g, pos_, borderColor_, Scale(borderSize_), Scale(cornerRadius_.x),
                Scale(cornerRadius_.y));
}

void CControlUI::DrawImage(Gdiplus::Graphics& g, const ImageRef& image, const RECT& dest) {
  if (image.IsEmpty()) return;
  Gdiplus::Bitmap* bitmap = SkinResources::Get().GetImage(image.file);
  if (bitmap == nullptr) return;
  float scale = (manager_ != nullptr ? manager_->GetDpi() : 96) / 96.0f;
  ui::DrawPicture(g, *bitmap, dest, image.hasSource, image.source, image.corners, scale);
}

void CControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEvent::SetCursor && cursor_ != UICursor::Default) {
    ::SetCursor(LoadCursorW(nullptr, cursor_ == UICursor::Hand ? IDC_HAND : IDC_ARROW));
    return;
  }
  // Events a control does not use go to its parent: a wheel over a label scrolls its list.
  if (parent_ != nullptr && event.Type != UIEvent::MouseEnter &&
      event.Type != UIEvent::MouseLeave && event.Type != UIEvent::Timer) {
    parent_->DoEvent(event);
  }
}

void CControlUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  std::wstring text = value;
  bool flag;
  int number;
  ui::Pair pair;
  ui::Edges edges;
  uint32_t color;
  if (key == L"name") {
    name_ = text;
  } else if (key == L"text") {
    SetText(text);
  } else if (key == L"tooltip") {
    toolTip_ = text;
  } else if (key == L"accessible-name") {
    accessibleName_ = text;
  } else if (key == L"width" && ui::ParseInt(text, &number)) {
    SetFixedWidth(number);
  } else if (key == L"height" && ui::ParseInt(text, &number)) {
    SetFixedHeight(number);
  } else if (key == L"at" && ui::ParsePair(text, &pair)) {
    float_ = true;
    floatAt_ = pair;
  } else if (key == L"margin" && ui::ParseEdges(text, &edges)) {
    SetMargin(edges);
  } else if (key == L"visible" && ui::ParseBool(text, &flag)) {
    SetVisible(flag);
  } else if (key == L"enabled" && ui::ParseBool(text, &flag)) {
    SetEnabled(flag);
  } else if (key == L"mouse" && ui::ParseBool(text, &flag)) {
    mouseEnabled_ = flag;
  } else if (key == L"background" && ui::ParseColor(text, &color)) {
    SetBkColor(color);
  } else if (key == L"corner-radius" && ui::ParsePair(text, &pair)) {
    cornerRadius_ = pair;
  } else if (key == L"border-color" && ui::ParseColor(text, &color)) {
    borderColor_ = color;
  } else if (key == L"border-size" && ui::ParseInt(text, &number)) {
    borderSize_ = number;
  } else if (key == L"image") {
    bkImage_.file = text;
  } else if (key == L"image-source" && ui::ParseEdges(text, &edges)) {
    bkImage_.hasSource = true;
    bkImage_.source = edges;
  } else if (key == L"image-corners" && ui::ParseEdges(text, &edges)) {
    bkImage_.corners = edges;
  } else if (key == L"cursor") {
    cursor_ = text == L"hand"    ? UICursor::Hand
              : text == L"arrow" ? UICursor::Arrow
                                 : UICursor::Default;
  }
}
