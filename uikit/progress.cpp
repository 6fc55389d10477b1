/*
 * A label with a bar behind its range: the value is kept between min and max, and the filled part
 * grows from the left edge in proportion to it. Painting derives the fill from the current values
 * each time, so no width is stored.
 */
#include "progress.h"

#include <algorithm>

#include "control_accessible.h"
#include "render.h"

CProgressUI::CProgressUI() {
  align_ = ui::Align::Center;
}

LPCWSTR CProgressUI::GetClass() const {
  return L"Progress";
}

void* CProgressUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Progress") == 0) return this;
  return CLabelUI::GetInterface(name);
}

void CProgressUI::SetValue(int value) {
  value = std::max(min_, std::min(value, max_));
  // An unchanged value, after clamping, causes neither a repaint nor an accessibility event.
  if (value == value_) return;
  value_ = value;
  Invalidate();
  NotifyAccessibleEvent(this, EVENT_OBJECT_VALUECHANGE);
}

RECT CProgressUI::FillRect() const {
  RECT rc = pos_;
  // An empty range would divide by zero below; the zero-width result makes PaintStatusImage draw
  // nothing.
  if (max_ <= min_) return RECT{rc.left, rc.top, rc.left, rc.bottom};
  long long width = rc.right - rc.left;
  // With range 50 to 150, value 75 and width 200, this is 200 * 25 / 100 = 50 pixels.
  rc.right = rc.left + static_cast<LONG>(width * (value_ - min_) / (max_ - min_));
  return rc;
}

void CProgressUI::PaintStatusImage(Gdiplus::Graphics& g) {
  RECT fill = FillRect();
  if (fill.right <= fill.left) return;
  ui::FillArea(g, fill, fillColor_, 0, 0);
  DrawImage(g, fillImage_, fill);
}

void CProgressUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  std::wstring text = value;
  int number;
  uint32_t color;
  // Attributes take effect in the order given: a value set before a larger max is clamped to the
  // old max.
  if (key == L"min" && ui::ParseInt(text, &number)) {
    min_ = number;
    max_ = std::max(max_, min_);
    value_ = std::max(value_, min_);
  } else if (key == L"max" && ui::ParseInt(text, &number)) {
    max_ = std::max(number, min_);
    value_ = std::min(value_, max_);
  } else if (key == L"value" && ui::ParseInt(text, &number)) {
    SetValue(number);
  } else if (key == L"fill-image") {
    fillImage_.file = text;
  } else if (key == L"fill-color" && ui::ParseColor(text, &color)) {
    fillColor_ = color;
  } else {
    // Numbers or colours that fail to parse also end up here, under their own name.
    CLabelUI::SetAttribute(name, value);
  }
}
