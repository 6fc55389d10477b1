/*
 * Builds a skin layout in a real popup window, brings it into the state a request describes, and
 * then plays pointer input on it or copies its pixels. Open does most of the work and has to
 * succeed before the controls can be reached. Hover, Press and Click send mouse messages to that
 * window and then pump the queue so that the effects can appear. The skin bytes and the DPI
 * override are process-wide, so previews share them.
 */
#include "skin_preview.h"

#include <cstdio>

#include "agreement_text.h"
#include "container.h"
#include "dialog_builder.h"
#include "embedded_skin.h"
#include "gdiplus_include.h"
#include "layouts.h"
#include "progress.h"
#include "row_look.h"
#include "window_impl_base.h"

namespace {

// Static, so the bytes whose address goes to SetResourceZip stay in place after any single preview
// has gone.
std::vector<unsigned char>& SkinCopy() {
  static std::vector<unsigned char> archive;
  return archive;
}

// Returns the first match in ForEach's order, or null. The visit is not cut short, so the test on
// found keeps later matches from replacing the first. The cast is unchecked: T must be the type
// that interfaceName stands for.
template <typename T>
T* FirstOfClass(CControlUI* root, LPCWSTR interfaceName) {
  T* found = nullptr;
  if (root == nullptr) return nullptr;
  root->ForEach([&](CControlUI* control) {
    if (found == nullptr) found = static_cast<T*>(control->GetInterface(interfaceName));
  });
  return found;
}

// GDI+ must already be started, otherwise the size query fails and the result is false.
bool PngEncoder(CLSID* clsid) {
  UINT count = 0;
  UINT bytes = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
  // Sized in bytes, not in count elements, because the strings that the entries point to are
  // stored in the same block.
  std::vector<unsigned char> buffer(bytes);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(encoders[i].MimeType, L"image/png") == 0) {
      *clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

// Hands the requested layout to the window base as its skin file, so the preview is built the way
// the base builds its other windows.
class SkinPreview::PreviewWindow : public WindowImplBase {
 public:
  explicit PreviewWindow(std::wstring layout) : layout_(std::move(layout)) {}

 protected:
  LPCWSTR GetWindowClassName() const override { return L"UikitSkinPreview"; }
  std::wstring GetSkinFolder() override { return L"skin"; }
  std::wstring GetSkinFile() override { return layout_; }

 private:
  std::wstring layout_;
};

bool Snapshot::SavePng(const std::wstring& path) const {
  if (width <= 0 || height <= 0) return false;
  CLSID png;
  if (!PngEncoder(&png)) return false;
  // The bitmap uses the pixel memory in place, so pixels must stay unchanged until Save returns.
  // Rows are packed with no padding, which makes the stride width * 4. The const_cast is there
  // only because the constructor takes a non-const pointer.
  Gdiplus::Bitmap bitmap(width, height, width * 4, PixelFormat32bppRGB,
                         reinterpret_cast<BYTE*>(const_cast<uint32_t*>(pixels.data())));
  return bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

SkinPreview::SkinPreview() = default;

// The native window goes first, while the object that handles its messages still exists.
// PumpMessages(0) then drains what is queued, and the DPI override is cleared so that it does not
// reach later windows.
SkinPreview::~SkinPreview() {
  if (window_ && window_->GetHWND() != nullptr) DestroyWindow(window_->GetHWND());
  PumpMessages(0);
  CPaintManagerUI::SetDpiOverride(0);
}

bool SkinPreview::UseEmbeddedSkin() {
  if (!LoadEmbeddedSkin(GetModuleHandleW(nullptr), &SkinCopy())) return false;
  CPaintManagerUI::SetResourceZip(SkinCopy().data(), SkinCopy().size());
  return true;
}

// Needs a window object, so call it only after a successful Open. Window() below can be called at
// any time and gives null instead.
CPaintManagerUI& SkinPreview::Manager() {
  return window_->GetPaintManager();
}

HWND SkinPreview::Window() const {
  return window_ ? window_->GetHWND() : nullptr;
}

// Fails only when the layout cannot be built or the window cannot be created. Names in the request
// that match no control are skipped silently. If the trial build fails, a window opened earlier is
// left as it was.
bool SkinPreview::Open(const PreviewRequest& request) {
  if (CPaintManagerUI::GetInstance() == nullptr) {
    CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  }
  // The window base ends the process on a layout it cannot build; a preview says so instead.
  CPaintManagerUI probe;
  // Declared after probe, so the trial tree is destroyed before the manager it was built with.
  std::unique_ptr<CControlUI> probeRoot(CDialogBuilder().Create(request.layout, &probe));
  if (!probeRoot) return false;

  // Comes before the window is created, so that the layout is built with the requested DPI already
  // in force.
  CPaintManagerUI::SetDpiOverride(request.dpi);
  window_ = std::make_unique<PreviewWindow>(request.layout);
  if (window_->Create(nullptr, L"skin-preview", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW) ==
      nullptr) {
    return false;
  }
  CControlUI* root = Manager().GetRoot();
  // A layout without a window size (a list row) gets the size of its root.
  SIZE size = Manager().GetInitSize();
  // Both sources give lengths before DPI scaling, so each branch scales them exactly once.
  if (size.cx <= 0 || size.cy <= 0) {
    size = SIZE{Manager().Scale(root->GetFixedWidth()), Manager().Scale(root->GetFixedHeight())};
  } else {
    size = SIZE{Manager().Scale(size.cx), Manager().Scale(size.cy)};
  }
  SetWindowPos(Window(), HWND_TOPMOST, 20, 20, size.cx, size.cy, SWP_NOACTIVATE);

  // A negative tab keeps the page the layout selects itself.
  if (request.tab >= 0) {
    if (auto* tabs = FirstOfClass<CTabLayoutUI>(root, L"TabLayout")) tabs->SelectItem(request.tab);
  }
  for (const std::wstring& name : request.show) {
    if (CControlUI* control = Manager().FindControl(name)) control->SetVisible(true);
  }
  for (const auto& text : request.texts) {
    if (CControlUI* control = Manager().FindControl(text.first)) control->SetText(text.second);
  }
  for (const auto& value : request.values) {
    CControlUI* control = Manager().FindControl(value.first);
    // A control that is missing or is not a progress bar gives null here, and its value is
    // skipped.
    if (auto* bar = control != nullptr
                        ? static_cast<CProgressUI*>(control->GetInterface(L"Progress"))
                        : nullptr) {
      bar->SetValue(value.second);
    }
  }
  auto* list = FirstOfClass<CContainerUI>(root, L"List");
  // Sample rows are numbered from 1, and without a list none are made. They are added before the
  // row look is applied below, so they receive it too.
  for (int i = 0; i < request.rows && list != nullptr; ++i) {
    CControlUI* row = CDialogBuilder().Create(L"DownLoadList.xml", &Manager());
    if (row == nullptr) break;
    list->Add(row);
    wchar_t name[64];
    swprintf(name, 64, L"经典合集 %d", i + 1);
    if (CControlUI* label = row->FindControl(L"GameName")) label->SetText(name);
    if (CControlUI* label = row->FindControl(L"GameName1")) {
      label->SetText(std::wstring(L"[") + name + L"] 游戏安装包");
    }
  }
  // A row layout previewed on its own is its own row.
  CControlUI* rows = list != nullptr ? list : root;
  rows->ForEach([&](CControlUI* control) {
    // ForEach also visits controls that are not rows; the name picks out the rows.
    if (control->GetName() != L"downLoadList") return;
    ApplyRowLook(control, request.rowStatus);
    ShowRowProgress(
        static_cast<CProgressUI*>(control->FindControl(L"progress") != nullptr
                                      ? control->FindControl(L"progress")->GetInterface(L"Progress")
                                      : nullptr),
        request.percent);
  });

  ShowAgreementText(Manager());

  // Nothing is hot unless asked for: the pointer may still rest where an earlier preview left it.
  SetCursorPos(0, 0);
  // Shown without activation, so the preview does not take the focus from the window in use.
  ShowWindow(Window(), SW_SHOWNOACTIVATE);
  UpdateWindow(Window());
  PumpMessages(150);
  // The results are dropped, so Open still succeeds when the named control is missing or hidden.
  // Press comes last and leaves the button down.
  if (!request.hover.empty()) Hover(request.hover);
  if (!request.press.empty()) Press(request.press);
  return true;
}

// The queue is drained at least once, even for 0 milliseconds. The unsigned subtraction stays
// right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. Only messages of the
// calling thread are seen.
void PumpMessages(DWORD milliseconds) {
  DWORD start = GetTickCount();
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // The paint manager sees each message first, and one that it handles is not dispatched
      // again.
      if (!CPaintManagerUI::TranslateMessage(&message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (milliseconds > 0) Sleep(10);
  } while (GetTickCount() - start < milliseconds);
}

namespace {

// The centre of the named control, where the real pointer is put too: the system's own idea
// of where the pointer is (mouse-leave tracking, capture) then agrees with the messages sent.
bool CentreOf(CPaintManagerUI& manager, const std::wstring& name, LPARAM* point) {
  CControlUI* control = manager.FindControl(name);
  if (control == nullptr || !control->IsVisible()) return false;
  const RECT& rc = control->GetPos();
  // For closeBtn in the main window, 970 to 990 across and 10 to 28 down, this gives 980, 19.
  POINT centre = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  *point = MAKELPARAM(centre.x, centre.y);
  // Converts centre in place, so the point for the messages has to be packed before this: mouse
  // messages carry client coordinates, while SetCursorPos takes screen ones.
  ClientToScreen(manager.GetPaintWindow(), &centre);
  SetCursorPos(centre.x, centre.y);
  return true;
}

}  // namespace

bool SkinPreview::Hover(const std::wstring& name) {
  LPARAM point;
  if (!window_ || !CentreOf(Manager(), name, &point)) return false;
  SendMessageW(Window(), WM_MOUSEMOVE, 0, point);
  PumpMessages(50);
  return true;
}

// No button-up is sent, so the control stays pressed and can be captured in that state.
bool SkinPreview::Press(const std::wstring& name) {
  LPARAM point;
  if (!window_ || !CentreOf(Manager(), name, &point)) return false;
  SendMessageW(Window(), WM_MOUSEMOVE, 0, point);
  SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, point);
  PumpMessages(50);
  return true;
}

// The move comes first so that the control is under the pointer when the button goes down. The
// button-up carries 0 because no button is held any more.
bool SkinPreview::Click(const std::wstring& name) {
  LPARAM point;
  if (!window_ || !CentreOf(Manager(), name, &point)) return false;
  SendMessageW(Window(), WM_MOUSEMOVE, 0, point);
  SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(Window(), WM_LBUTTONUP, 0, point);
  PumpMessages(50);
  return true;
}

// Repaints the window and its children and gives them time to finish before copying. The size is
// the window's outer one.
bool CaptureWindow(HWND window, Snapshot* snapshot) {
  if (window == nullptr) return false;
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages(100);
  RECT rc;
  GetWindowRect(window, &rc);
  snapshot->width = rc.right - rc.left;
  snapshot->height = rc.bottom - rc.top;
  // The cast comes first, so the product is computed in size_t and not in int.
  snapshot->pixels.assign(static_cast<size_t>(snapshot->width) * snapshot->height, 0);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = snapshot->width;
  // A negative height makes the rows run from the top down, the order in which the snapshot stores
  // them.
  info.bmiHeader.biHeight = -snapshot->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  // The window's own surface, with its child windows: reading the whole screen would depend on
  // how the system composes windows (under Wine it gives only the desktop).
  HDC screen = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, snapshot->width, snapshot->height, screen, 0, 0, SRCCOPY) != 0;
    // GDI may queue its drawing, so the copy has to be completed before the bits are read
    // directly.
    GdiFlush();
    const auto* source = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < snapshot->pixels.size(); ++i) {
      // The fourth byte of a GDI pixel carries no dependable alpha, so it is set to opaque:
      // 0x00347AEB becomes 0xFF347AEB.
      snapshot->pixels[i] = 0xFF000000u | (source[i] & 0x00FFFFFFu);
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // goes back first. The pixels are copied by now, since source points into this bitmap.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return ok;
}

bool SkinPreview::Capture(Snapshot* snapshot) {
  return CaptureWindow(Window(), snapshot);
}
