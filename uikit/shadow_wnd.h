// CShadowWnd: the soft drop shadow around a borderless window, drawn in four layered windows,
// one for each side, that sit just behind their host and follow it. Its picture is the layout's
// shadow image when the skin holds one, otherwise a blurred rounded outline computed here. Only
// the bands around the host are held: a layered window as large as the host and its shadow
// would keep a picture of the whole window's size in memory for the pixels the host covers.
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

 private:
  // The four sides' places in the shadow's picture of width x height: top, bottom, left, right.
  void Bands(int width, int height, RECT bands[4]) const;
  void Repaint(int width, int height);

  HWND host_ = nullptr;
  HWND windows_[4] = {};
  int size_ = 0;
  RECT corners_ = {0, 0, 0, 0};
  std::wstring image_;
  SIZE painted_ = {0, 0};
};
