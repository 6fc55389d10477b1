#include "hosted_control.h"

#include <set>

#include "paint_manager.h"
#include "skin_resources.h"

namespace {
constexpr wchar_t kControlProperty[] = L"UikitHostedControl";

// The hosted controls of this thread that have a window. A window handle in a message may be
// any program's, and any program may give its own windows a property of this name: only a value
// found here is ever used as a control.
std::set<const CHostedControlUI*>& LiveControls() {
  thread_local std::set<const CHostedControlUI*> controls;
  return controls;
}
}  // namespace

CHostedControlUI::~CHostedControlUI() {
  if (window_ != nullptr) {
    LiveControls().erase(this);
    RemovePropW(window_, kControlProperty);
    DestroyWindow(window_);
  }
  brush_.Reset();
}

CHostedControlUI* CHostedControlUI::FromWindow(HWND window) {
  if (window == nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
    return nullptr;
  }
  auto* control = static_cast<CHostedControlUI*>(GetPropW(window, kControlProperty));
  if (LiveControls().count(control) == 0 || control->window_ != window) return nullptr;
  return control;
}

void* CHostedControlUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Hosted") == 0) return this;
  return CLabelUI::GetInterface(name);
}

COLORREF CHostedControlUI::ColorRefOf(uint32_t argb) {
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

std::wstring CHostedControlUI::GetText() const {
  if (window_ == nullptr) return CLabelUI::GetText();
  int length = GetWindowTextLengthW(window_);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int copied = GetWindowTextW(window_, &text[0], length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

void CHostedControlUI::SetText(const std::wstring& text) {
  CLabelUI::SetText(text);
  if (window_ != nullptr) SetWindowTextW(window_, text.c_str());
}

void CHostedControlUI::DoInit() {
  if (window_ != nullptr || manager_ == nullptr || manager_->GetPaintWindow() == nullptr) return;
  RECT rc = ChildRect();
  window_ =
      CreateWindowExW(0, WindowClass(), CLabelUI::GetText().c_str(),
                      WS_CHILD | WindowStyle() | (IsEnabled() ? 0 : WS_DISABLED), rc.left, rc.top,
                      rc.right - rc.left, rc.bottom - rc.top, manager_->GetPaintWindow(), nullptr,
                      CPaintManagerUI::GetInstance(), nullptr);
  if (window_ == nullptr) return;
  SetPropW(window_, kControlProperty, this);
  LiveControls().insert(this);
  fontDpi_ = manager_->GetDpi();
  ApplyFont(SkinResources::Get().GetHFont(font_, fontDpi_));
  OnWindowCreated();
  UpdateWindowVisibility();
}

void CHostedControlUI::ApplyFont(HFONT font) {
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

RECT CHostedControlUI::ChildRect() const {
  RECT rc = pos_;
  rc.left += Scale(textInset_.left);
  rc.top += Scale(textInset_.top);
  rc.right -= Scale(textInset_.right);
  rc.bottom -= Scale(textInset_.bottom);
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void CHostedControlUI::SetPos(RECT rc) {
  CLabelUI::SetPos(rc);
  if (window_ == nullptr) return;
  if (manager_ != nullptr && manager_->GetDpi() != fontDpi_) {
    fontDpi_ = manager_->GetDpi();
    ApplyFont(SkinResources::Get().GetHFont(font_, fontDpi_));
  }
  RECT child = ChildRect();
  SetWindowPos(window_, nullptr, child.left, child.top, child.right - child.left,
               child.bottom - child.top, SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateWindowVisibility();
}

void CHostedControlUI::UpdateWindowVisibility() {
  if (window_ == nullptr) return;
  bool shown = IsVisible() && pos_.right > pos_.left && pos_.bottom > pos_.top;
  ShowWindow(window_, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CHostedControlUI::SetVisible(bool visible) {
  CLabelUI::SetVisible(visible);
  UpdateWindowVisibility();
}

void CHostedControlUI::SetInternVisible(bool visible) {
  CLabelUI::SetInternVisible(visible);
  UpdateWindowVisibility();
}

void CHostedControlUI::SetEnabled(bool enabled) {
  CLabelUI::SetEnabled(enabled);
  if (window_ != nullptr) EnableWindow(window_, enabled);
}

void CHostedControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEvent::SetFocus && window_ != nullptr) {
    ::SetFocus(window_);
    return;
  }
  CLabelUI::DoEvent(event);
}

HBRUSH CHostedControlUI::OnCtlColor(HDC dc) {
  uint32_t background = GetBkColor() != 0 ? GetBkColor() : 0xFFFFFFFF;
  if (!brush_ || brushColor_ != background) {
    brush_.Reset();
    brush_.Reset(CreateSolidBrush(ColorRefOf(background)));
    brushColor_ = background;
  }
  ::SetTextColor(dc, ColorRefOf(CurrentTextColor()));
  ::SetBkColor(dc, ColorRefOf(background));
  return brush_.Get();
}
