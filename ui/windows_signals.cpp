#include <shobjidl.h>

#include "download_signals.h"

namespace {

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
  ITaskbarList3* taskbar_ = nullptr;
  bool tried_ = false;
  HRESULT com_ = E_FAIL;
};

}  // namespace

std::unique_ptr<SignalOutput> WindowsSignals(HWND window) {
  return std::make_unique<WindowsSignalOutput>(window);
}
