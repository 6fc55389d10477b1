// A hidden message-only window that records the messages of the numbers it is given when they
// are posted to it, standing in for the main window in tests of the workers that post to it.
#pragma once

#include <windows.h>

#include <vector>

class MessageWindow {
 public:
  struct Posted {
    WPARAM wParam;
    LPARAM lParam;
    UINT message;
  };

  explicit MessageWindow(UINT message, UINT alsoRecorded = 0);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND Handle() const { return window_; }
  // Dispatches this thread's messages for about milliseconds, or until one was recorded when
  // untilRecorded is set. Returns what was recorded so far.
  const std::vector<Posted>& Pump(DWORD milliseconds, bool untilRecorded = true);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  UINT message_;
  UINT alsoRecorded_;
  HWND window_ = nullptr;
  std::vector<Posted> posted_;
};
