#include "edit.h"

#include "handle_owners.h"
#include "paint_manager.h"
#include "skin_resources.h"

LPCWSTR CEditUI::GetClass() const {
  return L"Edit";
}

void* CEditUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Edit") == 0) return this;
  return CHostedControlUI::GetInterface(name);
}

void CEditUI::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (window_ != nullptr) SendMessageW(window_, EM_SETREADONLY, readOnly, 0);
}

DWORD CEditUI::WindowStyle() const {
  return ES_AUTOHSCROLL | (readOnly_ ? ES_READONLY : 0) | (multiline_ ? ES_MULTILINE : 0);
}

RECT CEditUI::ChildRect() const {
  RECT rc = CHostedControlUI::ChildRect();
  if (multiline_ || manager_ == nullptr) return rc;
  // A single-line edit draws its text at the top: size it to one line, centred in the field.
  TEXTMETRICW metrics = {};
  const WindowDc screen(nullptr);
  HGDIOBJ previous =
      SelectObject(screen.Get(), SkinResources::Get().GetHFont(font_, manager_->GetDpi()));
  GetTextMetricsW(screen.Get(), &metrics);
  SelectObject(screen.Get(), previous);
  int line = metrics.tmHeight + 2;
  int height = rc.bottom - rc.top;
  if (line < height) {
    rc.top += (height - line) / 2;
    rc.bottom = rc.top + line;
  }
  return rc;
}

void CEditUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
  bool flag;
  if (wcscmp(name, L"readonly") == 0 && ui::ParseBool(value, &flag)) {
    SetReadOnly(flag);
  } else {
    CHostedControlUI::SetAttribute(name, value);
  }
}
