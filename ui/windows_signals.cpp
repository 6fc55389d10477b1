#include "download_signals.h"

#include <shellapi.h>
#include <shobjidl.h>

#include "window_messages.h"

namespace {

constexpr UINT kIconMessage = WM_APP + 1;
constexpr wchar_t kIconWindowClass[] = L"KorvessaNotificationIcon";

// The notification-area icon and its balloons. Its messages come to a message-only window of
// its own, so the main window's messages stay as they are; a click asks the main window forward
// as a second start would.
class NotificationIcon {
 public:
  explicit NotificationIcon(HWND mainWindow) : mainWindow_(mainWindow) {}
  ~NotificationIcon() {
    Remove();
    if (window_ != nullptr) DestroyWindow(window_);
  }
  NotificationIcon(const NotificationIcon&) = delete;
  NotificationIcon& operator=(const NotificationIcon&) = delete;

  void SetRunning(bool running) {
    running_ = running;
    Update();
  }
  void Show(const std::wstring& text) {
    waiting_ = true;
    if (!Add()) return;
    NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_INFO;
    wcsncpy(data.szInfoTitle, L"Korvessa安装", ARRAYSIZE(data.szInfoTitle) - 1);
    wcsncpy(data.szInfo, text.c_str(), ARRAYSIZE(data.szInfo) - 1);
    data.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<NotificationIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == kIconMessage) {
      switch (LOWORD(lParam)) {
        case NIN_BALLOONUSERCLICK:
        case WM_LBUTTONUP:
          PostMessageW(self->mainWindow_, WM_BRING_TO_FRONT, 0, 0);
          self->waiting_ = false;
          self->Update();
          break;
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONHIDE:
          self->waiting_ = false;
          self->Update();
          break;
      }
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  NOTIFYICONDATAW Data() const {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = 1;
    return data;
  }
  void Update() {
    if (running_ || waiting_) {
      Add();
    } else {
      Remove();
    }
  }
  bool Add() {
    if (added_) return true;
    if (window_ == nullptr) {
      WNDCLASSW windowClass = {};
      windowClass.lpfnWndProc = Procedure;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = kIconWindowClass;
      RegisterClassW(&windowClass);
      window_ = CreateWindowExW(0, kIconWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
      if (window_ == nullptr) return false;
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = reinterpret_cast<HICON>(SendMessageW(mainWindow_, WM_GETICON, ICON_SMALL, 0));
    if (data.hIcon == nullptr) data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wcsncpy(data.szTip, L"Korvessa安装", ARRAYSIZE(data.szTip) - 1);
    // Where the shell has no notification area there is no icon, and no notification.
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    added_ = true;
    return true;
  }
  void Remove() {
    if (!added_) return;
    NOTIFYICONDATAW data = Data();
    Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
  }

  HWND mainWindow_;
  HWND window_ = nullptr;
  bool added_ = false;
  bool running_ = false;
  bool waiting_ = false;  // a notification was shown and not yet closed
};

class WindowsSignalOutput : public SignalOutput {
 public:
  explicit WindowsSignalOutput(HWND window) : window_(window) {}
  ~WindowsSignalOutput() override {
    if (taskbar_ != nullptr) taskbar_->Release();
    if (SUCCEEDED(com_)) CoUninitialize();
  }
  WindowsSignalOutput(const WindowsSignalOutput&) = delete;
  WindowsSignalOutput& operator=(const WindowsSignalOutput&) = delete;

  // The state belongs to the calling thread: the window's, which lives as long as the client.
  void KeepAwake(bool awake) override {
    SetThreadExecutionState(ES_CONTINUOUS | (awake ? ES_SYSTEM_REQUIRED : 0));
    icon_.SetRunning(awake);
  }

  void ShowProgress(TaskbarLook look, uint64_t done, uint64_t total) override {
    ITaskbarList3* taskbar = Taskbar();
    if (taskbar == nullptr) return;
    static const TBPFLAG kFlags[] = {TBPF_NOPROGRESS, TBPF_NORMAL, TBPF_PAUSED, TBPF_ERROR};
    taskbar->SetProgressState(window_, kFlags[static_cast<int>(look)]);
    if (look != TaskbarLook::kNone) taskbar->SetProgressValue(window_, done, total);
  }

  bool InForeground() override { return GetForegroundWindow() == window_; }

  // Until the user activates the window.
  void Flash() override {
    FLASHWINFO flash = {};
    flash.cbSize = sizeof flash;
    flash.hwnd = window_;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    FlashWindowEx(&flash);
  }

  void Notify(const std::wstring& text) override { icon_.Show(text); }

 private:
  // Made on first use, once the window's taskbar button exists; where the shell has no taskbar
  // the button simply shows nothing.
  ITaskbarList3* Taskbar() {
    if (taskbar_ == nullptr && !tried_) {
      tried_ = true;
      com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&taskbar_))) &&
          FAILED(taskbar_->HrInit())) {
        taskbar_->Release();
        taskbar_ = nullptr;
      }
    }
    return taskbar_;
  }

  HWND window_;
  NotificationIcon icon_{window_};
  ITaskbarList3* taskbar_ = nullptr;
  bool tried_ = false;
  HRESULT com_ = E_FAIL;
};

}  // namespace

std::unique_ptr<SignalOutput> WindowsSignals(HWND window) {
  return std::make_unique<WindowsSignalOutput>(window);
}
