#include "task_control.h"

#include <algorithm>
#include <cstring>

#include "deployment_settings.h"
#include "download_folder.h"
#include "download_target.h"
#include "file_kinds.h"
#include "file_name_key.h"
#include "package_address.h"
#include "package_name.h"
#include "server_context.h"
#include "space_need.h"
#include "support_log.h"
#include "task_states.h"
#include "utf8.h"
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
  LogLine("download", Utf8FromWide(row.Item().name + row.Item().extension + L" " + what));
}

// folder\name; a drive's root comes with its backslash already.
std::wstring PathIn(const std::wstring& folder, const std::wstring& name) {
  return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// What the user may still write to folder's drive; -1 when the system cannot tell.
int64_t FreeSpaceOf(const std::wstring& folder) {
  ULARGE_INTEGER available = {};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

// Makes folder\name ready for a download, on the worker: the folder made, room for needed
// bytes (available says how much there was), and the name freed (mine is the identity of what
// the row downloaded before). A companion, which comes unasked, never takes a name something
// already has.
bool PrepareTarget(const std::wstring& folder, const std::wstring& name, const FileIdentity* mine,
                   int64_t needed, int64_t* available, DownloadProblem* problem) {
  // Users delete download folders; the next download simply makes it again. Judged again here,
  // before anything is made, moved or deleted in it.
  if (!ReadyDownloadFolder(folder.c_str())) {
    *problem = DownloadProblem::kFolderRefused;
    return false;
  }
  *available = FreeSpaceOf(folder);
  if (needed > 0 && *available >= 0 && *available < needed) {
    *problem = DownloadProblem::kNoSpace;
    return false;
  }
  if (mine == nullptr) {
    if (GetFileAttributesW(PathIn(folder, name).c_str()) == INVALID_FILE_ATTRIBUTES) {
      return true;
    }
    *problem = DownloadProblem::kFileBusy;
    return false;
  }
  if (IsClientFile(folder, name)) {
    *problem = DownloadProblem::kClientFile;
    return false;
  }
  switch (FreeDownloadTarget(folder, name, *mine)) {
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

}  // namespace

TaskControl::TaskControl(DownEngine::CDownWrapper& engine, const Catalogue& catalogue,
                         HWND timerWindow, WindowWorker& worker)
    : engine_(engine), catalogue_(catalogue), timerWindow_(timerWindow), worker_(worker) {}

std::wstring TaskControl::FileKey(const PackageItem& item) const {
  return FileNameKey(PathIn(folder_, item.name + item.extension));
}

bool TaskControl::FileBusy(const std::wstring& file, const DownloadRow* owner) {
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->file != file || (owner != nullptr && it->row == owner)) {
      ++it;
      continue;
    }
    if (it->task == nullptr) return true;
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

bool TaskControl::Claim(const PackageItem& item, DownloadRow* owner, DownloadProblem* problem) {
  // Before anything is touched under the name: a name that climbs out of the folder would
  // send another file to the Recycle Bin.
  if (!HasPlainFileName(item)) {
    *problem = DownloadProblem::kBadName;
    return false;
  }
  // Packages are programs the user runs as administrator: nobody on the way may swap them.
  if (!IsAllowedPackageAddress(item.url, kPackagesAllowHttp)) {
    *problem = DownloadProblem::kInsecureAddress;
    return false;
  }
  const std::wstring file = FileKey(item);
  if (FileBusy(file, owner)) {
    *problem = DownloadProblem::kFileBusy;
    return false;
  }
  const std::wstring folder = folder_;
  const std::wstring name = item.name + item.extension;
  const unsigned claim = ++claims_;
  held_.push_back(HeldTask{file, nullptr, owner, folder, name, item.url, claim});
  const bool companion = owner == nullptr;
  const FileIdentity mine = companion ? FileIdentity() : owner->downloaded;
  const int64_t needed = companion ? 0 : SpaceFor(*owner);
  worker_.Post([this, folder, name, companion, mine, needed, claim]() -> WindowWorker::Answer {
    DownloadProblem why = DownloadProblem::kNotStarted;
    int64_t available = -1;
    const bool ready =
        PrepareTarget(folder, name, companion ? nullptr : &mine, needed, &available, &why);
    const std::wstring note =
        why == DownloadProblem::kNoSpace ? DescribeNoSpace(needed, available) : std::wstring();
    return [this, claim, why, ready, note] { OnPrepared(claim, why, ready, note); };
  });
  ArmPollTimer();
  return true;
}

int64_t TaskControl::SpaceFor(const DownloadRow& row) const {
  auto sizeOf = [](const DownloadRow& of) {
    return DownloadSize{of.total, of.received, of.Item().size};
  };
  std::vector<DownloadSize> others;
  for (const HeldTask& held : held_) {
    if (held.row != nullptr && held.row != &row) others.push_back(sizeOf(*held.row));
  }
  return SpaceNeeded(sizeOf(row), others);
}

void TaskControl::OnPrepared(unsigned claim, DownloadProblem problem, bool ready,
                             const std::wstring& note) {
  HeldTask* held = HeldByClaim(claim);
  // Paused, stopped or started again meanwhile: that claim is gone, and so is this answer.
  if (held == nullptr) return;
  DownloadRow* row = held->row;
  DownEngine::TaskHandle task = nullptr;
  if (!starting_) {
    ready = false;
    row = nullptr;  // the client is closing: the row is saved as it is
  }
  if (ready) {
    param_ = MakeTaskParam(held->url.c_str(), held->name.c_str(), held->folder.c_str());
    task = engine_.CreateTask(param_);
    if (task == nullptr) {
      problem = DownloadProblem::kNotCreated;
    } else if (!engine_.StartTask(task)) {
      engine_.DeleteTask(task);
      task = nullptr;
      problem = DownloadProblem::kNotStarted;
    }
  }
  if (task == nullptr) {
    held_.erase(held_.begin() + (held - held_.data()));
    if (row != nullptr) Fail(*row, problem, 0, note);
    return;
  }
  held->task = task;
  ArmPollTimer();
  if (row != nullptr) Begin(*row, task);
}

TaskControl::HeldTask* TaskControl::HeldOf(const DownloadRow& row) {
  for (HeldTask& held : held_) {
    if (held.row == &row) return &held;
  }
  return nullptr;
}

TaskControl::HeldTask* TaskControl::HeldByClaim(unsigned claim) {
  for (HeldTask& held : held_) {
    if (held.claim == claim) return &held;
  }
  return nullptr;
}

void TaskControl::MarkFinished(HeldTask& held) {
  if (held.marked) return;
  held.marked = true;
  const char* base = ProtocolServerContext().BaseUrl;
  const std::wstring referrer(base, base + strlen(base));
  const bool forRow = held.row != nullptr;
  worker_.Post([this, path = PathIn(held.folder, held.name), url = held.url, referrer,
                claim = held.claim, forRow]() -> WindowWorker::Answer {
    MarkAsFromTheWeb(path, url, referrer);
    if (!forRow) return nullptr;
    // After the mark, which may write to the file: the identity is the file as it stays.
    const FileIdentity identity = IdentifyFile(path);
    return [this, claim, identity] { OnMarked(claim, identity); };
  });
}

void TaskControl::OnMarked(unsigned claim, const FileIdentity& identity) {
  HeldTask* held = HeldByClaim(claim);
  if (held == nullptr || held->row == nullptr) return;
  held->row->downloaded = identity;
  held->row->SetNote(held->row->Item().status == ITEM_FINISHED ? kFinishedNote : L"");
}

bool TaskControl::PollCompanions() {
  bool running = false;
  for (HeldTask& held : held_) {
    if (held.row != nullptr || held.marked) continue;
    if (held.task == nullptr) {
      running = true;
      continue;
    }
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
  if (row.Task() != nullptr) engine_.DeleteTask(row.Task());
  held_.erase(std::remove_if(held_.begin(), held_.end(),
                             [&row](const HeldTask& held) { return held.row == &row; }),
              held_.end());
  row.SetTask(nullptr);
}

void TaskControl::Fail(DownloadRow& row, DownloadProblem problem, int engineError,
                       const std::wstring& note) {
  failed_ = true;
  row.Item().status = ITEM_STOPPED;
  row.ApplyState(ITEM_STOPPED);
  const std::wstring text = note.empty() ? DescribeProblem(problem, engineError) : note;
  row.SetNote(text);
  LogDownload(row, L"failed: " + text);
}

void TaskControl::Begin(DownloadRow& row, DownEngine::TaskHandle task) {
  row.SetTask(task);
  row.SetNote(std::wstring());
  row.noteDue = GetTickCount();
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
    Claim(package, nullptr, &problem);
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
  if (row.Task() != nullptr) {
    engine_.ForceStopTask(row.Task());
  } else {
    Release(row);  // still being prepared: nothing was downloaded to keep
  }
  row.SetNote(std::wstring());
  row.ApplyState(ITEM_PAUSED);
  LogDownload(row, L"paused");
}

void TaskControl::ResumeItem(DownloadRow& row) {
  if (row.Task() == nullptr) {
    RedownloadItem(row);
    return;
  }
  failed_ = false;
  row.Item().status = ITEM_DOWNLOADING;
  const HeldTask* held = HeldOf(row);
  const int64_t needed = SpaceFor(row);
  const int64_t available = held != nullptr ? FreeSpaceOf(held->folder) : -1;
  if (available >= 0 && available < needed) {
    Release(row);
    Fail(row, DownloadProblem::kNoSpace, 0, DescribeNoSpace(needed, available));
    return;
  }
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

void TaskControl::NoteResumable(DownloadRow& row) {
  const PackageItem& item = row.Item();
  if (item.status != ITEM_STOPPED || !HasPlainFileName(item)) return;
  const std::wstring name = item.name + item.extension;
  param_ = MakeTaskParam(item.url.c_str(), name.c_str(), folder_.c_str());
  int64_t complete = 0;
  int64_t total = -1;
  if (engine_.QueryPartialFile(param_, &complete, &total) && complete > 0) {
    row.SetNote(DescribeResumable(complete, total));
  }
}

void TaskControl::StopItem(DownloadRow& row) {
  failed_ = false;
  row.Item().status = ITEM_STOPPED;
  if (row.Task() != nullptr) {
    engine_.ForceStopTask(row.Task());
    engine_.StopTask(row.Task());
  }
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
  if (!Claim(row.Item(), &row, &problem)) {
    Fail(row, problem);
    return;
  }
  row.SetProgress(0.0f);
  row.received = 0;
  row.total = -1;
  row.SetNote(kPreparingNote);
  row.ApplyState(ITEM_DOWNLOADING);
}

void TaskControl::PollDownloads(DownloadRow* const* rows, size_t count, UINT_PTR timerId) {
  info_ = {};
  info_.state = TASK_DOWNLOADING;
  bool progressRead = false;
  const DWORD now = GetTickCount();
  for (size_t i = 0; i < count; ++i) {
    DownloadRow& row = *rows[i];
    if (row.Item().status != ITEM_DOWNLOADING) continue;
    if (row.Task() == nullptr) {
      // Being prepared: the timer goes on for the worker's answer.
      progressRead = progressRead || HeldOf(row) != nullptr;
      continue;
    }
    if (!engine_.QueryTaskInfoEx(row.Task(), info_)) continue;
    row.SetProgress(info_.fraction * 100.0f);
    row.received = info_.receivedBytes;
    row.total = info_.totalBytes;
    const bool wasWaiting = row.waitingForNetwork;
    row.waitingForNetwork =
        info_.waitingForNetwork != 0 && info_.state != TASK_FINISHED && info_.state != TASK_FAILED;
    progressRead = true;
    if (info_.state == TASK_FINISHED) {
      row.Item().status = ITEM_FINISHED;
      row.ApplyState(ITEM_FINISHED);
      row.SetNote(kFinishedNote);
      if (HeldTask* held = HeldOf(row)) {
        MarkFinished(*held);
        row.SetNote(kCheckingNote);
      }
      LogDownload(row, L"finished, " + std::to_wstring(info_.receivedBytes) + L" bytes");
      ++ended_;
      endedDownloads_.push_back({row.Item().name, false});
    } else if (info_.state == TASK_FAILED) {
      const int error = info_.errorCode;
      Release(row);
      Fail(row, DownloadProblem::kEngineFailed, error);
      ++ended_;
      endedDownloads_.push_back({row.Item().name, true});
    } else if (info_.state == TASK_WAITING) {
      row.SetNote(kQueuedNote);
      row.noteDue = now;
    } else if (info_.waitingForNetwork) {
      row.SetNote(kWaitingForNetworkNote);
      row.noteDue = now;
      if (!wasWaiting) LogDownload(row, L"waits for the network");
    } else if (static_cast<int>(now - row.noteDue) >= 0) {
      row.noteDue = now + kNoteEveryMs;
      std::wstring note =
          DescribeProgress(info_.receivedBytes, info_.totalBytes, info_.bytesPerSecond);
      if (info_.progressUnkept) note += kProgressUnkeptNote;
      row.SetNote(note);
    }
    if (info_.progressUnkept && !row.progressUnkept) {
      LogDownload(row, L"its progress cannot be kept: the engine has no key to seal a record");
    }
    row.progressUnkept = info_.progressUnkept != 0;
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
  activity.endedDownloads.swap(endedDownloads_);
  endedDownloads_.clear();
  return activity;
}
