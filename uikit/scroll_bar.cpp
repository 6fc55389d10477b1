#include "scroll_bar.h"

#include <algorithm>
#include <cstdlib>

#include "paint_manager.h"

namespace {
constexpr int kMinThumb = 20;
}

LPCWSTR CScrollBarUI::GetClass() const {
  return L"ScrollBar";
}

void* CScrollBarUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"ScrollBar") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetScrollRange(int range, int page) {
  range_ = std::max(0, range);
  page_ = std::max(0, page);
  pos_ = std::min(pos_, range_);
  Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos) {
  pos = std::max(0, std::min(pos, range_));
  if (pos_ == pos) return;
  pos_ = pos;
  Invalidate();
}

RECT CScrollBarUI::ThumbRect() const {
  RECT rc = GetPos();
  int track = rc.bottom - rc.top;
  if (range_ <= 0 || track <= 0) return rc;
  int thumb = std::max(Scale(kMinThumb),
                       static_cast<int>(static_cast<long long>(track) * page_ / (range_ + page_)));
  thumb = std::min(thumb, track);
  int top = rc.top + static_cast<int>(static_cast<long long>(track - thumb) * pos_ / range_);
  return RECT{rc.left, top, rc.right, top + thumb};
}

void CScrollBarUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CControlUI::SetManager(manager, parent, init);
  if (manager == nullptr) return;
  if (const auto* style = manager->GetDefaultAttributeList(L"ScrollBar")) {
    for (const auto& attribute : *style) {
      SetAttribute(attribute.first.c_str(), attribute.second.c_str());
    }
  }
}

SIZE CScrollBarUI::EstimateSize(SIZE) {
  return SIZE{Scale(width_), 0};
}

void CScrollBarUI::PaintBkImage(Gdiplus::Graphics& g) {
  DrawImage(g, track_, GetPos());
  if (range_ > 0) DrawImage(g, thumb_, ThumbRect());
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  if (owner_ == nullptr) return;
  switch (event.Type) {
    case UIEvent::ButtonDown: {
      RECT thumb = ThumbRect();
      if (PtInRect(&thumb, event.ptMouse)) {
        dragging_ = true;
        dragStartY_ = event.ptMouse.y;
        dragStartPos_ = pos_;
      } else if (event.ptMouse.y < thumb.top) {
        owner_->PageUp();
      } else {
        owner_->PageDown();
      }
      return;
    }
    case UIEvent::MouseMove:
      if (dragging_) {
        RECT thumb = ThumbRect();
        int travel = (GetPos().bottom - GetPos().top) - (thumb.bottom - thumb.top);
        if (travel > 0) {
          owner_->SetScrollPos(dragStartPos_ + static_cast<int>(static_cast<long long>(
                                                                    event.ptMouse.y - dragStartY_) *
                                                                range_ / travel));
        }
      }
      return;
    case UIEvent::ButtonUp:
      dragging_ = false;
      return;
    case UIEvent::ScrollWheel: {
      int delta = static_cast<short>(HIWORD(event.wParam));
      int notches = std::max(1, std::abs(delta) / WHEEL_DELTA);
      for (int i = 0; i < notches; ++i) delta > 0 ? owner_->LineUp() : owner_->LineDown();
      return;
    }
    default:
      CControlUI::DoEvent(event);
  }
}

void CScrollBarUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  std::wstring text = value;
  ui::Edges edges;
  int number;
  if (key == L"width" && ui::ParseInt(text, &number) && number > 0) {
    width_ = number;
  } else if (key == L"image") {
    track_.file = thumb_.file = text;
  } else if (key == L"track-source" && ui::ParseEdges(text, &edges)) {
    track_.hasSource = true;
    track_.source = edges;
  } else if (key == L"thumb-source" && ui::ParseEdges(text, &edges)) {
    thumb_.hasSource = true;
    thumb_.source = edges;
  } else if (key == L"image-corners" && ui::ParseEdges(text, &edges)) {
    track_.corners = thumb_.corners = edges;
  } else if (key != L"arrows") {
    // The bar never draws arrow buttons, so "arrows" needs no handling.
    CControlUI::SetAttribute(name, value);
  }
}
