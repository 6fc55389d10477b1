// What Windows is told about the downloads: the system is kept awake (not the display) while
// one runs, and the taskbar button shows their progress, and flashes when one finishes or fails
// while the window is in the background, when a notification also says which
// ("下载完成：NAME", "下载失败：NAME"). Windows implements the calls; tests record them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "download_activity.h"

enum class TaskbarLook { kNone, kNormal, kPaused, kError };

// Where the signals go.
class SignalOutput {
 public:
  virtual ~SignalOutput() = default;
  virtual void KeepAwake(bool awake) = 0;
  virtual void ShowProgress(TaskbarLook look, uint64_t done, uint64_t total) = 0;
  virtual bool InForeground() = 0;
  virtual void Flash() = 0;
  virtual void Notify(const std::wstring& text) = 0;
};

// The system's execution state and the window's taskbar button (ITaskbarList3, FlashWindowEx),
// and a notification-area icon that is there while downloads run or a notification waits; a
// click on either brings the window forward.
std::unique_ptr<SignalOutput> WindowsSignals(HWND window);

class DownloadSignals {
 public:
  explicit DownloadSignals(std::unique_ptr<SignalOutput> output);
  ~DownloadSignals();
  DownloadSignals(const DownloadSignals&) = delete;
  DownloadSignals& operator=(const DownloadSignals&) = delete;

  // Tells the output what changed since the last call.
  void Show(const DownloadActivity& activity);
  // The client ends: the system may sleep again and the button shows nothing.
  void End();

 private:
  std::unique_ptr<SignalOutput> output_;
  bool awake_ = false;
  TaskbarLook look_ = TaskbarLook::kNone;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
};
