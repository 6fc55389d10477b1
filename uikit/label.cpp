#include "label.h"

#include "gdiplus_include.h"

#include <vector>

#include "paint_manager.h"
#include "skin_resources.h"

namespace {

ui::Align ParseAlign(const std::wstring& text, ui::Align fallback) {
  if (text == L"left" || text == L"top") return ui::Align::Near;
  if (text == L"center") return ui::Align::Center;
  if (text == L"right" || text == L"bottom") return ui::Align::Far;
  return fallback;
}

struct Run {
  std::wstring text;
  bool bold;
};

// Splits "<b>…</b>" markup into plain and bold runs; any other text, including an unmatched
// tag, is shown as written.
std::vector<Run> SplitBoldRuns(const std::wstring& text) {
  std::vector<Run> runs;
  size_t at = 0;
  while (at < text.size()) {
    size_t open = text.find(L"<b>", at);
    size_t close = open == std::wstring::npos ? open : text.find(L"</b>", open + 3);
    if (close == std::wstring::npos) {
      runs.push_back(Run{text.substr(at), false});
      break;
    }
    if (open > at) runs.push_back(Run{text.substr(at, open - at), false});
    runs.push_back(Run{text.substr(open + 3, close - open - 3), true});
    at = close + 4;
  }
  return runs;
}

}  // namespace

CLabelUI::CLabelUI() = default;
CLabelUI::~CLabelUI() = default;

LPCWSTR CLabelUI::GetClass() const {
  return L"Label";
}

void* CLabelUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Label") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetFont(int id) {
  font_ = id;
  Invalidate();
}

void CLabelUI::SetTextColor(uint32_t argb) {
  textColor_ = argb;
  Invalidate();
}

uint32_t CLabelUI::CurrentTextColor() const {
  return IsEnabled() ? textColor_ : disabledTextColor_;
}

ui::TextStyle CLabelUI::MakeTextStyle() const {
  ui::TextStyle style;
  unsigned dpi = manager_ != nullptr ? manager_->GetDpi() : 96;
  style.font = SkinResources::Get().GetFont(font_, dpi);
  style.color = CurrentTextColor();
  style.align = align_;
  style.valign = valign_;
  style.multiline = multiline_;
  return style;
}

RECT CLabelUI::TextRect() const {
  RECT rc = pos_;
  rc.left += Scale(textInset_.left);
  rc.top += Scale(textInset_.top);
  rc.right -= Scale(textInset_.right);
  rc.bottom -= Scale(textInset_.bottom);
  return rc;
}

void CLabelUI::PaintText(Gdiplus::Graphics& g) {
  ui::DrawTextIn(g, GetText(), TextRect(), MakeTextStyle());
}

void CLabelUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  std::wstring key = name;
  std::wstring text = value;
  int number;
  uint32_t color;
  bool flag;
  ui::Edges edges;
  if (key == L"font" && ui::ParseInt(text, &number)) {
    SetFont(number);
  } else if (key == L"text-color" && ui::ParseColor(text, &color)) {
    SetTextColor(color);
  } else if (key == L"disabled-text-color" && ui::ParseColor(text, &color)) {
    disabledTextColor_ = color;
  } else if (key == L"align") {
    align_ = ParseAlign(text, align_);
  } else if (key == L"valign") {
    valign_ = ParseAlign(text, valign_);
  } else if (key == L"text-inset" && ui::ParseEdges(text, &edges)) {
    textInset_ = edges;
  } else if (key == L"multiline" && ui::ParseBool(text, &flag)) {
    multiline_ = flag;
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

LPCWSTR CTextUI::GetClass() const {
  return L"Text";
}

void* CTextUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Text") == 0) return this;
  return CLabelUI::GetInterface(name);
}

void CTextUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  bool flag;
  if (wcscmp(name, L"html") == 0 && ui::ParseBool(value, &flag)) {
    html_ = flag;
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CTextUI::PaintText(Gdiplus::Graphics& g) {
  if (!html_) {
    CLabelUI::PaintText(g);
    return;
  }
  ui::TextStyle plain = MakeTextStyle();
  unsigned dpi = manager_ != nullptr ? manager_->GetDpi() : 96;
  ui::TextStyle bold = plain;
  bold.font = SkinResources::Get().GetFont(font_, dpi, true);

  std::vector<Run> runs = SplitBoldRuns(GetText());
  std::vector<int> widths;
  int total = 0;
  for (const Run& run : runs) {
    widths.push_back(ui::MeasureText(g, run.text, run.bold ? bold : plain, 0).cx);
    total += widths.back();
  }
  RECT rc = TextRect();
  int x = plain.align == ui::Align::Center ? rc.left + (rc.right - rc.left - total) / 2
          : plain.align == ui::Align::Far  ? rc.right - total
                                           : rc.left;
  for (size_t i = 0; i < runs.size(); ++i) {
    ui::TextStyle style = runs[i].bold ? bold : plain;
    style.align = ui::Align::Near;
    style.multiline = false;
    ui::DrawTextIn(g, runs[i].text, RECT{x, rc.top, x + widths[i] + 1, rc.bottom}, style);
    x += widths[i];
  }
}
