// What task control needs of a download list row: the package it shows, the engine task it
// holds (0 for none) and its looks. The row control of the list implements it.
#pragma once

#include <cstdint>
#include <string>

#include "down_wrapper.h"
#include "download_target.h"
#include "package_item.h"

class DownloadRow {
 public:
  explicit DownloadRow(PackageItem& item) : item_(&item) {}
  DownloadRow(const DownloadRow&) = delete;
  DownloadRow& operator=(const DownloadRow&) = delete;

  PackageItem& Item() const { return *item_; }
  DownEngine::TaskHandle Task() const { return task_; }
  void SetTask(DownEngine::TaskHandle task) { task_ = task; }

  // Shows the buttons of status 1 to 4; other values change nothing.
  virtual void ApplyState(int status) = 0;
  // The bar's value is the whole part of percent, its text "(12.34%)".
  virtual void SetProgress(float percent) = 0;
  // The row's tooltip: why its download stopped or how it goes; empty for none.
  virtual void SetNote(const std::wstring& text) = 0;

  // When the progress note is next due (a tick count), so it is not rebuilt on every poll.
  unsigned noteDue = 0;
  // The file this row's last download left, as it was when it finished: downloading again may
  // replace that file, and only that one, without sending it to the Recycle Bin.
  FileIdentity downloaded;
  // What the last poll read of the running download: bytes on disk and the size (-1 unknown).
  int64_t received = 0;
  int64_t total = -1;
  // The running download waits for the network to come back (logged once per wait).
  bool waitingForNetwork = false;
  // The engine said it cannot keep this download's progress (logged once while it says so).
  bool progressUnkept = false;

 protected:
  ~DownloadRow() = default;

 private:
  PackageItem* item_;
  DownEngine::TaskHandle task_ = nullptr;
};
