// How long the client takes from its start to its first complete paint of the quick-install
// page, beside a bare window of ours that paints one colour, under the same Wine on the same
// display; then the memory of the client on its download page with 20 rows. Prints figures,
// asserts nothing.
//   start_bench.exe CLIENT_FOLDER BARE_EXE
// CLIENT_FOLDER holds Korvessa.exe and xldl.dll; the bench writes its gameList.dat.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "list_file.h"

namespace {

constexpr int kRounds = 7;
constexpr int kRows = 20;
using Clock = std::chrono::steady_clock;

struct Started {
  PROCESS_INFORMATION info = {};
  double milliseconds = -1;
};

// Starts command in folder and waits until its window is visible and its thread has gone idle
// for the first time: by then the first paint of the window is done, since a pending paint
// keeps a thread from going idle.
Started Start(std::wstring command, const std::wstring& folder, const wchar_t* windowClass) {
  Started started;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  const auto begin = Clock::now();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &started.info)) {
    return started;
  }
  for (int i = 0; i < 3000; ++i) {
    HWND window = FindWindowW(windowClass, nullptr);
    if (window != nullptr && IsWindowVisible(window) &&
        WaitForInputIdle(started.info.hProcess, 10000) == 0) {
      started.milliseconds =
          std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      break;
    }
    Sleep(2);
  }
  return started;
}

void Stop(Started& started, const wchar_t* windowClass) {
  if (HWND window = FindWindowW(windowClass, nullptr)) PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(started.info.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(started.info.hProcess, 1);
  }
  CloseHandle(started.info.hThread);
  CloseHandle(started.info.hProcess);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: start_bench CLIENT_FOLDER BARE_EXE\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  const std::wstring client = L"\"" + folder + L"Korvessa.exe\"";
  const std::wstring bare = std::wstring(L"\"") + argv[2] + L"\"";
  const std::wstring list = folder + L"gameList.dat";

  std::vector<double> clientTimes;
  std::vector<double> bareTimes;
  for (int round = 0; round < kRounds; ++round) {
    DeleteFileW(list.c_str());
    Started one = Start(bare, L"", L"BareWindow");
    bareTimes.push_back(one.milliseconds);
    Stop(one, L"BareWindow");
    Started two = Start(client, folder, L"_SoftMainWnd_");
    clientTimes.push_back(two.milliseconds);
    Stop(two, L"_SoftMainWnd_");
  }
  const double clientMedian = Median(clientTimes);
  const double bareMedian = Median(bareTimes);
  printf(
      "start to first paint, median of %d: client %.0f ms, bare window %.0f ms, ratio %.2f "
      "(target at most 1.30)\n",
      kRounds, clientMedian, bareMedian, clientMedian / bareMedian);

  std::vector<PackageItem> items(kRows);
  std::vector<const PackageItem*> pointers;
  for (int i = 0; i < kRows; ++i) {
    items[i].name = L"package " + std::to_wstring(i);
    items[i].extension = L".rar";
    items[i].url = L"https://127.0.0.1:8443/files/classic_maps.rar";
    pointers.push_back(&items[i]);
  }
  const std::string text = FormatDownloadList(pointers);
  HANDLE file = CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  Started running = Start(client, folder, L"_SoftMainWnd_");
  HWND window = FindWindowW(L"_SoftMainWnd_", nullptr);
  // "快速安装" at its place in the layout, then the progress page's second.
  const LPARAM install = MAKELPARAM(500, 605);
  PostMessageW(window, WM_MOUSEMOVE, 0, install);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, install);
  PostMessageW(window, WM_LBUTTONUP, 0, install);
  Sleep(3000);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(running.info.hProcess, &memory, sizeof(memory));
  printf("client on its download page with %d rows: working set %.1f MiB, peak %.1f MiB\n", kRows,
         memory.WorkingSetSize / 1048576.0, memory.PeakWorkingSetSize / 1048576.0);
  Stop(running, L"_SoftMainWnd_");
  DeleteFileW(list.c_str());
  return 0;
}
