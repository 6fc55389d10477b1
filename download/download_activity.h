// What the list's downloads do as a whole after a poll or a row's operation: what the taskbar
// button shows and whether the machine must stay awake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A download that finished or failed, by the name the user knows it by.
struct EndedDownload {
  std::wstring name;
  bool failed = false;
};

struct DownloadActivity {
  int running = 0;      // rows downloading, also while they wait for the network
  int paused = 0;       // rows paused
  bool failed = false;  // a download failed, and the user has not acted on a row since
  int64_t done = 0;     // bytes on disk of the running downloads whose size is known
  int64_t known = 0;    // the sizes of those downloads
  int ended = 0;        // downloads that finished or failed since the last look
  std::vector<EndedDownload> endedDownloads;  // the rows among them, in the order they ended
};
