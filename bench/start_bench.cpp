// How long the client takes from its start to its first complete paint of the quick-install
// page, beside a bare window of ours that paints one colour, under the same Wine on the same
// display: from the start-up line of the client's support log and the bare window's own
// figures, both measured from the process's beginning; then the memory of the client on its
// download page with 20 rows beside the bare window's. Prints figures, asserts nothing.
//   start_bench.exe CLIENT_FOLDER BARE_EXE [BARE_WITH_MANIFEST_EXE]
// CLIENT_FOLDER holds Korvessa.exe, xldl.dll and ErrorReporter.exe, as installed; the bench
// writes its gameList.dat. The third program, the bare window with the client's manifest, shows
// what the manifest alone costs.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client_data_folder.h"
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
// for the first time. Its first paint may still be due then (WaitForClientStages).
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
  values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// The client's stages from the last start-up line of its log; -1 for what it does not tell.
struct ClientStages {
  double entry = -1, configuration = -1, engine = -1, window = -1, firstPaint = -1, all = -1;
};

ClientStages ReadClientStages(const std::wstring& logFile) {
  ClientStages stages;
  std::ifstream file{std::filesystem::path(logFile)};
  std::string line, last;
  while (std::getline(file, line)) {
    if (line.find("[start-up] ") != std::string::npos) last = line;
  }
  const size_t at = last.find("[start-up] ");
  if (at != std::string::npos) {
    sscanf(last.c_str() + at,
           "[start-up] entry %lf ms after the process began, configuration %lf ms, engine "
           "library %lf ms, window %lf ms, first paint %lf ms, %lf ms in all",
           &stages.entry, &stages.configuration, &stages.engine, &stages.window, &stages.firstPaint,
           &stages.all);
  }
  return stages;
}

// The client writes its start-up line on its first paint. Its thread may already wait for input
// while the paint is still due, and a paint comes after posted messages, so a close posted then
// would end the client before it ever painted: the close waits for the line, five seconds at
// most.
ClientStages WaitForClientStages(const std::wstring& logFile) {
  ClientStages stages = ReadClientStages(logFile);
  for (int i = 0; i < 500 && stages.all < 0; ++i) {
    Sleep(10);
    stages = ReadClientStages(logFile);
  }
  return stages;
}

// The bare window's figures, "entry 95 ms, first paint 130 ms".
void ReadBareFigures(const std::wstring& path, double* entry, double* firstPaint) {
  *entry = *firstPaint = -1;
  if (FILE* file = _wfopen(path.c_str(), L"r")) {
    if (fscanf(file, "entry %lf ms, first paint %lf ms", entry, firstPaint) != 2) {
      *entry = *firstPaint = -1;
    }
    fclose(file);
  }
}

// Where a Wine process's resident memory lies, read from Linux's own account of it through
// Wine's Z: drive: the program's files, Windows DLLs, Wine's Unix libraries, fonts, and the
// private memory of heaps, stacks and bitmaps. Empty when no process of that name is found.
struct MemoryKinds {
  const char* names[6] = {
      "program (exe, xldl.dll)",           "Windows DLLs", "Unix libraries", "fonts",
      "private (heaps, stacks, pictures)", "other"};
  double mib[6] = {};
  bool found = false;
};

int KindOf(const std::string& mapping) {
  auto endsWith = [&mapping](const char* tail) {
    const size_t n = strlen(tail);
    return mapping.size() >= n && _stricmp(mapping.c_str() + mapping.size() - n, tail) == 0;
  };
  if (endsWith("Korvessa.exe") || endsWith("xldl.dll") || endsWith("bare_window.exe")) return 0;
  if (endsWith(".dll") || endsWith(".drv") || endsWith(".exe") || endsWith(".sys")) return 1;
  if (mapping.find(".so") != std::string::npos) return 2;
  if (endsWith(".ttf") || endsWith(".ttc") || endsWith(".otf") ||
      mapping.find("fontconfig") != std::string::npos) {
    return 3;
  }
  if (mapping.empty() || mapping[0] == '[') return 4;
  return 5;
}

MemoryKinds ResidentByKind(const char* program) {
  MemoryKinds kinds;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) return kinds;
  do {
    const std::wstring pid = entry.cFileName;
    if (pid.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    std::ifstream commandLine{std::filesystem::path(L"Z:\\proc\\" + pid + L"\\cmdline")};
    std::string first;
    std::getline(commandLine, first, '\0');
    if (first.size() < strlen(program) ||
        _stricmp(first.c_str() + first.size() - strlen(program), program) != 0) {
      continue;
    }
    std::ifstream maps{std::filesystem::path(L"Z:\\proc\\" + pid + L"\\smaps")};
    std::string line, mapping;
    while (std::getline(maps, line)) {
      // A mapping's first line, "start-end perms offset dev inode [path]", names what the
      // Rss lines after it count.
      const size_t dash = line.find('-');
      if (dash > 0 && dash < 17 && line.find_first_not_of("0123456789abcdef") == dash) {
        const size_t path = line.find_first_of("/[", dash);
        mapping = path == std::string::npos ? std::string() : line.substr(path);
        continue;
      }
      double kib = 0;
      if (sscanf(line.c_str(), "Rss: %lf kB", &kib) == 1) kinds.mib[KindOf(mapping)] += kib / 1024;
    }
    kinds.found = true;
    break;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return kinds;
}

void PrintMemoryKinds(const MemoryKinds& client, const MemoryKinds& bare) {
  if (!client.found || !bare.found) {
    printf("  (where the memory lies: no Linux account of the processes found)\n");
    return;
  }
  printf("  resident by kind, client / bare window / the client's extra, MiB:\n");
  for (int i = 0; i < 6; ++i) {
    printf("    %-34s %6.1f %6.1f %6.1f\n", client.names[i], client.mib[i], bare.mib[i],
           client.mib[i] - bare.mib[i]);
  }
}

// The working set, and with peak its largest so far, in MiB.
double WorkingSetMiB(HANDLE process, double* peak = nullptr) {
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(process, &memory, sizeof(memory));
  if (peak != nullptr) *peak = memory.PeakWorkingSetSize / 1048576.0;
  return memory.WorkingSetSize / 1048576.0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr,
            "usage: start_bench CLIENT_FOLDER BARE_EXE [BARE_WITH_MANIFEST_EXE "
            "[BARE_CHECKING_A_SIGNATURE_EXE]]\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  const std::wstring client = L"\"" + folder + L"Korvessa.exe\"";
  const std::wstring list = folder + L"gameList.dat";
  const std::wstring bareFigures = folder + L"bare_window.txt";
  const std::wstring bare = std::wstring(L"\"") + argv[2] + L"\" \"" + bareFigures + L"\"";
  const std::wstring manifested =
      argc >= 4 ? std::wstring(L"\"") + argv[3] + L"\" \"" + bareFigures + L"\"" : L"";
  const std::wstring checking =
      argc == 5 ? std::wstring(L"\"") + argv[4] + L"\" \"" + bareFigures + L"\"" : L"";
  const std::wstring log = SupportLogFolder() + L"korvessa.log";

  std::vector<double> clientIdle, bareIdle, bareEntry, barePaint, bareMemory, manifestedPaint,
      checkingPaint;
  std::vector<ClientStages> stages;
  MemoryKinds bareKinds;
  for (int round = 0; round < kRounds; ++round) {
    DeleteFileW(list.c_str());
    DeleteFileW(bareFigures.c_str());
    Started one = Start(bare, L"", L"BareWindow");
    bareIdle.push_back(one.milliseconds);
    bareMemory.push_back(WorkingSetMiB(one.info.hProcess));
    if (round == 0) bareKinds = ResidentByKind("bare_window.exe");
    Stop(one, L"BareWindow");
    double entry, paint;
    ReadBareFigures(bareFigures, &entry, &paint);
    bareEntry.push_back(entry);
    barePaint.push_back(paint);

    // The bare window built otherwise (with the client's manifest; checking a signature first):
    // its first paint only.
    const auto barePaintOf = [&bareFigures](const std::wstring& command,
                                            std::vector<double>* paints) {
      if (command.empty()) return;
      DeleteFileW(bareFigures.c_str());
      Started other = Start(command, L"", L"BareWindow");
      Stop(other, L"BareWindow");
      double otherEntry, otherPaint;
      ReadBareFigures(bareFigures, &otherEntry, &otherPaint);
      paints->push_back(otherPaint);
    };
    barePaintOf(manifested, &manifestedPaint);
    barePaintOf(checking, &checkingPaint);

    DeleteFileW(log.c_str());
    Started two = Start(client, folder, L"_SoftMainWnd_");
    clientIdle.push_back(two.milliseconds);
    stages.push_back(WaitForClientStages(log));
    Stop(two, L"_SoftMainWnd_");
  }
  auto clientMedian = [&stages](double ClientStages::*field) {
    std::vector<double> values;
    for (const ClientStages& one : stages) values.push_back(one.*field);
    return Median(values);
  };
  const double clientPaint = clientMedian(&ClientStages::all);
  const double barePaintMedian = Median(barePaint);
  printf(
      "start to first complete paint, median of %d: client %.0f ms, bare window %.0f ms, "
      "ratio %.2f (target at most 1.6)\n",
      kRounds, clientPaint, barePaintMedian, clientPaint / barePaintMedian);
  printf(
      "  the client's stages, medians: before the entry point %.0f ms (bare window %.0f ms), "
      "configuration %.1f ms, engine library %.1f ms, window %.1f ms, first paint %.1f ms\n",
      clientMedian(&ClientStages::entry), Median(bareEntry),
      clientMedian(&ClientStages::configuration), clientMedian(&ClientStages::engine),
      clientMedian(&ClientStages::window), clientMedian(&ClientStages::firstPaint));
  if (!manifested.empty()) {
    const double manifestedMedian = Median(manifestedPaint);
    printf(
        "  the bare window with the client's manifest: first paint %.0f ms, the client %.2f "
        "times that\n",
        manifestedMedian, clientPaint / manifestedMedian);
  }
  if (!checking.empty()) {
    // The client must check one signature before its window (its engine library's); under Wine
    // the first check in a process also imports the host's root certificates, which Windows
    // does not do. Measured against a bare window that does the same, the client's own cost.
    const double checkingMedian = Median(checkingPaint);
    printf(
        "  the bare window that checks one signature first, as the client must: first paint "
        "%.0f ms, the client %.2f times that (target at most 1.3)\n",
        checkingMedian, clientPaint / checkingMedian);
  }
  const double clientIdleMedian = Median(clientIdle);
  const double bareIdleMedian = Median(bareIdle);
  printf(
      "start until the window is shown and waits for input (the shadow drawn), median of %d: "
      "client %.0f ms, bare window %.0f ms, ratio %.2f\n",
      kRounds, clientIdleMedian, bareIdleMedian, clientIdleMedian / bareIdleMedian);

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
  double clientPeak = 0;
  const double clientMemory = WorkingSetMiB(running.info.hProcess, &clientPeak);
  const double bareMemoryMedian = Median(bareMemory);
  printf(
      "client on its download page with %d rows: working set %.1f MiB, peak %.1f MiB; bare "
      "window %.1f MiB; the client's extra %.1f MiB (target at most 30.5)\n",
      kRows, clientMemory, clientPeak, bareMemoryMedian, clientMemory - bareMemoryMedian);
  PrintMemoryKinds(ResidentByKind("Korvessa.exe"), bareKinds);
  Stop(running, L"_SoftMainWnd_");
  DeleteFileW(list.c_str());
  DeleteFileW(bareFigures.c_str());
  return 0;
}
