// Shared pieces of the kit's window tests: the embedded skin, a notification recorder, a
// window built from layout text the way the client's main window builds its own, the folder
// the rendered pictures are kept in, and a screen reader's view of a window.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "paint_manager.h"
#include "skin_preview.h"
#include "window_wnd.h"

// Loads the test program's own skin resource once.
void UseTestSkin();

struct Recorded {
  std::wstring type;
  std::wstring sender;
};

// Records what controls report, leaving out the focus changes that every press brings.
class NotifyRecorder : public INotifyUI {
 public:
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == L"setfocus" || msg.sType == L"killfocus") return;
    seen.push_back(Recorded{msg.sType, msg.pSender != nullptr ? msg.pSender->GetName() : L""});
  }
  std::vector<Recorded> seen;
};

// Opens layout in preview (on tab, with rows list rows when asked) with recorder hearing its
// notifications.
bool OpenRecorded(SkinPreview& preview, NotifyRecorder& recorder, const wchar_t* layout,
                  int tab = -1, int rows = 0);

// A top-level window whose tree comes from layout text instead of the archive.
class TextLayoutWindow : public CWindowWnd {
 public:
  explicit TextLayoutWindow(std::string xml) : xml_(std::move(xml)) {}
  ~TextLayoutWindow() override;
  bool Open(int width, int height);
  CPaintManagerUI& Manager() { return manager_; }

 protected:
  LPCWSTR GetWindowClassName() const override { return L"UikitTextLayoutWindow"; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::string xml_;
  CPaintManagerUI manager_;
};

// Saves a picture as build/screenshots/<name>.png for a person to look at.
void KeepPicture(const Snapshot& snapshot, const std::wstring& name);

// The colour distance between two pixels: the largest difference of one channel.
int ColorDistance(uint32_t a, uint32_t b);

struct ComRelease {
  void operator()(IUnknown* object) const {
    if (object != nullptr) object->Release();
  }
};
using AccessibleRef = std::unique_ptr<IAccessible, ComRelease>;

// The window's client object as a screen reader asks for it; null when there is none.
AccessibleRef WindowAccessible(HWND window);
// object's children as a client reads them (AccessibleChildren); a child that is no object of its
// own is null.
std::vector<AccessibleRef> AccChildren(IAccessible* object);
// The first object at or under root, depth first, that match accepts.
AccessibleRef FindAccessible(IAccessible* root, const std::function<bool(IAccessible*)>& match);
AccessibleRef FindAccessible(IAccessible* root, const std::wstring& name, LONG role);
// An object's own properties: empty, or -1 for role and state, when it does not answer.
std::wstring AccName(IAccessible* object);
std::wstring AccValue(IAccessible* object);
std::wstring AccDescription(IAccessible* object);
LONG AccRole(IAccessible* object);
LONG AccState(IAccessible* object);
HRESULT AccDoDefaultAction(IAccessible* object);
