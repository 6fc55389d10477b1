// CShadowWnd: the soft drop shadow around a borderless window, drawn in a layered window that
// sits just behind its host and follows it. Its picture is the layout's shadow image when the
// skin holds one, otherwise a blurred rounded outline computed here.
#pragma once

#include <windows.h>

#include <string>

class CShadowWnd {
 public:
  CShadowWnd() = default;
  ~CShadowWnd();
  CShadowWnd(const CShadowWnd&) = delete;
  CShadowWnd& operator=(const CShadowWnd&) = delete;

  // size and corners in window pixels.
  bool Create(HWND host, int size, const RECT& corners, const std::wstring& image);
  // Follows the host's position, size, visibility and place in the z-order.
  void Update();
  // Takes a new size and corners (window pixels; the host's DPI changed) and redraws.
  void Rescale(int size, const RECT& corners);
  HWND GetHWND() const { return window_; }

 private:
  void Repaint(int width, int height);

  HWND host_ = nullptr;
  HWND window_ = nullptr;
  int size_ = 0;
  RECT corners_ = {0, 0, 0, 0};
  std::wstring image_;
  SIZE painted_ = {0, 0};
};
