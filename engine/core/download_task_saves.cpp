// How a task keeps what it received: the resume record saved while data flows, the last save of
// a pause or a failure, and the finish that makes the part the file. The slow steps (syncs,
// record writes, the rename) run on the disk worker; the task takes their outcome on the engine
// thread (CheckDiskJobs).
#include <utility>

#include "download_task.h"
#include "record_file.h"
#include "target_names.h"
#include "utf8.h"
#include "zone_identifier.h"

namespace {

// A resume record makes its bytes durable first (a sync), so while data flows it is written
// every five seconds only: a crash loses at most that much progress, and a fast download does
// not wait for the disk. Pauses, stops and failures write one at once. The saves run on the disk
// worker; on a fast line one also follows every kRecordBytes, so the system writes the file out
// while the rest arrives and the finish's own sync finds little left to do.
constexpr auto kRecordInterval = std::chrono::seconds(5);
constexpr int64_t kRecordBytes = 64 << 20;
// A save's outcome for the task: without a key nothing can be kept, and the download goes on
// without the ability to resume (unkept says so); a part another task made in its place, or one
// deleted, needs no record from this one.
TaskError Kept(RecordSave save, std::atomic<bool>* unkept) {
  switch (save) {
    case RecordSave::kSaved:
      unkept->store(false);
      return TASK_ERROR_NONE;
    case RecordSave::kNoKey:
      unkept->store(true);
      return TASK_ERROR_NONE;
    case RecordSave::kPartGone:
      return TASK_ERROR_NONE;
    case RecordSave::kFailed:
      break;
  }
  return TASK_ERROR_WRITE;
}

}  // namespace

bool DownloadTask::SaveIfDue(Clock::time_point now) {
  if (now - savedTime_ < kRecordInterval && Received() - savedBytes_ < kRecordBytes) return true;
  if (SaveRecordSoon()) return true;
  if (writeError_ == TASK_ERROR_NONE) writeError_ = TASK_ERROR_WRITE;
  return false;
}

bool DownloadTask::SaveRecord() {
  diskJobs_->Wait();
  savedTime_ = Clock::now();
  savedBytes_ = Received();
  // Only once a response named the file's validators; the record claims only bytes that are
  // on the disk.
  if (record_.url.empty() || !file_.IsOpen()) return true;
  FlushAll();
  const TaskError failure = writer_->WaitFor(writer_->Last());
  if (failure != TASK_ERROR_NONE) {
    writeError_ = failure;
    return false;
  }
  return file_.Sync() && WriteRecord();
}

bool DownloadTask::SaveRecordSoon() {
  savedTime_ = Clock::now();
  savedBytes_ = Received();
  if (record_.url.empty() || !file_.IsOpen() || diskJobs_->Busy()) return true;
  FlushAll();
  auto part = std::make_shared<PartialFile>();
  if (!file_.DuplicateInto(part.get())) return SaveRecord();
  record_.parts = PartsOf(plan_.segments());
  disk_->Post(diskJobs_, SaveJob(std::move(part)));
  return true;
}

DiskWorker::Job DownloadTask::SaveJob(std::shared_ptr<PartialFile> part) const {
  return [part = std::move(part), writer = writer_, written = writer_->Last(), record = record_,
          folder = target_.folder, recordPath = recordPath_, partPath = partialPath_,
          unkept = progressUnkept_] {
    // The record claims only bytes that are written.
    const TaskError failure = writer->WaitFor(written);
    if (failure != TASK_ERROR_NONE) return failure;
    // The record is written by its name: not through a folder that became a link meanwhile.
    if (!IsFolderWithoutLinks(folder)) return TASK_ERROR_LINKED_FOLDER;
    if (!part->Sync()) return TASK_ERROR_WRITE;
    return Kept(WriteRecordFile(recordPath, partPath, part->Identity(), record), unkept.get());
  };
}

bool DownloadTask::HandOverLastSave() {
  if (Saving() || record_.url.empty() || !file_.IsOpen()) return false;
  FlushAll();
  auto part = std::make_shared<PartialFile>();
  if (!file_.DuplicateInto(part.get())) return false;
  // A save in flight and the writes hold their own handles: nothing here waits for them.
  CloseTransfers();
  CloseFile();
  record_.parts = PartsOf(plan_.segments());
  lastSave_ = SaveJob(std::move(part));
  return true;
}

void DownloadTask::PostLastSave() {
  if (lastSave_ && disk_->Post(diskJobs_, lastSave_)) lastSave_ = nullptr;
}

void DownloadTask::AwaitLastSave() {
  if (!Saving()) return;
  diskJobs_->Wait();
  PostLastSave();
  diskJobs_->Wait();
  LastSaveDone();
}

void DownloadTask::LastSaveDone() {
  const TaskError error = diskJobs_->TakeError();
  if (phase_ == TaskPhase::kSavingForFailure) {
    Enter(TaskPhase::kFailed, static_cast<TaskError>(snapshot_->error.load()));
  } else if (error != TASK_ERROR_NONE) {
    // A pause that could not keep its place is no pause: a start would not find it.
    Enter(TaskPhase::kFailed, error);
  } else {
    Enter(TaskPhase::kPaused);
  }
}

void DownloadTask::CheckDiskJobs() {
  snapshot_->progressUnkept = progressUnkept_->load();
  if (phase_ == TaskPhase::kFinishing) {
    if (!diskJobs_->Busy()) FinishDone();
    return;
  }
  if (Saving()) {
    PostLastSave();
    if (lastSave_ || diskJobs_->Busy()) return;
    LastSaveDone();
    return;
  }
  TaskError error = diskJobs_->TakeError();
  if (error == TASK_ERROR_NONE) error = writer_->Failure();
  if (error != TASK_ERROR_NONE && IsLive()) Fail(error);
}

bool DownloadTask::WriteRecord() {
  if (record_.url.empty()) return true;
  record_.parts = PartsOf(plan_.segments());
  return Kept(WriteRecordFile(recordPath_, partialPath_, file_.Identity(), record_),
              progressUnkept_.get()) == TASK_ERROR_NONE;
}

void DownloadTask::HandOverFinish() {
  StopTransfers();
  if (writer_->Failure() != TASK_ERROR_NONE) {
    Fail(writer_->Failure());
    return;
  }
  diskJobs_->TakeError();  // a record save that failed on the way matters no more
  auto part = std::make_shared<PartialFile>();
  if (!file_.DuplicateInto(part.get())) {
    Fail(TASK_ERROR_WRITE);
    return;
  }
  CloseFile();
  // A stream without a size has one now, for the record a refused rename leaves.
  if (record_.total < 0) record_.total = total_;
  record_.parts = PartsOf(plan_.segments());
  Enter(TaskPhase::kFinishing);
  disk_->Post(diskJobs_, [part, record = record_, url = Utf8FromUtf16(target_.url),
                          folder = target_.folder, name = target_.name, partPath = partialPath_,
                          finalPath = finalPath_, recordPath = recordPath_] {
    // On the disk before it takes the final name: after a power loss a file shown as finished
    // must hold its bytes, and until it does the record stays to resume from.
    if (!part->Sync()) return TASK_ERROR_WRITE;
    const std::string partIdentity = part->Identity();
    part->Close();
    // Never over a file that is there: the user's, or one that appeared during the download.
    bool exists = false;
    TaskError refused = TASK_ERROR_NONE;
    // Marked while it is still the part: the stream moves with the rename, so the file is
    // never under its name without the mark, whatever the caller does or fails to do next.
    if (!IsFolderWithoutLinks(folder)) {
      refused = TASK_ERROR_LINKED_FOLDER;
    } else if (NamesAnotherFile(folder, name)) {
      refused = TASK_ERROR_BAD_NAME;
    } else if (!MarkFromTheInternet(partPath, ZoneIdentifierText(url, std::string()))) {
      refused = TASK_ERROR_WRITE;
    } else if (!RenameWithoutReplacing(partPath, finalPath, &exists)) {
      refused = exists ? TASK_ERROR_TARGET_EXISTS : TASK_ERROR_WRITE;
    }
    if (refused != TASK_ERROR_NONE) {
      // The part is complete and on the disk. With a record of it (once an answer named the
      // file's validators), a start once the name is free finishes it through the 416 check
      // instead of fetching it again.
      if (!record.url.empty() && refused != TASK_ERROR_LINKED_FOLDER) {
        WriteRecordFile(recordPath, partPath, partIdentity, record);
      }
      return refused;
    }
    RemoveFileAt(recordPath);
    return TASK_ERROR_NONE;
  });
}

void DownloadTask::FinishDone() {
  const TaskError error = diskJobs_->TakeError();
  if (error != TASK_ERROR_NONE) {
    Fail(error);
    return;
  }
  Enter(TaskPhase::kFinished);
}
