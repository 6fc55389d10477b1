#include "kit_test_support.h"

#include <cstdlib>

#include "dialog_builder.h"

void UseTestSkin() {
  static bool loaded = SkinPreview::UseEmbeddedSkin();
  (void)loaded;
  if (CPaintManagerUI::GetInstance() == nullptr) {
    CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  }
}

TextLayoutWindow::~TextLayoutWindow() {
  if (GetHWND() != nullptr) DestroyWindow(GetHWND());
}

bool TextLayoutWindow::Open(int width, int height) {
  UseTestSkin();
  if (Create(nullptr, L"layout", WS_POPUP, WS_EX_TOPMOST, 40, 40, width, height) == nullptr) {
    return false;
  }
  ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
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
  CreateDirectoryW(folder.c_str(), nullptr);
  snapshot.SavePng(folder + L"\\" + name + L".png");
}

int ColorDistance(uint32_t a, uint32_t b) {
  int distance = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    if (d > distance) distance = d;
  }
  return distance;
}
