// The yardstick for the client's start: a plain Win32 window of the client's size that paints
// one colour and does nothing else. Closes on WM_CLOSE.
//   bare_window.exe [FILE]
// With FILE, writes there when its code began and when its first paint ended, in milliseconds
// after the process began, measured as the client measures its own start:
// "entry 95 ms, first paint 130 ms".
// Built with BARE_WINDOW_CHECKS_A_SIGNATURE, it first checks one signature as the client must
// before its window, the engine library's beside it: the fair yardstick for the client's start.
#include <windows.h>

#include <cstdio>
#include <string>

#ifdef BARE_WINDOW_CHECKS_A_SIGNATURE
#include "deployment_settings.h"
#include "publisher_signature.h"
#endif

namespace {

const wchar_t* g_figuresFile = nullptr;
double g_entryMs = 0;
bool g_painted = false;

double MsSinceProcessBegan() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimeAsFileTime(&now);
  auto number = [](const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(number(now) - number(created)) / 10000;
}

void WriteFigures(double firstPaintMs) {
  if (g_figuresFile == nullptr) return;
  if (FILE* file = _wfopen(g_figuresFile, L"w")) {
    fprintf(file, "entry %.0f ms, first paint %.0f ms\n", g_entryMs, firstPaintMs);
    fclose(file);
  }
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      HBRUSH brush = CreateSolidBrush(RGB(0x0C, 0x0D, 0x0F));
      FillRect(dc, &paint.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(window, &paint);
      if (!g_painted) {
        g_painted = true;
        WriteFigures(MsSinceProcessBegan());
      }
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  g_entryMs = MsSinceProcessBegan();
  // One argument, the file, in quotes or not.
  std::wstring file = commandLine;
  if (file.size() >= 2 && file.front() == L'"' && file.back() == L'"') {
    file = file.substr(1, file.size() - 2);
  }
  if (!file.empty()) g_figuresFile = file.c_str();
#ifdef BARE_WINDOW_CHECKS_A_SIGNATURE
  wchar_t self[MAX_PATH];
  std::wstring engine(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  engine = engine.substr(0, engine.rfind(L'\\') + 1) + L"xldl.dll";
  const CheckedFile checked = CheckPublisherSignature(engine.c_str(), kUpdaterPublisherKeySha256);
  if (!checked) return 1;
#endif
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"BareWindow";
  RegisterClassExW(&wc);
  CreateWindowExW(0, L"BareWindow", L"bare", WS_POPUP | WS_VISIBLE, 100, 100, 1000, 800, nullptr,
                  nullptr, instance, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
