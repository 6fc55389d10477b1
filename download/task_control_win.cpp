#include "task_control.h"

#include <algorithm>
#include <cstring>

#include "deployment_settings.h"
#include "download_folder.h"
#include "download_target.h"
#include "file_kinds.h"
#include "package_address.h"
#include "package_name.h"
#include "server_context.h"
#include "support_log.h"
#include "task_states.h"
#include "utf8_text.h"
#include "web_mark.h"

namespace {

constexpr DWORD kNoteEveryMs = 1000;

// The server a download comes from, without a user name or anything after the host.
std::wstring HostOf(const std::wstring& url) {
  const size_t scheme = url.find(L"://");
  if (scheme == std::wstring::npos) return std::wstring();
  std::wstring host = url.substr(scheme + 3, url.find_first_of(L"/?#", scheme + 3) - scheme - 3);
  const size_t at = host.rfind(L'@');
  return at == std::wstring::npos ? host : host.substr(at + 1);
}

// What a row's download did, for the support log.
void LogDownload(const DownloadRow& row, const std::wstring& what) {
  LogLine("download", Utf8(row.Item().name + row.Item().extension + L" " + what));
}

}  // namespace

TaskControl::TaskControl(DownEngine::CDownWrapper& engine, const Catalogue& catalogue,
                         HWND timerWindow)
    : engine_(engine), catalogue_(catalogue), timerWindow_(timerWindow) {}

std::wstring TaskControl::FileKey(const PackageItem& item) const {
  std::wstring file = std::wstring(folder_) + L"\\" + item.name + item.extension;
  if (!file.empty()) CharLowerBuffW(file.data(), static_cast<DWORD>(file.size()));
  return file;
}

bool TaskControl::FileBusy(const std::wstring& file, const DownloadRow* owner) {
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->file != file || (owner != nullptr && it->row == owner)) {
      ++it;
      continue;
    }
    TaskInfo info = {};
    info.state = TASK_DOWNLOADING;
    if (engine_.QueryTaskInfoEx(it->task, info) && info.state != TASK_FAILED) return true;
    // A companion that gave up is nobody's; a row's own failure is the poll's to show.
    if (it->row == nullptr) {
      engine_.DeleteTask(it->task);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  return false;
}

bool TaskControl::MayTakeName(const std::wstring& name, const DownloadRow& row,
                              DownloadProblem* problem) {
  if (IsClientFile(folder_, name)) {
    *problem = DownloadProblem::kClientFile;
    return false;
  }
  switch (FreeDownloadTarget(folder_, name, row.downloaded)) {
    case TargetState::kFree:
      return true;
    case TargetState::kNotAFile:
      *problem = DownloadProblem::kNotAFile;
      return false;
    case TargetState::kNotRecycled:
      *problem = DownloadProblem::kNotRecycled;
      return false;
    case TargetState::kNotRemoved:
      *problem = DownloadProblem::kNotRemoved;
      return false;
  }
  return false;
}

DownEngine::TaskHandle TaskControl::CreateAndStart(const PackageItem& item,
                                                   const DownloadRow* owner,
                                                   DownloadProblem* problem) {
  // Before anything is touched under the name: a name that climbs out of the folder would
  // send another file to the Recycle Bin.
  if (!HasPlainFileName(item)) {
    *problem = DownloadProblem::kBadName;
    return nullptr;
  }
  // Packages are programs the user runs as administrator: nobody on the way may swap them.
  if (!IsAllowedPackageAddress(item.url, kPackagesAllowHttp)) {
    *problem = DownloadProblem::kInsecureAddress;
    return nullptr;
  }
  // Users delete download folders; the next download simply makes it again.
  if (!EnsureFolderExists(folder_)) {
    *problem = DownloadProblem::kFolderMissing;
    return nullptr;
  }
  const std::wstring file = FileKey(item);
  if (FileBusy(file, owner)) {
    *problem = DownloadProblem::kFileBusy;
    return nullptr;
  }
  const std::wstring name = item.name + item.extension;
  const std::wstring path = std::wstring(folder_) + L"\\" + name;
  if (owner == nullptr) {
    // A companion comes unasked: it never takes a name something already has.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      *problem = DownloadProblem::kFileBusy;
      return nullptr;
    }
  } else if (!MayTakeName(name, *owner, problem)) {
    return nullptr;
  }
  param_ = MakeTaskParam(item.url.c_str(), name.c_str(), folder_);
  DownEngine::TaskHandle task = engine_.CreateTask(param_);
  if (task == nullptr) {
    *problem = DownloadProblem::kNotCreated;
    return nullptr;
  }
  if (!engine_.StartTask(task)) {
    engine_.DeleteTask(task);
    *problem = DownloadProblem::kNotStarted;
    return nullptr;
  }
  held_.push_back(HeldTask{file, task, owner, path, item.url});
  ArmPollTimer();
  return task;
}

TaskControl::HeldTask* TaskControl::HeldOf(const DownloadRow& row) {
  for (HeldTask& held : held_) {
    if (held.row == &row) return &held;
  }
  return nullptr;
}

void TaskControl::MarkFinished(HeldTask& held) {
  if (held.marked) return;
  held.marked = true;
  const char* base = ProtocolServerContext().BaseUrl;
  MarkAsFromTheWeb(held.path, held.url, std::wstring(base, base + strlen(base)));
}

bool TaskControl::PollCompanions() {
  bool running = false;
  for (HeldTask& held : held_) {
    if (held.row != nullptr || held.marked) continue;
    TaskInfo info = {};
    info.state = TASK_DOWNLOADING;
    if (!engine_.QueryTaskInfoEx(held.task, info) || info.state == TASK_FAILED) continue;
    if (info.state == TASK_FINISHED) {
      MarkFinished(held);
    } else {
      running = true;
    }
  }
  return running;
}

void TaskControl::Release(DownloadRow& row) {
  if (row.Task() == nullptr) return;
  engine_.DeleteTask(row.Task());
  held_.erase(std::remove_if(held_.begin(), held_.end(),
                             [&row](const HeldTask& held) { return held.row == &row; }),
              held_.end());
  row.SetTask(nullptr);
}

void TaskControl::Fail(DownloadRow& row, DownloadProblem problem, int engineError) {
  failed_ = true;
  row.Item().status = ITEM_STOPPED;
  row.ApplyState(ITEM_STOPPED);
  row.SetNote(DescribeProblem(problem, engineError));
  LogDownload(row, L"failed: " + DescribeProblem(problem, engineError));
}

void TaskControl::Begin(DownloadRow& row, DownEngine::TaskHandle task) {
  row.SetTask(task);
  row.SetProgress(0.0f);
  row.received = 0;
  row.total = -1;
  row.SetNote(std::wstring());
  row.noteDue = GetTickCount();
  row.ApplyState(ITEM_DOWNLOADING);
  LogDownload(row, L"started from " + HostOf(row.Item().url));
}

void TaskControl::ArmPollTimer() {
  SetTimer(timerWindow_, kPollTimerId, kPollPeriodMs, nullptr);
  timerArmed_ = true;
}

void TaskControl::StartCompanionDownloads() {
  const CatalogueEntries& entries = catalogue_.Entries();
  if (entries.empty()) return;
  // What comes along unasked is never code: text, pictures, video, audio and PDF only.
  for (const PackageItem& package : entries.front().packages) {
    if (!IsPassiveKind(package.extension)) continue;
    DownloadProblem problem;
    CreateAndStart(package, nullptr, &problem);
  }
}

void TaskControl::StartItemDownload(DownloadRow& row) {
  failed_ = false;
  StartCompanionDownloads();
  RedownloadItem(row);
}

void TaskControl::PauseItem(DownloadRow& row) {
  failed_ = false;
  row.Item().status = ITEM_PAUSED;
  engine_.ForceStopTask(row.Task());
  row.SetNote(std::wstring());
  row.ApplyState(ITEM_PAUSED);
  LogDownload(row, L"paused");
}

void TaskControl::ResumeItem(DownloadRow& row) {
  failed_ = false;
  row.Item().status = ITEM_DOWNLOADING;
  if (!engine_.StartTask(row.Task())) {
    Release(row);
    Fail(row, DownloadProblem::kNotStarted);
    return;
  }
  ArmPollTimer();
  row.noteDue = GetTickCount();
  row.ApplyState(ITEM_DOWNLOADING);
  LogDownload(row, L"continued");
}

void TaskControl::StopItem(DownloadRow& row) {
  failed_ = false;
  row.Item().status = ITEM_STOPPED;
  engine_.ForceStopTask(row.Task());
  engine_.StopTask(row.Task());
  Release(row);
  row.SetNote(std::wstring());
  row.ApplyState(ITEM_STOPPED);
  LogDownload(row, L"stopped by the user");
}

void TaskControl::RedownloadItem(DownloadRow& row) {
  failed_ = false;
  row.Item().status = ITEM_DOWNLOADING;
  Release(row);
  DownloadProblem problem;
  DownEngine::TaskHandle task = CreateAndStart(row.Item(), &row, &problem);
  if (task == nullptr) {
    Fail(row, problem);
    return;
  }
  Begin(row, task);
}

void TaskControl::PollDownloads(DownloadRow* const* rows, size_t count, UINT_PTR timerId) {
  info_ = {};
  info_.state = TASK_DOWNLOADING;
  bool progressRead = false;
  const DWORD now = GetTickCount();
  for (size_t i = 0; i < count; ++i) {
    DownloadRow& row = *rows[i];
    if (row.Item().status != ITEM_DOWNLOADING) continue;
    if (!engine_.QueryTaskInfoEx(row.Task(), info_)) continue;
    row.SetProgress(info_.fraction * 100.0f);
    row.received = info_.receivedBytes;
    row.total = info_.totalBytes;
    const bool wasWaiting = row.waitingForNetwork;
    row.waitingForNetwork =
        info_.waitingForNetwork != 0 && info_.state != TASK_FINISHED && info_.state != TASK_FAILED;
    progressRead = true;
    if (info_.state == TASK_FINISHED) {
      if (HeldTask* held = HeldOf(row)) {
        MarkFinished(*held);
        row.downloaded = IdentifyFile(held->path);
      }
      row.Item().status = ITEM_FINISHED;
      row.SetNote(std::wstring());
      row.ApplyState(ITEM_FINISHED);
      LogDownload(row, L"finished, " + std::to_wstring(info_.receivedBytes) + L" bytes");
      ++ended_;
    } else if (info_.state == TASK_FAILED) {
      const int error = info_.errorCode;
      Release(row);
      Fail(row, DownloadProblem::kEngineFailed, error);
      ++ended_;
    } else if (info_.waitingForNetwork) {
      row.SetNote(kWaitingForNetworkNote);
      row.noteDue = now;
      if (!wasWaiting) LogDownload(row, L"waits for the network");
    } else if (static_cast<int>(now - row.noteDue) >= 0) {
      row.noteDue = now + kNoteEveryMs;
      row.SetNote(DescribeProgress(info_.receivedBytes, info_.totalBytes, info_.bytesPerSecond));
    }
  }
  // A companion that still runs keeps the timer going, so it is marked when it finishes.
  if (PollCompanions()) progressRead = true;
  if (timerId == kPollTimerId && !progressRead) {
    KillTimer(timerWindow_, kPollTimerId);
    timerArmed_ = false;
  }
}

DownloadActivity TaskControl::TakeActivity(DownloadRow* const* rows, size_t count) {
  DownloadActivity activity;
  for (size_t i = 0; i < count; ++i) {
    const DownloadRow& row = *rows[i];
    if (row.Item().status == ITEM_PAUSED) ++activity.paused;
    if (row.Item().status != ITEM_DOWNLOADING) continue;
    ++activity.running;
    if (row.total > 0) {
      activity.done += row.received;
      activity.known += row.total;
    }
  }
  activity.failed = failed_;
  activity.ended = ended_;
  ended_ = 0;
  return activity;
}
