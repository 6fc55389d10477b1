// The room a start needs on its drive: what this download still needs plus what every other
// running or waiting download still needs, so that two downloads that fit one at a time do not
// fill the disk together.
#pragma once

#include <cstdint>
#include <vector>

struct DownloadSize {
  int64_t total = -1;         // the server's size, once a download learnt it; -1 unknown
  int64_t received = 0;       // bytes it has on the disk
  int64_t catalogueSize = 0;  // the catalogue's size, where the server's is not known yet
};

// What one download still needs: the server's size less what it has, else the catalogue's.
int64_t StillNeeded(const DownloadSize& download);
// What the drive must hold for mine besides the downloads already under way.
int64_t SpaceNeeded(const DownloadSize& mine, const std::vector<DownloadSize>& others);
