#include "client_context.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr UINT kTestMessage = WM_APP + 44;

struct Received {
  bool arrived = false;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD tick = 0;
};

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kTestMessage) {
    auto* received = reinterpret_cast<Received*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    *received = {true, wParam, lParam, GetTickCount()};
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WaitForMainWindow, PostsOnlyOnceTheHandleIsSet) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"WaitForMainWindowTest";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND window = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  Received received;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));

  ClientContext context(L"C:\\client\\client.exe");
  std::thread worker([&] { context.WaitForMainWindow(kTestMessage, 1, 42); });

  // The worker has a reply but no window: nothing may arrive while the handle is unset.
  const DWORD waitUntil = GetTickCount() + 1200;
  MSG message;
  while (GetTickCount() < waitUntil) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  EXPECT_FALSE(received.arrived);

  const DWORD setAt = GetTickCount();
  context.MainWindowHandle.store(window);
  const DWORD giveUpAt = setAt + 5000;
  while (!received.arrived && GetTickCount() < giveUpAt) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
  worker.join();

  ASSERT_TRUE(received.arrived);
  EXPECT_EQ(received.wParam, 1u);
  EXPECT_EQ(received.lParam, 42);
  // One poll interval, with room for a busy machine.
  EXPECT_LE(received.tick - setAt, 500u + 500u);
  DestroyWindow(window);
}

}  // namespace
