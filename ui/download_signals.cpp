#include "download_signals.h"

#include <utility>

namespace {

// The button's bar has no room for more than this many steps.
constexpr uint64_t kScale = 10000;

uint64_t Scaled(int64_t done, int64_t known) {
  if (known <= 0 || done <= 0) return 0;
  if (done >= known) return kScale;
  return static_cast<uint64_t>(static_cast<double>(done) / static_cast<double>(known) * kScale);
}

}  // namespace

DownloadSignals::DownloadSignals(std::unique_ptr<SignalOutput> output)
    : output_(std::move(output)) {}

DownloadSignals::~DownloadSignals() {
  End();
}

void DownloadSignals::Show(const DownloadActivity& activity) {
  const bool awake = activity.running > 0;
  if (awake != awake_) {
    awake_ = awake;
    output_->KeepAwake(awake);
  }
  TaskbarLook look = TaskbarLook::kNone;
  uint64_t done = 0;
  if (activity.failed) {
    look = TaskbarLook::kError;
    done = activity.running > 0 ? Scaled(activity.done, activity.known) : kScale;
  } else if (activity.running > 0) {
    look = TaskbarLook::kNormal;
    done = Scaled(activity.done, activity.known);
  } else if (activity.paused > 0) {
    look = TaskbarLook::kPaused;
    done = done_;
  }
  const uint64_t total = look == TaskbarLook::kNone ? 0 : kScale;
  if (look != look_ || done != done_ || total != total_) {
    look_ = look;
    done_ = done;
    total_ = total;
    output_->ShowProgress(look, done, total);
  }
  if (activity.ended > 0 && !output_->InForeground()) {
    output_->Flash();
    for (const EndedDownload& ended : activity.endedDownloads) {
      output_->Notify((ended.failed ? L"下载失败：" : L"下载完成：") + ended.name);
    }
  }
}

void DownloadSignals::End() {
  if (awake_) output_->KeepAwake(false);
  awake_ = false;
  if (look_ != TaskbarLook::kNone) output_->ShowProgress(TaskbarLook::kNone, 0, 0);
  look_ = TaskbarLook::kNone;
  done_ = 0;
  total_ = 0;
}
