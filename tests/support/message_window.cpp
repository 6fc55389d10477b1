/*
 * Creates a message-only window whose procedure appends matching messages to a vector, and runs
 * the thread's queue so that posted messages get there. The object's address travels in the
 * window's user data, which is how the static procedure finds the vector. Pump must run on the
 * thread that constructed the object, because a window's messages can be taken only by the thread
 * that created it.
 */
#include "message_window.h"

namespace {

constexpr wchar_t kClassName[] = L"KorvessaTestMessageWindow";

}  // namespace

MessageWindow::MessageWindow(UINT message, UINT alsoRecorded)
    : message_(message), alsoRecorded_(alsoRecorded) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);  // fails harmlessly when already registered
  window_ = CreateWindowW(kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          windowClass.hInstance, nullptr);
  // Messages sent during creation come before this and find no object, so they get default
  // handling.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageWindow::~MessageWindow() {
  if (window_) DestroyWindow(window_);
}

const std::vector<MessageWindow::Posted>& MessageWindow::Pump(DWORD milliseconds,
                                                              bool untilRecorded) {
  const DWORD until = GetTickCount() + milliseconds;
  MSG message;
  // Records are kept between calls, so with untilRecorded set a message from an earlier Pump ends
  // this one at once.
  while (GetTickCount() < until && !(untilRecorded && !posted_.empty())) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
  return posted_;
}

LRESULT CALLBACK MessageWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // A second number of 0 means none; without the test against 0, WM_NULL would be recorded.
  if (self && (message == self->message_ || (message == self->alsoRecorded_ && message != 0))) {
    self->posted_.push_back({wParam, lParam, message});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
