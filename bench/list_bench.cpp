// The download list's two costs that grow with the list, in a real window under Wine: filling
// it from a catalogue of 1,000 packages, and one poll pass over 1,000 rows of which 100
// download. Prints figures, asserts nothing.
//   list_bench.exe URL   (URL: a file the 100 downloads fetch slowly; each saves its own copy)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "download_list.h"
#include "skin_preview.h"
#include "window_impl_base.h"

namespace {

// Downloads start on row i * 10 for each i below kDownloading, so kPackages must be at least
// (kDownloading - 1) * 10 + 1: with 100 downloads the last row used is 990.
constexpr int kPackages = 1000;
constexpr int kDownloading = 100;
constexpr int kFillRounds = 5;
constexpr int kPollPasses = 2000;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class BenchWindow : public WindowImplBase {
 public:
  // Closes the window when a round ends or main returns early; the check covers a window that was
  // never created.
  ~BenchWindow() override {
    if (GetHWND() != nullptr) DestroyWindow(GetHWND());
  }
  bool Open() { return Create(nullptr, L"list bench", WS_POPUP, 0, 0, 0, 1000, 800) != nullptr; }

 protected:
  LPCWSTR GetWindowClassName() const override { return L"ListBenchWindow"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"MainWnd.xml"; }
};

// Builds one catalogue entry whose packages share a URL and differ only in name. Its type 4 is the
// number main gives to each DownloadList.
CatalogueEntries Packages(const std::wstring& url) {
  GameInfo entry;
  entry.type = 4;
  for (int i = 0; i < kPackages; ++i) {
    PackageItem package;
    package.name = L"package " + std::to_wstring(i);
    package.extension = L".rar";
    package.url = url;
    entry.packages.push_back(package);
  }
  return {entry};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: list_bench URL\n");
    return 2;
  }
  if (!SkinPreview::UseEmbeddedSkin()) return 1;
  CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  DownEngine::CDownWrapper engine;
  if (!engine.Loaded()) return 1;
  engine.Init();
  // Widens each byte to one wchar_t, which is exact for an ASCII URL.
  const std::wstring url(argv[1], argv[1] + strlen(argv[1]));
  Catalogue catalogue;
  catalogue.Publish(Packages(url));

  std::vector<double> fills;
  for (int round = 0; round < kFillRounds; ++round) {
    // A new window and list each round, so no fill starts with the rows of the one before. The
    // list is declared after the window and so destroyed first, while the paint manager it was
    // given still exists.
    BenchWindow window;
    if (!window.Open()) return 1;
    DownloadList list(window.GetPaintManager(), engine, catalogue, 4);
    const auto start = Clock::now();
    list.FillListFromCatalogue();
    // Sends a pending WM_PAINT at once instead of leaving it in the queue, so the painting falls
    // inside the measured time.
    UpdateWindow(window.GetHWND());
    fills.push_back(MillisecondsSince(start));
  }
  std::sort(fills.begin(), fills.end());
  // With five sorted rounds the median is element 2 and the best is element 0.
  printf(
      "fill from a catalogue of %d packages (rows built and laid out): median %.1f ms, best "
      "%.1f ms (target under 200 ms)\n",
      kPackages, fills[fills.size() / 2], fills.front());

  BenchWindow window;
  if (!window.Open()) return 1;
  DownloadList list(window.GetPaintManager(), engine, catalogue, 4);
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends its result with a backslash, so the folder name follows directly.
  const std::wstring downloads = std::wstring(folder) + L"korvessa-list-bench";
  list.SetUpDownloadFolder(downloads.c_str(), nullptr);
  list.FillListFromCatalogue();
  for (int i = 0; i < kDownloading; ++i) list.Tasks().StartItemDownload(*list.GetRow(i * 10));
  PumpMessages(2000);

  std::vector<double> passes;
  for (int pass = 0; pass < kPollPasses; ++pass) {
    const auto start = Clock::now();
    list.PollDownloads(0);
    // Milliseconds become microseconds: a pass of 0.25 ms is stored as 250.
    passes.push_back(MillisecondsSince(start) * 1000.0);
  }
  // Counted from the rows once the passes are over, since a download may have failed or finished
  // by then and the figure can differ from kDownloading.
  int downloading = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    downloading += list.GetRow(i)->Item().status == ITEM_DOWNLOADING ? 1 : 0;
  }
  std::sort(passes.begin(), passes.end());
  // Of 2,000 sorted passes, element 1000 is the median and element 1980 the 99th percentile.
  printf(
      "poll pass over %d rows, %d downloading: median %.1f us, 99th percentile %.1f us "
      "(target under 1000 us)\n",
      list.GetCount(), downloading, passes[passes.size() / 2], passes[passes.size() * 99 / 100]);
  for (int i = 0; i < kDownloading; ++i) list.Tasks().StopItem(*list.GetRow(i * 10));
  return 0;
}
