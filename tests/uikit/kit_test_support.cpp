/*
 * Opens real windows for the tests and reads them back as pixels or through Active Accessibility.
 * Creating a layout window sends WM_CREATE, which builds the control tree inside that call; later
 * messages go to the paint manager first. The accessibility helpers hand out owning references, so
 * callers never call Release themselves, and they turn a failed query into null, an empty string
 * or -1.
 */
#include "kit_test_support.h"

#include <cstdlib>

#include "dialog_builder.h"

void UseTestSkin() {
  // The static initializer runs on the first call only, and its result is not checked. An instance
  // handle that is already set is kept.
  static bool loaded = SkinPreview::UseEmbeddedSkin();
  (void)loaded;
  if (CPaintManagerUI::GetInstance() == nullptr) {
    CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  }
}

bool OpenRecorded(SkinPreview& preview, NotifyRecorder& recorder, const wchar_t* layout, int tab,
                  int rows) {
  PreviewRequest request;
  request.layout = layout;
  request.tab = tab;
  request.rows = rows;
  if (!preview.Open(request)) return false;
  // Added after opening, so whatever controls report while the layout is built is not recorded.
  preview.Manager().AddNotifier(&recorder);
  return true;
}

TextLayoutWindow::~TextLayoutWindow() {
  // Destroying the window here, not in the base destructor, lets its last messages still reach
  // this class's HandleMessage while manager_ exists.
  if (GetHWND() != nullptr) DestroyWindow(GetHWND());
}

bool TextLayoutWindow::Open(int width, int height) {
  UseTestSkin();
  // WM_CREATE is handled before this returns; a -1 from there makes it return null, so a tree that
  // fails to attach makes Open fail.
  if (Create(nullptr, L"layout", WS_POPUP, WS_EX_TOPMOST, 40, 40, width, height) == nullptr) {
    return false;
  }
  ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
  // Sends any pending WM_PAINT at once, without a message loop.
  UpdateWindow(GetHWND());
  return true;
}

LRESULT TextLayoutWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    manager_.Init(GetHWND());
    CControlUI* root = CDialogBuilder().CreateFromText(xml_, &manager_);
    return manager_.AttachDialog(root) ? 0 : -1;
  }
  LRESULT result = 0;
  if (manager_.PreMessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

void KeepPicture(const Snapshot& snapshot, const std::wstring& name) {
  std::wstring folder = L"Z:" KORVESSA_SCREENSHOT_DIR;
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  // Creates only the last folder of the path, so its parents must exist; an already existing
  // folder is fine.
  CreateDirectoryW(folder.c_str(), nullptr);
  snapshot.SavePng(folder + L"\\" + name + L".png");
}

int ColorDistance(uint32_t a, uint32_t b) {
  int distance = 0;
  // Shifts 0, 8 and 16 cover the low three bytes; the top byte is ignored. 0x102030 against
  // 0x132010 differs by 32, 0 and 3, giving 32.
  for (int shift = 0; shift < 24; shift += 8) {
    int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    if (d > distance) distance = d;
  }
  return distance;
}

AccessibleRef WindowAccessible(HWND window) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object)))) {
    return nullptr;
  }
  return AccessibleRef(object);
}

std::vector<AccessibleRef> AccChildren(IAccessible* object) {
  std::vector<AccessibleRef> children;
  long count = 0;
  if (FAILED(object->get_accChildCount(&count)) || count <= 0) return children;
  // Zeroed elements are VT_EMPTY. Fewer children than asked for still counts as success, hence the
  // loop to obtained.
  std::vector<VARIANT> got(static_cast<size_t>(count));
  long obtained = 0;
  if (FAILED(AccessibleChildren(object, 0, count, got.data(), &obtained))) return children;
  for (long i = 0; i < obtained; ++i) {
    VARIANT& child = got[static_cast<size_t>(i)];
    IAccessible* accessible = nullptr;
    if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      // Takes a reference of its own, which outlives the VariantClear below.
      child.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&accessible));
    }
    children.emplace_back(accessible);
    VariantClear(&child);
  }
  return children;
}

AccessibleRef FindAccessible(IAccessible* root, const std::function<bool(IAccessible*)>& match) {
  if (root == nullptr) return nullptr;
  if (match(root)) {
    // root is only borrowed; the extra reference balances the Release made by the returned
    // pointer.
    root->AddRef();
    return AccessibleRef(root);
  }
  for (AccessibleRef& child : AccChildren(root)) {
    // Null children are passed on too and end at the null check above.
    if (AccessibleRef found = FindAccessible(child.get(), match)) return found;
  }
  return nullptr;
}

AccessibleRef FindAccessible(IAccessible* root, const std::wstring& name, LONG role) {
  return FindAccessible(root, [&](IAccessible* object) {
    return AccRole(object) == role && AccName(object) == name;
  });
}

namespace {

VARIANT Self() {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

std::wstring TakeString(HRESULT result, BSTR text) {
  std::wstring taken = SUCCEEDED(result) && text != nullptr ? std::wstring(text) : std::wstring();
  // The caller owns the returned string, so it is freed once copied; null is allowed.
  SysFreeString(text);
  return taken;
}

}  // namespace

std::wstring AccName(IAccessible* object) {
  BSTR text = nullptr;
  HRESULT result = object->get_accName(Self(), &text);
  return TakeString(result, text);
}

std::wstring AccValue(IAccessible* object) {
  BSTR text = nullptr;
  HRESULT result = object->get_accValue(Self(), &text);
  return TakeString(result, text);
}

std::wstring AccDescription(IAccessible* object) {
  BSTR text = nullptr;
  HRESULT result = object->get_accDescription(Self(), &text);
  return TakeString(result, text);
}

LONG AccRole(IAccessible* object) {
  VARIANT role;
  VariantInit(&role);
  if (FAILED(object->get_accRole(Self(), &role)) || role.vt != VT_I4) return -1;
  return role.lVal;
}

LONG AccState(IAccessible* object) {
  VARIANT state;
  VariantInit(&state);
  // -1 has every bit set, so rule it out before testing single state flags.
  if (FAILED(object->get_accState(Self(), &state)) || state.vt != VT_I4) return -1;
  return state.lVal;
}

HRESULT AccDoDefaultAction(IAccessible* object) {
  return object->accDoDefaultAction(Self());
}
