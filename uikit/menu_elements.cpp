#include "menu_elements.h"

LPCWSTR CMenuUI::GetClass() const {
  return L"Menu";
}

void* CMenuUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"Menu") == 0) return this;
  return CVerticalLayoutUI::GetInterface(name);
}

LPCWSTR CMenuElementUI::GetClass() const {
  return L"MenuElement";
}

void* CMenuElementUI::GetInterface(LPCWSTR name) {
  if (wcscmp(name, L"MenuElement") == 0) return this;
  return CContainerUI::GetInterface(name);
}

CMenuElementUI* CMenuElementUI::Enclosing(CControlUI* control) {
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (void* element = c->GetInterface(L"MenuElement"))
      return static_cast<CMenuElementUI*>(element);
  }
  return nullptr;
}
