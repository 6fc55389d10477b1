#include "paint_manager.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include "gdiplus_include.h"

#include "control_accessible.h"
#include "hosted_control.h"
#include "skin_resources.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

HINSTANCE g_instance = nullptr;
unsigned g_dpiOverride = 0;
bool g_workAreaOverridden = false;
RECT g_workAreaOverride = {};

unsigned WindowDpi(HWND window) {
  if (g_dpiOverride != 0) return g_dpiOverride;
  // GetDpiForWindow exists from Windows 10 on; older systems have one DPI for all monitors.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    UINT dpi = getDpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  const WindowDc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.Get(), LOGPIXELSX);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

RECT WorkAreaOfMonitor(HMONITOR handle) {
  if (g_workAreaOverridden) return g_workAreaOverride;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(handle, &monitor);
  return monitor.rcWork;
}

std::vector<CControlUI*> Ancestry(CControlUI* control) {
  std::vector<CControlUI*> chain;
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) chain.push_back(c);
  return chain;
}

bool Contains(const std::vector<CControlUI*>& chain, CControlUI* control) {
  return std::find(chain.begin(), chain.end(), control) != chain.end();
}

// Posted after a window's first paint, which the shadow waits for.
UINT ShowShadowMessage() {
  static const UINT message = RegisterWindowMessageW(L"UikitShowShadow");
  return message;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
  for (const Timer& timer : timers_) {
    if (window_ != nullptr) ::KillTimer(window_, timer.windowId);
  }
  timers_.clear();
  CControlUI* root = root_;
  root_ = nullptr;
  delete root;
  DeleteDelayedCleanup();
  if (toolTip_ != nullptr) DestroyWindow(toolTip_);
  if (bufferDc_) {
    SelectObject(bufferDc_.Get(), previousBitmap_);
    bufferDc_.Reset();
  }
  buffer_.Reset();
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) {
  g_instance = instance;
}
HINSTANCE CPaintManagerUI::GetInstance() {
  return g_instance;
}

void CPaintManagerUI::SetResourceZip(const void* data, size_t size) {
  SkinResources::Get().SetArchive(data, size);
}

void CPaintManagerUI::SetDpiOverride(unsigned dpi) {
  g_dpiOverride = dpi;
}

void CPaintManagerUI::SetWorkAreaOverride(const RECT* area) {
  g_workAreaOverridden = area != nullptr;
  if (area != nullptr) g_workAreaOverride = *area;
}

RECT CPaintManagerUI::WorkAreaOf(HWND window) {
  return WorkAreaOfMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

RECT CPaintManagerUI::WorkAreaAt(POINT point) {
  return WorkAreaOfMonitor(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}

bool CPaintManagerUI::TranslateMessage(const MSG* message) {
  // The system sends WM_DPICHANGED and never posts it: a posted one comes from another program,
  // with a pointer of its choosing, and is dropped.
  if (message->message == WM_DPICHANGED) return true;
  if (message->message != WM_KEYDOWN) return false;
  if (message->wParam != VK_TAB && message->wParam != VK_ESCAPE) return false;
  CHostedControlUI* hosted = CHostedControlUI::FromWindow(message->hwnd);
  if (hosted == nullptr || hosted->GetManager() == nullptr) return false;
  CPaintManagerUI* manager = hosted->GetManager();
  if (message->wParam == VK_TAB) {
    manager->focusCues_ = true;
    manager->SetNextTabControl(GetKeyState(VK_SHIFT) >= 0);
  } else {
    SendMessageW(manager->window_, WM_KEYDOWN, VK_ESCAPE, message->lParam);
  }
  return true;
}

void CPaintManagerUI::MessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

void CPaintManagerUI::Init(HWND window) {
  window_ = window;
  monitorDpi_ = WindowDpi(window);
  dpi_ = monitorDpi_;
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (root == nullptr) return false;
  delete root_;
  root_ = root;
  hover_ = pressed_ = focus_ = toolTipControl_ = nullptr;
  root_->SetManager(this, nullptr, true);
  NeedUpdate();
  return true;
}

CControlUI* CPaintManagerUI::FindControl(const std::wstring& name) const {
  return root_ != nullptr ? root_->FindControl(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  return root_ != nullptr ? root_->FindControlAt(pt) : nullptr;
}

void CPaintManagerUI::SetShadow(int size, const RECT& corners, const std::wstring& image) {
  shadowSize_ = size;
  shadowCorners_ = corners;
  shadowImage_ = image;
}

void CPaintManagerUI::SetDpi(unsigned dpi) {
  if (dpi == 0 || dpi == dpi_) return;
  dpi_ = dpi;
  if (shadow_) shadow_->Rescale(Scale(shadowSize_), ScaledShadowCorners());
  NeedUpdate();
}

void CPaintManagerUI::FitToWorkArea() {
  if (window_ == nullptr || initSize_.cx <= 0 || initSize_.cy <= 0) return;
  fitsWorkArea_ = true;
  const RECT area = WorkAreaOf(window_);
  const ui::Pair room = {area.right - area.left, area.bottom - area.top};
  SetDpi(ui::FittedDpi(monitorDpi_, {initSize_.cx, initSize_.cy}, room));
  const int width = Scale(initSize_.cx);
  const int height = Scale(initSize_.cy);
  RECT now;
  GetWindowRect(window_, &now);
  const int x = std::max<int>(area.left, std::min<int>(now.left, area.right - width));
  const int y = std::max<int>(area.top, std::min<int>(now.top, area.bottom - height));
  SetWindowPos(window_, nullptr, x, y, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void CPaintManagerUI::FitToWorkAreaLike(const CPaintManagerUI& other) {
  monitorDpi_ = other.dpi_;
  FitToWorkArea();
}

int CPaintManagerUI::Scale(int length) const {
  return ui::ScaleForDpi(length, dpi_);
}

void CPaintManagerUI::AddDefaultAttributeList(const std::wstring& className,
                                              const AttributeList& attributes) {
  defaultAttributes_[className] = attributes;
}

const AttributeList* CPaintManagerUI::GetDefaultAttributeList(const std::wstring& className) const {
  auto found = defaultAttributes_.find(className);
  return found != defaultAttributes_.end() ? &found->second : nullptr;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (notifier == nullptr || std::count(notifiers_.begin(), notifiers_.end(), notifier) != 0) {
    return false;
  }
  notifiers_.push_back(notifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  auto found = std::find(notifiers_.begin(), notifiers_.end(), notifier);
  if (found == notifiers_.end()) return false;
  notifiers_.erase(found);
  return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg) {
  DispatchScope scope(this);
  msg.dwTimestamp = GetTickCount();
  // A receiver may add or remove receivers (or close the window) while it handles the message.
  std::vector<INotifyUI*> receivers = notifiers_;
  for (INotifyUI* receiver : receivers) {
    if (std::count(notifiers_.begin(), notifiers_.end(), receiver) != 0) receiver->Notify(msg);
  }
}

void CPaintManagerUI::SendNotify(CControlUI* sender, LPCWSTR type, WPARAM wParam, LPARAM lParam) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  if (filter == nullptr || std::count(filters_.begin(), filters_.end(), filter) != 0) return false;
  filters_.push_back(filter);
  return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  auto found = std::find(filters_.begin(), filters_.end(), filter);
  if (found == filters_.end()) return false;
  filters_.erase(found);
  return true;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse) {
  if (window_ == nullptr || control == nullptr) return false;
  KillTimer(control, id);
  UINT_PTR windowId = nextTimerId_++;
  if (nextTimerId_ == 0xFFFF) nextTimerId_ = 0x7F00;
  if (::SetTimer(window_, windowId, elapse, nullptr) == 0) return false;
  timers_.push_back(Timer{control, id, windowId});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  auto found = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
    return timer.control == control && timer.id == id;
  });
  if (found == timers_.end()) return false;
  if (window_ != nullptr) ::KillTimer(window_, found->windowId);
  timers_.erase(found);
  return true;
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == focus_) return;
  // A receiver of "killfocus" may remove the control that takes the focus.
  DispatchScope scope(this);
  CControlUI* previous = focus_;
  focus_ = control;
  if (previous != nullptr) {
    FireEvent(previous, UIEvent::KillFocus, POINT{});
    previous->Invalidate();
    SendNotify(previous, L"killfocus");
  }
  if (control == nullptr) return;
  // Keys reach the kit through the window; a hosted control takes the focus on its event.
  if (control->GetInterface(L"Hosted") == nullptr && ::GetFocus() != window_) ::SetFocus(window_);
  FireEvent(control, UIEvent::SetFocus, POINT{});
  control->Invalidate();
  NotifyAccessibleEvent(control, EVENT_OBJECT_FOCUS);
  SendNotify(control, L"setfocus");
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
  if (root_ == nullptr) return false;
  std::vector<CControlUI*> order;
  root_->ForEach([&order](CControlUI* c) {
    if (c->IsFocusable() && c->IsVisible() && c->IsEnabled()) order.push_back(c);
  });
  if (order.empty()) return false;
  auto current = std::find(order.begin(), order.end(), focus_);
  size_t index;
  if (current == order.end()) {
    index = forward ? 0 : order.size() - 1;
  } else {
    size_t at = static_cast<size_t>(current - order.begin());
    index = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
  }
  SetFocus(order[index]);
  return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* control, bool keepTimers) {
  // The control and its descendants all go.
  std::vector<CControlUI*> gone;
  control->ForEach([&gone](CControlUI* c) { gone.push_back(c); });
  auto isGone = [&gone](CControlUI* c) { return c != nullptr && Contains(gone, c); };
  if (isGone(hover_)) hover_ = nullptr;
  if (isGone(pressed_)) pressed_ = nullptr;
  if (isGone(focus_)) focus_ = nullptr;
  if (isGone(toolTipControl_)) {
    toolTipControl_ = nullptr;
    UpdateToolTip();
  }
  if (keepTimers) return;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (isGone(it->control)) {
      if (window_ != nullptr) ::KillTimer(window_, it->windowId);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  ReapObjects(control);
  control->SetManager(nullptr, nullptr, false);
  if (dispatchDepth_ == 0) {
    delete control;
  } else {
    delayedCleanup_.push_back(control);
  }
}

void CPaintManagerUI::DeleteDelayedCleanup() {
  std::vector<CControlUI*> pending;
  pending.swap(delayedCleanup_);
  for (CControlUI* control : pending) delete control;
}

CPaintManagerUI::DispatchScope::DispatchScope(CPaintManagerUI* manager) : manager_(manager) {
  if (manager_ != nullptr) ++manager_->dispatchDepth_;
}

CPaintManagerUI::DispatchScope::~DispatchScope() {
  if (manager_ != nullptr && --manager_->dispatchDepth_ == 0) manager_->DeleteDelayedCleanup();
}

void CPaintManagerUI::ToolTipChanged(CControlUI* control) {
  if (!Contains(Ancestry(hover_), control)) return;
  if (control != toolTipControl_ || toolTip_ == nullptr || control->GetToolTip().empty()) {
    UpdateToolTip();
    return;
  }
  // The same tip with new words: a shown tip stays up and reads them.
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  tool.hwnd = window_;
  tool.uId = 1;
  std::wstring text = control->GetToolTip();
  tool.lpszText = const_cast<LPWSTR>(text.c_str());
  SendMessageW(toolTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
  if (window_ != nullptr) InvalidateRect(window_, &rc, FALSE);
}

void CPaintManagerUI::NeedUpdate() {
  needUpdate_ = true;
  if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

void CPaintManagerUI::LayoutIfNeeded() {
  if (!needUpdate_ || root_ == nullptr || window_ == nullptr) return;
  needUpdate_ = false;
  RECT client;
  GetClientRect(window_, &client);
  root_->SetPos(client);
}

void CPaintManagerUI::UpdateShadow() {
  if (!painted_ || shadowSize_ <= 0 || (GetWindowLongPtrW(window_, GWL_STYLE) & WS_CHILD) != 0) {
    return;
  }
  if (!shadow_) {
    shadow_ = std::make_unique<CShadowWnd>();
    if (!shadow_->Create(window_, Scale(shadowSize_), ScaledShadowCorners(), shadowImage_)) {
      shadowSize_ = 0;
      shadow_.reset();
      return;
    }
  }
  shadow_->Update();
}

RECT CPaintManagerUI::ScaledShadowCorners() const {
  return RECT{Scale(shadowCorners_.left), Scale(shadowCorners_.top), Scale(shadowCorners_.right),
              Scale(shadowCorners_.bottom)};
}

void CPaintManagerUI::PaintTo(HDC dc, const RECT& area) {
  LayoutIfNeeded();
  Gdiplus::Graphics g(dc);
  g.SetPageUnit(Gdiplus::UnitPixel);
  g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  g.SetClip(Gdiplus::Rect(area.left, area.top, area.right - area.left, area.bottom - area.top));
  g.Clear(Gdiplus::Color(255, 0, 0, 0));
  if (root_ != nullptr) root_->DoPaint(g, area);
}

void CPaintManagerUI::OnPaint() {
  LayoutIfNeeded();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  RECT client;
  GetClientRect(window_, &client);
  SIZE size = {client.right - client.left, client.bottom - client.top};
  if (size.cx > 0 && size.cy > 0) {
    if (!buffer_ || size.cx != bufferSize_.cx || size.cy != bufferSize_.cy) {
      if (!bufferDc_) bufferDc_.Reset(CreateCompatibleDC(dc));
      if (buffer_) {
        SelectObject(bufferDc_.Get(), previousBitmap_);
        buffer_.Reset();
      }
      buffer_.Reset(CreateCompatibleBitmap(dc, size.cx, size.cy));
      previousBitmap_ = SelectObject(bufferDc_.Get(), buffer_.Get());
      bufferSize_ = size;
    }
    PaintTo(bufferDc_.Get(), ps.rcPaint);
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
           ps.rcPaint.bottom - ps.rcPaint.top, bufferDc_.Get(), ps.rcPaint.left, ps.rcPaint.top,
           SRCCOPY);
  }
  EndPaint(window_, &ps);
  if (!painted_) {
    painted_ = true;
    PostMessageW(window_, ShowShadowMessage(), 0, 0);
  }
}

void CPaintManagerUI::FireEvent(CControlUI* control, UIEvent type, POINT pt, WPARAM wParam) {
  if (control == nullptr) return;
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.ptMouse = pt;
  event.wParam = wParam;
  event.dwTimestamp = GetTickCount();
  control->DoEvent(event);
}

void CPaintManagerUI::UpdateHover(POINT pt) {
  CControlUI* target = FindControl(pt);
  if (target == hover_) return;
  // Like the pointer itself: leaving a child for its parent's empty area does not leave the
  // parent, so rows and other containers see one enter and one leave.
  std::vector<CControlUI*> before = Ancestry(hover_);
  std::vector<CControlUI*> after = Ancestry(target);
  hover_ = target;
  for (CControlUI* c : before) {
    if (!Contains(after, c)) FireEvent(c, UIEvent::MouseLeave, pt);
  }
  for (auto it = after.rbegin(); it != after.rend(); ++it) {
    if (!Contains(before, *it)) FireEvent(*it, UIEvent::MouseEnter, pt);
  }
  UpdateToolTip();
}

void CPaintManagerUI::UpdateToolTip() {
  CControlUI* owner = hover_;
  while (owner != nullptr && owner->GetToolTip().empty()) owner = owner->GetParent();
  if (owner == toolTipControl_) return;
  toolTipControl_ = owner;
  if (toolTip_ == nullptr) {
    if (owner == nullptr || window_ == nullptr) return;
    toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                               nullptr, g_instance, nullptr);
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = 1;
    tool.lpszText = const_cast<LPWSTR>(L"");
    GetClientRect(window_, &tool.rect);
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  tool.hwnd = window_;
  tool.uId = 1;
  std::wstring text = owner != nullptr ? owner->GetToolTip() : std::wstring();
  tool.lpszText = const_cast<LPWSTR>(text.c_str());
  if (owner != nullptr) {
    tool.rect = owner->GetPos();
  } else {
    SetRectEmpty(&tool.rect);
  }
  SendMessageW(toolTip_, TTM_POP, 0, 0);
  SendMessageW(toolTip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(toolTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(toolTip_, TTM_ACTIVATE, owner != nullptr, 0);
}

bool CPaintManagerUI::OnKeyDown(WPARAM key) {
  if (key == VK_TAB) {
    focusCues_ = true;
    return SetNextTabControl(GetKeyState(VK_SHIFT) >= 0);
  }
  if ((key == VK_RETURN || key == VK_SPACE) && focus_ != nullptr) {
    focusCues_ = true;
    return focus_->Activate();
  }
  if (focus_ != nullptr) FireEvent(focus_, UIEvent::KeyDown, POINT{}, key);
  return false;
}

bool CPaintManagerUI::PreMessageHandler(UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
  std::vector<IMessageFilterUI*> filters = filters_;
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    LRESULT filtered = filter->MessageHandler(message, wParam, lParam, handled);
    if (handled) {
      result = filtered;
      return true;
    }
  }
  return MessageHandler(message, wParam, lParam, result);
}

bool CPaintManagerUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (window_ == nullptr) return false;
  DispatchScope scope(this);
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (message == ShowShadowMessage()) {
    UpdateShadow();
    return true;
  }
  switch (message) {
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_PAINT:
      OnPaint();
      result = 0;
      return true;
    case WM_SIZE:
      NeedUpdate();
      UpdateShadow();
      return false;
    case WM_MOVE:
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
    case WM_ACTIVATE:
      UpdateShadow();
      return false;
    case WM_DESTROY:
      shadow_.reset();
      return false;
    case WM_MOUSEMOVE: {
      if (!trackingMouse_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window_, 0};
        trackingMouse_ = TrackMouseEvent(&track) != 0;
      }
      UpdateHover(pt);
      FireEvent(pressed_ != nullptr ? pressed_ : hover_, UIEvent::MouseMove, pt);
      return false;
    }
    case WM_MOUSELEAVE: {
      trackingMouse_ = false;
      if (pressed_ == nullptr) UpdateHover(POINT{-1, -1});
      return false;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      ::SetFocus(window_);
      UpdateHover(pt);
      CControlUI* target = FindControl(pt);
      if (target == nullptr || !target->IsEnabled()) return false;
      SetCapture(window_);
      pressed_ = target;
      focusCues_ = false;
      SetFocus(target->IsFocusable() ? target : nullptr);
      FireEvent(target, message == WM_LBUTTONDOWN ? UIEvent::ButtonDown : UIEvent::DoubleClick, pt);
      return false;
    }
    case WM_LBUTTONUP: {
      // Cleared first: releasing the capture sends WM_CAPTURECHANGED, which would cancel it.
      CControlUI* target = pressed_;
      pressed_ = nullptr;
      if (GetCapture() == window_) ReleaseCapture();
      FireEvent(target, UIEvent::ButtonUp, pt);
      return false;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window_ && pressed_ != nullptr) {
        CControlUI* target = pressed_;
        pressed_ = nullptr;
        FireEvent(target, UIEvent::ButtonUp, POINT{-1, -1});
      }
      return false;
    case WM_MOUSEWHEEL: {
      ScreenToClient(window_, &pt);
      FireEvent(FindControl(pt), UIEvent::ScrollWheel, pt, wParam);
      result = 0;
      return true;
    }
    case WM_SETCURSOR: {
      if (LOWORD(lParam) != HTCLIENT || hover_ == nullptr) return false;
      ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      FireEvent(hover_, UIEvent::SetCursor, pt);
      result = TRUE;
      return true;
    }
    case WM_TIMER: {
      auto found = std::find_if(timers_.begin(), timers_.end(),
                                [wParam](const Timer& t) { return t.windowId == wParam; });
      if (found == timers_.end()) return false;
      FireEvent(found->control, UIEvent::Timer, POINT{}, found->id);
      result = 0;
      return true;
    }
    case WM_KEYDOWN:
      if (OnKeyDown(wParam)) {
        result = 0;
        return true;
      }
      return false;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      CHostedControlUI* hosted = CHostedControlUI::FromWindow(reinterpret_cast<HWND>(lParam));
      if (hosted == nullptr || hosted->GetManager() != this) return false;
      result = reinterpret_cast<LRESULT>(hosted->OnCtlColor(reinterpret_cast<HDC>(wParam)));
      return true;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_SETFOCUS) {
        CHostedControlUI* hosted = CHostedControlUI::FromWindow(reinterpret_cast<HWND>(lParam));
        if (hosted != nullptr && hosted->GetManager() == this && focus_ != hosted) {
          CControlUI* previous = focus_;
          focus_ = hosted;
          if (previous != nullptr) previous->Invalidate();
          NotifyAccessibleEvent(hosted, EVENT_OBJECT_FOCUS);
        }
      }
      return false;
    case WM_DPICHANGED: {
      RECT suggested;
      if (InSendMessageEx(nullptr) == ISMEX_NOSEND) {
        monitorDpi_ = HIWORD(wParam);
        suggested = *reinterpret_cast<const RECT*>(lParam);
      } else {
        // Sent from another thread, perhaps another program's: its scale and its pointer are
        // not read. The window's own scale decides, in the place where it is.
        const unsigned dpi = WindowDpi(window_);
        if (dpi == dpi_ || dpi == 0) return false;
        GetWindowRect(window_, &suggested);
        suggested.right = suggested.left + MulDiv(suggested.right - suggested.left, dpi, dpi_);
        suggested.bottom = suggested.top + MulDiv(suggested.bottom - suggested.top, dpi, dpi_);
        monitorDpi_ = dpi;
      }
      if (fitsWorkArea_) {
        // The suggested place is on the new monitor; the size follows from the fitted scale.
        SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        FitToWorkArea();
      } else {
        SetDpi(monitorDpi_);
        SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      result = 0;
      return true;
    }
    case WM_EXITSIZEMOVE:
    case WM_DISPLAYCHANGE:
      // Dragged to a monitor of the same scale but another size, or the screen changed.
      if (fitsWorkArea_) FitToWorkArea();
      return false;
    case WM_SETTINGCHANGE:
      if (fitsWorkArea_ && wParam == SPI_SETWORKAREA) FitToWorkArea();
      return false;
    case WM_GETOBJECT:
      // The object id travels in the low 32 bits; 64-bit Windows may sign-extend it.
      if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT) || root_ == nullptr) {
        return false;
      }
      result = AccessibleClientResult(root_, wParam);
      return result != 0;
    default:
      if (message == AccessibleActionMessage()) {
        if (root_ != nullptr) RunAccessibleAction(root_, static_cast<LONG>(lParam));
        result = 0;
        return true;
      }
      return false;
  }
}
