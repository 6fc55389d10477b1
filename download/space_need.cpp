#include "space_need.h"

#include <algorithm>

int64_t StillNeeded(const DownloadSize& download) {
  if (download.total >= 0) return std::max<int64_t>(0, download.total - download.received);
  return std::max<int64_t>(0, download.catalogueSize - download.received);
}

int64_t SpaceNeeded(const DownloadSize& mine, const std::vector<DownloadSize>& others) {
  int64_t needed = StillNeeded(mine);
  for (const DownloadSize& other : others) needed += StillNeeded(other);
  return needed;
}
