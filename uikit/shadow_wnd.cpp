#include "shadow_wnd.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "gdiplus_include.h"

#include "handle_owners.h"
#include "paint_manager.h"
#include "render.h"
#include "skin_resources.h"

namespace {

constexpr wchar_t kShadowClass[] = L"UikitShadow";
constexpr double kMaxAlpha = 0.45;

bool RegisterShadowClass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  if (GetClassInfoExW(CPaintManagerUI::GetInstance(), kShadowClass, &wc)) return true;
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = kShadowClass;
  return RegisterClassExW(&wc) != 0;
}

// Alpha of the built-in shadow at distance d outside the host's rounded outline.
double Falloff(double distance, int size) {
  if (distance <= 0) return kMaxAlpha;
  if (distance >= size) return 0;
  double t = 1.0 - distance / size;
  return kMaxAlpha * t * t;
}

}  // namespace

CShadowWnd::~CShadowWnd() {
  for (HWND window : windows_) {
    if (window != nullptr) DestroyWindow(window);
  }
}

bool CShadowWnd::Create(HWND host, int size, const RECT& corners, const std::wstring& image) {
  if (windows_[0] != nullptr || size <= 0 || !RegisterShadowClass()) return false;
  host_ = host;
  size_ = size;
  corners_ = corners;
  image_ = image;
  for (HWND& window : windows_) {
    // Owned by the host's owner (not the host), so it can stay below the host in the z-order.
    window =
        CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                        kShadowClass, L"", WS_POPUP, 0, 0, 0, 0, GetWindow(host, GW_OWNER), nullptr,
                        CPaintManagerUI::GetInstance(), nullptr);
    if (window == nullptr) return false;
  }
  return true;
}

void CShadowWnd::Bands(int width, int height, RECT bands[4]) const {
  // Deep enough to hold the rounded corners, which the host does not cover.
  const int radius =
      std::max<int>({corners_.left, corners_.top, corners_.right, corners_.bottom, 0});
  const int band = std::min({size_ + radius, width / 2, height / 2});
  bands[0] = RECT{0, 0, width, band};
  bands[1] = RECT{0, height - band, width, height};
  bands[2] = RECT{0, band, band, height - band};
  bands[3] = RECT{width - band, band, width, height - band};
}

void CShadowWnd::Update() {
  if (windows_[0] == nullptr) return;
  if (!IsWindowVisible(host_) || IsIconic(host_)) {
    for (HWND window : windows_) ShowWindow(window, SW_HIDE);
    return;
  }
  RECT rc;
  GetWindowRect(host_, &rc);
  int width = rc.right - rc.left + 2 * size_;
  int height = rc.bottom - rc.top + 2 * size_;
  if (width != painted_.cx || height != painted_.cy) Repaint(width, height);
  RECT bands[4];
  Bands(width, height, bands);
  for (int i = 0; i < 4; ++i) {
    SetWindowPos(windows_[i], host_, rc.left - size_ + bands[i].left, rc.top - size_ + bands[i].top,
                 bands[i].right - bands[i].left, bands[i].bottom - bands[i].top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
}

void CShadowWnd::Rescale(int size, const RECT& corners) {
  size_ = size;
  corners_ = corners;
  painted_ = SIZE{0, 0};
  Update();
}

void CShadowWnd::Repaint(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const WindowDc screen(nullptr);
  const UniqueMemoryDc dc(CreateCompatibleDC(screen.Get()));
  const UniqueGdi<HBITMAP> bitmap(
      CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) return;
  HGDIOBJ previous = SelectObject(dc.Get(), bitmap.Get());
  auto* pixels = static_cast<uint32_t*>(bits);

  Gdiplus::Bitmap* picture = image_.empty() ? nullptr : SkinResources::Get().GetImage(image_);
  if (picture != nullptr) {
    Gdiplus::Graphics g(dc.Get());
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    ui::Edges corners{size_, size_, size_, size_};
    ui::DrawPicture(g, *picture, RECT{0, 0, width, height}, false, ui::Edges{}, corners, 1.0f);
  } else {
    // Distance from each pixel to the host's rectangle with rounded corners.
    int radius = std::max<int>({corners_.left, corners_.top, corners_.right, corners_.bottom, 0});
    double left = size_ + radius, top = size_ + radius;
    double right = width - size_ - radius, bottom = height - size_ - radius;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        double px = x + 0.5, py = y + 0.5;
        double dx = px < left ? left - px : (px > right ? px - right : 0);
        double dy = py < top ? top - py : (py > bottom ? py - bottom : 0);
        double distance = std::sqrt(dx * dx + dy * dy) - radius;
        auto alpha = static_cast<uint32_t>(Falloff(distance, size_) * 255 + 0.5);
        pixels[static_cast<size_t>(y) * width + x] = alpha << 24;  // black, premultiplied
      }
    }
  }
  // Each side takes its band of the picture; the picture itself goes when this returns.
  RECT bands[4];
  Bands(width, height, bands);
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (int i = 0; i < 4; ++i) {
    POINT origin = {bands[i].left, bands[i].top};
    SIZE extent = {bands[i].right - bands[i].left, bands[i].bottom - bands[i].top};
    UpdateLayeredWindow(windows_[i], screen.Get(), nullptr, &extent, dc.Get(), &origin, 0, &blend,
                        ULW_ALPHA);
  }
  painted_ = SIZE{width, height};
  SelectObject(dc.Get(), previous);
}
