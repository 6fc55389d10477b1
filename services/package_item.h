// One package: an entry of the catalogue's package lists and of the download list.
#pragma once

#include <string>

enum ItemStatus : int {
  ITEM_NOT_STARTED = 0,
  ITEM_DOWNLOADING = 1,
  ITEM_FINISHED = 2,
  ITEM_PAUSED = 3,
  ITEM_STOPPED = 4,
};

struct PackageItem {
  std::wstring name;     // display name; the saved file's name without extension
  std::wstring url;      // where the engine downloads from
  int size = 0;          // as the catalogue gives it; stored, not shown
  std::wstring sizeStr;  // size as display text; stored, not shown
  std::wstring img;      // stored and written back, never set
  int status = ITEM_NOT_STARTED;
  std::wstring extension;  // with its dot, such as ".exe"
  std::wstring loadTime;   // stored and written back, never set
  int type = 0;            // stored and written back, never read
};
