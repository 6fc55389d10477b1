// Shared pieces of the kit's window tests: the embedded skin, a notification recorder, a
// window built from layout text the way the client's main window builds its own, and the
// folder the rendered pictures are kept in.
#pragma once

#include <windows.h>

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
