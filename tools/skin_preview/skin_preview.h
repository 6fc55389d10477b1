// A layout of the embedded skin shown in a real window and photographed: what skin-preview.exe
// saves for designers and what the rendering tests sample. An agreement layout shows its
// agreement text as the client's agreement window does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "paint_manager.h"

struct PreviewRequest {
  std::wstring layout;
  int tab = -1;       // page of the layout's first Tabs control to show
  int rows = 0;       // rows of "DownLoadList.xml" put into the layout's first List
  int rowStatus = 0;  // their look: 0 new, 1 downloading, 2 finished, 3 paused, 4 stopped
  float percent = 0;  // their progress while downloading or paused
  std::vector<std::wstring> show;                            // controls made visible
  std::vector<std::pair<std::wstring, std::wstring>> texts;  // control, text
  std::vector<std::pair<std::wstring, int>> values;          // progress bar, value
  std::wstring hover;                                        // the control the pointer rests on
  std::wstring press;  // the control the left button is held down on
  unsigned dpi = 0;    // 0: the monitor's
};

struct Snapshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xFFRRGGBB, row by row from the top

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool SavePng(const std::wstring& path) const;
};

// Handles this thread's messages for about milliseconds.
void PumpMessages(DWORD milliseconds);
// The window's pixels as it shows them now, its child windows included.
bool CaptureWindow(HWND window, Snapshot* snapshot);

class SkinPreview {
 public:
  SkinPreview();
  ~SkinPreview();
  SkinPreview(const SkinPreview&) = delete;
  SkinPreview& operator=(const SkinPreview&) = delete;

  // Makes the module's embedded skin the kit's archive. False when the module has none.
  static bool UseEmbeddedSkin();

  // Builds the layout in a top-most window on the screen and applies the request. False when
  // the layout cannot be built.
  bool Open(const PreviewRequest& request);
  CPaintManagerUI& Manager();
  HWND Window() const;
  // The pointer rests on (or presses) the centre of the named control.
  bool Hover(const std::wstring& name);
  bool Press(const std::wstring& name);
  bool Click(const std::wstring& name);
  // The window's pixels as the screen shows them now.
  bool Capture(Snapshot* snapshot);

 private:
  class PreviewWindow;
  std::unique_ptr<PreviewWindow> window_;
};
