#include "download_task.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "end_verdict.h"
#include "file_name_key.h"
#include "record_file.h"
#include "retry_policy.h"
#include "slow_connections.h"
#include "target_names.h"
#include "transfer_request.h"
#include "utf8.h"

namespace {

// More connections than this for one file only burden the server.
constexpr int kMostConnections = 16;

}  // namespace

DownloadTask::DownloadTask(const TaskTarget& target, TaskSnapshot* snapshot, CURLM* multi,
                           ServerLimits* limits, DiskWorker* disk)
    : target_(target),
      snapshot_(snapshot),
      multi_(multi),
      limits_(limits),
      disk_(disk),
      writer_(std::make_shared<PartWriter>(target.folder, [multi] { curl_multi_wakeup(multi); })),
      finalPath_(JoinPath(target.folder, target.name)),
      partialPath_(JoinPath(target.folder, PartialName(target.name))),
      recordPath_(JoinPath(target.folder, ResumeRecordName(target.name))) {}

DownloadTask::~DownloadTask() {
  Pause();
  AwaitLastSave();
}

bool DownloadTask::Start(const EngineSettings& settings) {
  // A live task whose transfers all wait (for the network, or a retry's pause) runs all the
  // same: a start now would begin it again under its own waiting transfers. A stopped one
  // starts once its last save is done, as the start reads the record.
  if (phase_ != TaskPhase::kIdle && phase_ != TaskPhase::kPaused && phase_ != TaskPhase::kFailed) {
    return false;
  }
  settings_ = settings;
  systemProxyKnown_ = false;
  restarts_ = 0;
  if (!settings_.proxy.empty()) return BeginRun();
  Enter(TaskPhase::kAwaitingProxy);
  return true;
}

void DownloadTask::ProxyKnown(bool known, const std::string& proxy) {
  // An answer that comes after a pause is for a start that is over.
  if (phase_ != TaskPhase::kAwaitingProxy) return;
  systemProxyKnown_ = known;
  systemProxy_ = proxy;
  BeginRun();
}

bool DownloadTask::BeginRun() {
  TaskError refused = TASK_ERROR_NONE;
  if (!IsSupportedUrl(target_.url)) refused = TASK_ERROR_BAD_URL;
  if (!IsPlainFileName(target_.name)) refused = TASK_ERROR_BAD_NAME;
  if (target_.folder.empty() || !IsFolder(target_.folder)) {
    refused = TASK_ERROR_WRITE;
  } else if (!IsFolderWithoutLinks(target_.folder)) {
    refused = TASK_ERROR_LINKED_FOLDER;
  }
  if (refused == TASK_ERROR_NONE) {
    // A name that is another file's 8.3 alias would write over that file, or rename onto it.
    for (const std::u16string& name :
         {target_.name, PartialName(target_.name), ResumeRecordName(target_.name)}) {
      if (NamesAnotherFile(target_.folder, name)) refused = TASK_ERROR_BAD_NAME;
    }
  }
  if (refused != TASK_ERROR_NONE) {
    Fail(refused);
    return false;
  }

  // Pick up where an earlier task for the same address and file stopped.
  plan_.Clear();
  total_ = -1;
  record_ = ResumeRecord();
  writeError_ = TASK_ERROR_NONE;
  spaceEnd_ = -1;
  int limit = std::max(1, std::min(target_.maxConnections, kMostConnections));
  const auto known = limits_->find(ServerKey(target_.url));
  if (known != limits_->end()) limit = std::min(limit, known->second);
  probes_ = 0;
  unprovenRetries_ = 0;
  unknownSeen_ = false;
  typicalPace_ = -1;
  // The record of an earlier task for this file, whatever address it had: a catalogue hands out
  // new signed addresses for the same file, and the same-file rule judges the first answers.
  // Only a record this engine sealed for this very part: anything else in the folder may have
  // been put there by anybody, and its part is truncated rather than continued.
  ResumeRecord saved;
  if (target_.allowResume && ReadRecordFile(recordPath_, partialPath_, &saved) &&
      (saved.parts.empty() || FileSizeAt(partialPath_) >= saved.parts.back().second)) {
    record_ = saved;
    total_ = saved.total;
  }
  const FileIdentity recorded{record_.total, record_.etag, record_.modified};
  sameFile_.Reset(record_.url.empty() ? nullptr : &recorded);
  plan_.Reset(record_.parts, total_);
  writer_->Reset();
  writeFile_ = std::make_shared<PartialFile>();
  if (!file_.Open(partialPath_, record_.parts.empty()) || !file_.DuplicateInto(writeFile_.get())) {
    Fail(TASK_ERROR_WRITE);
    return false;
  }
  savedTime_ = Clock::now();
  savedBytes_ = Received();
  servedAtOnce_ = 0;
  connections_.Reset(limit, savedTime_);
  Enter(TaskPhase::kRunning);

  // A record of many parts resumes with the connections wanted; the other gaps wait for a free
  // one.
  bool launched = false;
  int active = 0;
  for (auto& segment : plan_) {
    if (active < connections_.Wanted() && !segment->Done() && Launch(*segment)) {
      launched = true;
      ++active;
    }
  }
  // Everything is here already: ask for the bytes after the end, which a server that still
  // has this file answers with 416.
  if (!launched && !plan_.empty()) launched = Launch(plan_.back());
  AddPending();
  return launched;
}

bool DownloadTask::Launch(Segment& segment) {
  // A share that holds bytes asks from a little before what it lacks, to compare; a probe asks
  // only for bytes on the disk.
  int64_t overlap = segment.probe              ? segment.end - segment.begin
                    : sameFile_.WantsOverlap() ? OverlapFor(plan_.segments(), segment)
                                               : 0;
  std::string expected(static_cast<size_t>(overlap), '\0');
  if (overlap > 0) writer_->WaitFor(writer_->Last());  // those bytes may still be on their way
  if (overlap > 0 && !file_.ReadAt(segment.next - (segment.probe ? 0 : overlap), expected.data(),
                                   expected.size())) {
    if (segment.probe) return false;
    overlap = 0;
    expected.clear();
  }
  if (MustWaitForProof(segment, overlap)) return false;
  // The whole file is asked for plainly; any other segment as its exact range.
  TransferRequest request;
  request.url = Utf8FromUtf16(target_.url);
  request.https = IsHttpsUrl(target_.url);
  request.range = segment.probe
                      ? std::to_string(segment.begin) + "-" + std::to_string(segment.end - 1)
                      : RangeFor(segment, plan_.size(), overlap);
  request.settings = &settings_;
  request.systemProxy = systemProxyKnown_ ? &systemProxy_ : nullptr;
  request.owner = &segment;
  request.onHeader = OnHeader;
  request.onBody = OnBody;
  CURL* easy = NewTransfer(request, requestHeaders_.get());
  if (!easy) return false;
  segment.transfer = std::make_unique<Transfer>(easy);
  Transfer& transfer = *segment.transfer;
  transfer.overlap.Expect(std::move(expected));
  transfer.requestedFrom = segment.probe ? segment.begin : segment.next - overlap;
  transfer.startedAt = segment.next;
  transfer.bufferAt = segment.next;
  transfer.ranged = !request.range.empty();
  transfer.openEnded = !transfer.ranged || segment.end <= segment.next;
  segment.unproven = false;
  segment.retryAt = Clock::time_point::max();
  pending_.push_back(&segment);
  snapshot_->mostConnections = std::max(snapshot_->mostConnections.load(), ActiveTransfers());
  return true;
}

void DownloadTask::AddPending() {
  for (Segment* segment : pending_) {
    if (segment->transfer && !segment->transfer->inMulti) {
      curl_multi_add_handle(multi_, segment->transfer->easy);
      segment->transfer->inMulti = true;
    }
  }
  pending_.clear();
}

size_t DownloadTask::OnHeader(char* data, size_t size, size_t count, void* self) {
  ReadHeadLine(std::string(data, size * count), &static_cast<Segment*>(self)->transfer->head);
  return size * count;
}

size_t DownloadTask::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* segment = static_cast<Segment*>(self);
  return segment->task->Receive(*segment, data, size * count);
}

size_t DownloadTask::Receive(Segment& segment, const char* data, size_t length) {
  Transfer& transfer = *segment.transfer;
  if (transfer.HandsBack()) return 0;
  if (segment.probe) return ReceiveProbe(segment, data, length);
  if (writer_->Failure() != TASK_ERROR_NONE) {
    writeError_ = writer_->Failure();
    return 0;
  }
  const Clock::time_point now = Clock::now();
  if (writer_->Full() || (gate_ && !gate_->Open(now))) {
    // Nothing of this piece is taken: libcurl keeps it and brings it again once resumed.
    transfer.held = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (gate_) gate_->Take(static_cast<int64_t>(length));
  if (transfer.state == TransferState::kAsking) {
    if (!AcceptResponse(segment)) return 0;
    transfer.state = TransferState::kReceiving;
    servedAtOnce_ = std::max(servedAtOnce_, ServedTransfers());
    if (connections_.Answered(now)) OpenConnections();
    Show(TASK_DOWNLOADING);
    segment.waitsForNetwork = false;
    segment.networkWaits = 0;
    // The network is back: the connections still waiting out their pause come along now.
    RetryNetworkNow(now);
    ShowNetworkWait();
  }
  size_t compared = 0;
  if (transfer.overlap.Pending()) {
    compared = transfer.overlap.Take(data, length);
    if (!transfer.overlap.Pending() || transfer.overlap.Differs()) Proved(segment);
    if (transfer.overlap.Differs()) return 0;
  }
  return compared == length || Store(segment, data + compared, length - compared, now) ? length : 0;
}

bool DownloadTask::Store(Segment& segment, const char* data, size_t length, Clock::time_point now) {
  if (total_ >= 0 && segment.next + static_cast<int64_t>(length) > total_) {
    writeError_ = TASK_ERROR_SIZE_MISMATCH;  // more than the file the server announced
    return false;
  }
  if (total_ < 0 && spaceEnd_ >= 0 && segment.next + static_cast<int64_t>(length) > spaceEnd_ &&
      !HasRoomFor(segment, length)) {
    writeError_ = TASK_ERROR_DISK_FULL;  // a stream of unknown length would fill the drive
    return false;
  }
  Transfer& transfer = *segment.transfer;
  size_t take = length;
  if (transfer.openEnded && segment.end >= 0 &&
      segment.next + static_cast<int64_t>(length) > segment.end) {
    TakeOnWaitingAfter(segment);
  }
  if (segment.end >= 0 && segment.next + static_cast<int64_t>(length) > segment.end) {
    // The first connection streams on past its share, and a share may have been cut for
    // another connection meanwhile: this connection is done at its end.
    take = static_cast<size_t>(segment.end - segment.next);
    transfer.state = TransferState::kComplete;
  }
  for (size_t taken = 0; taken < take;) {
    if (transfer.buffer.empty()) transfer.buffer = writer_->Buffer();
    const size_t used = static_cast<size_t>(segment.next - transfer.bufferAt);
    const size_t piece = std::min(take - taken, transfer.buffer.size() - used);
    memcpy(transfer.buffer.data() + used, data + taken, piece);
    taken += piece;
    segment.next += static_cast<int64_t>(piece);
    if (used + piece == transfer.buffer.size()) Flush(segment);
  }
  speedBytes_ += static_cast<int64_t>(take);
  transfer.paceBytes += static_cast<int64_t>(take);
  snapshot_->received = Received();
  if (transfer.state == TransferState::kComplete) return false;  // its share is complete
  return SaveIfDue(now);
}

void DownloadTask::TakeOnWaitingAfter(Segment& streaming) {
  for (Segment* next = WaitingAfter(streaming); next; next = WaitingAfter(streaming)) {
    plan_.Merge(streaming, *next);
  }
}

Segment* DownloadTask::WaitingAfter(const Segment& streaming) const {
  for (const auto& next : plan_) {
    if (next.get() != &streaming && next->begin == streaming.end && next->next == next->begin &&
        next->Waiting() && !next->probe) {
      return next.get();
    }
  }
  return nullptr;
}

bool DownloadTask::HasRoomFor(const Segment& segment, size_t length) {
  writer_->WaitFor(writer_->Last());
  const int64_t free = FreeBytesAt(target_.folder);
  if (free < 0) {
    spaceEnd_ = -1;  // unknown from now on, as for a file of known size
    return true;
  }
  // The bytes still in the buffer take their room too; those handed over are on the disk by now.
  spaceEnd_ = segment.BufferAt() + free;
  return segment.next + static_cast<int64_t>(length) <= spaceEnd_;
}

void DownloadTask::Flush(Segment& segment) {
  if (!segment.transfer) return;
  Transfer& transfer = *segment.transfer;
  const size_t used = static_cast<size_t>(segment.next - transfer.bufferAt);
  if (used == 0) return;
  writer_->Write(writeFile_, transfer.bufferAt, std::exchange(transfer.buffer, {}), used);
  transfer.bufferAt = segment.next;
}

void DownloadTask::Retire() {
  retiredSnapshot_ = std::make_unique<TaskSnapshot>();
  retiredSnapshot_->state = snapshot_->state.load();
  snapshot_ = retiredSnapshot_.get();
}

void DownloadTask::ResumeHeld() {
  if (!writer_->CaughtUp() || (gate_ && !gate_->Open(Clock::now()))) return;
  // By index: the bytes a resumed transfer brings at once may add a connection.
  for (size_t i = 0; i < plan_.size(); ++i) {
    Segment& segment = plan_[i];
    if (segment.transfer && segment.transfer->held) {
      segment.transfer->held = false;
      curl_easy_pause(segment.transfer->easy, CURLPAUSE_CONT);
    }
  }
}

void DownloadTask::CloseTransfer(Segment& segment) {
  if (!segment.transfer) return;
  // What it holds in memory goes to the writer: nothing received is lost with the transfer.
  Flush(segment);
  CURL* easy = segment.transfer->easy;
  if (segment.transfer->inMulti) curl_multi_remove_handle(multi_, easy);
  curl_easy_cleanup(easy);
  segment.transfer.reset();
}

void DownloadTask::StopTransfers() {
  // The disk worker's handle to the part goes with its job: nothing renames or removes the part,
  // or replaces the record, under it.
  diskJobs_->Wait();
  CloseTransfers();
  writer_->WaitFor(writer_->Last());
}

void DownloadTask::CloseFile() {
  file_.Close();
  writeFile_.reset();
}

void DownloadTask::CloseTransfers() {
  for (auto& segment : plan_) {
    CloseTransfer(*segment);
    segment->retryAt = Clock::time_point::max();
    segment->waitsForNetwork = false;
    segment->networkWaits = 0;
  }
  if (probe_) CloseTransfer(*probe_);
  pending_.clear();
}

void DownloadTask::Restart() {
  StopTransfers();
  CloseFile();
  RemoveFileAt(partialPath_);
  RemoveFileAt(recordPath_);
  if (++restarts_ > kMaxRestarts) {
    Fail(TASK_ERROR_FILE_CHANGED);
    return;
  }
  if (restarts_ == 1) {
    BeginRun();
    return;
  }
  plan_.Clear();
  restartAt_ = Clock::now() + RestartDelay(restarts_);
  Enter(TaskPhase::kWaitingToRestart);
}

void DownloadTask::TransferEnded(Segment* finished, CURLcode result) {
  finished->waitsForNetwork = false;  // until this ending says so again
  Judge(*finished, result);
  ShowNetworkWait();
}

void DownloadTask::Judge(Segment& segment, CURLcode result) {
  if (segment.probe) {
    JudgeProbe(segment);
    return;
  }
  Transfer& transfer = *segment.transfer;
  // An empty file never reaches the body callback: its response is judged here.
  if (result == CURLE_OK && transfer.state == TransferState::kAsking &&
      (transfer.head.status == 200 || transfer.head.status == 206) && AcceptResponse(segment)) {
    transfer.state = TransferState::kReceiving;
  }
  Flush(segment);
  if (writeError_ == TASK_ERROR_NONE) writeError_ = writer_->Failure();
  const EndFacts facts = FactsOfEnd(segment, result);
  CloseTransfer(segment);
  const EndVerdict verdict = JudgeEnd(facts);
  if (verdict.afterFailure) {
    if (!SaveRecordSoon()) {
      Fail(writeError_ != TASK_ERROR_NONE ? writeError_ : TASK_ERROR_WRITE);
      return;
    }
    segment.attempts = facts.attempts;
  }
  switch (verdict.action) {
    case EndAction::kFail:
      Fail(verdict.error);
      return;
    case EndAction::kRestart:
      Restart();
      return;
    case EndAction::kHandBack:
      HandBack(segment);
      return;
    case EndAction::kHandBackRefused:
      LowerLimit(ActiveTransfers(), true);
      HandBack(segment);
      return;
    case EndAction::kHandBackAndLower:
      LowerLimit(ActiveTransfers(), false);
      HandBack(segment);
      return;
    case EndAction::kWaitForNetwork:
      WaitForNetwork(segment);
      return;
    case EndAction::kRetry:
      segment.retryAt = Clock::now() + RetryDelay(settings_, ++segment.attempts);
      if (ActiveTransfers() == 0) Show(TASK_CONNECTING);
      return;
    case EndAction::kShareDone:
      ShareDone(segment, facts.status);
      return;
  }
}

EndFacts DownloadTask::FactsOfEnd(const Segment& segment, CURLcode result) const {
  const Transfer& transfer = *segment.transfer;
  EndFacts facts;
  const long status = transfer.head.status;
  const bool progressed = segment.next > transfer.startedAt;
  facts.status = status;
  curl_easy_getinfo(transfer.easy, CURLINFO_HTTP_CONNECTCODE, &facts.tunnelStatus);
  // A proxy that cannot reach the server is the network gone, seen from here.
  facts.kind = ProxyCannotReachServer(facts.tunnelStatus)
                   ? FailureKind::kNetwork
                   : ClassifyFailure(result, status, progressed);
  facts.writeError = writeError_;
  facts.handBack = transfer.HandsBack();
  facts.restart = phase_ == TaskPhase::kRestartDue;
  facts.redirectToHttp = status >= 300 && status < 400 && result != CURLE_OK &&
                         IsHttpsUrl(target_.url) &&
                         StartsWithNoCase(transfer.head.location, "http:");
  facts.ranged = transfer.ranged;
  facts.askedPastTheEnd = total_ >= 0 && transfer.requestedFrom == total_;
  if (status == 416 && facts.askedPastTheEnd) {
    int64_t size = -1;
    facts.endConfirmed = ParseUnsatisfiedRange(transfer.head.contentRange, &size) &&
                         size == total_ && FileSizeAt(partialPath_) == total_;
  }
  facts.shareComplete =
      transfer.state == TransferState::kComplete ||
      (result == CURLE_OK && transfer.Served() && (segment.end < 0 || segment.next >= segment.end));
  facts.othersRunning = ActiveTransfers() - 1;
  facts.servedAtOnce = servedAtOnce_;
  facts.serverDelivering = ServerDelivering(&segment);
  facts.attempts = progressed ? 0 : segment.attempts;  // progress: be patient
  facts.maxRetries = settings_.maxRetries;
  return facts;
}

void DownloadTask::ShareDone(Segment& segment, long status) {
  if (status == 416) {
    segment.end = total_;  // the part was complete already
  } else if (segment.end < 0) {
    segment.end = segment.next;  // no size announced: the end of the stream is the end
    total_ = segment.next;
  }
  if (plan_.AllDone()) {
    HandOverFinish();
    return;
  }
  // A share still waiting after this means every connection wanted is busy.
  LaunchWaiting();
  // A free connection at the end takes over the far part of the piece that would finish last,
  // or the whole of one a slow connection holds.
  if (ActiveTransfers() < connections_.Wanted() && (AddConnection(kMinTail) || TakeOverSlowest())) {
    AddPending();
  }
}

bool DownloadTask::ServerDelivering(const Segment* besides) const {
  return std::any_of(plan_.begin(), plan_.end(), [besides](const auto& other) {
    return other.get() != besides && other->transfer && other->transfer->Served();
  });
}

int DownloadTask::ServedTransfers() const {
  return static_cast<int>(std::count_if(plan_.begin(), plan_.end(), [](const auto& segment) {
    return segment->transfer && segment->transfer->Served();
  }));
}

void DownloadTask::WaitForNetwork(Segment& segment) {
  segment.waitsForNetwork = true;
  segment.retryAt = Clock::now() + NetworkRetryDelay(settings_, ++segment.networkWaits);
  if (ActiveTransfers() == 0) Show(TASK_CONNECTING);
}

void DownloadTask::ShowNetworkWait() {
  bool waiting = false;
  for (const auto& segment : plan_) waiting |= segment->waitsForNetwork;
  snapshot_->waitingForNetwork = waiting && IsLive() && !ServerDelivering();
}

void DownloadTask::RetryNetworkNow(Clock::time_point now) {
  for (auto& segment : plan_) {
    if (segment->waitsForNetwork && !segment->transfer) {
      segment->networkWaits = 0;
      segment->retryAt = now;
    }
  }
}

int DownloadTask::ActiveTransfers() const {
  return TransfersOf(plan_.segments());
}

void DownloadTask::LowerLimit(int limit, bool serverRefused) {
  connections_.Lower(limit);
  snapshot_->connections = connections_.Wanted();
  if (serverRefused) {
    int& known = limits_->emplace(ServerKey(target_.url), connections_.Limit()).first->second;
    known = std::min(known, connections_.Limit());
  }
}

// Ranges without a transfer and without a retry due wait for a free connection.
void DownloadTask::LaunchWaiting() {
  int active = ActiveTransfers();
  bool launched = false;
  for (auto& segment : plan_) {
    if (active >= connections_.Wanted()) break;
    if (segment->Waiting() && Launch(*segment)) {
      launched = true;
      ++active;
    }
  }
  if (launched) AddPending();
}

void DownloadTask::HandBack(Segment& segment) {
  segment.retryAt = Clock::time_point::max();
  const bool unproven = segment.unproven;
  // An answer with validators nobody proved: a probe learns whether that node has these bytes.
  if (unproven) LaunchProbe();
  if (segment.next == segment.begin) {
    // The transfer streaming into this range takes it on, without a request of its own.
    for (const auto& other : plan_) {
      if (other.get() != &segment && other->transfer && other->transfer->openEnded &&
          other->end == segment.begin) {
        plan_.Merge(*other, segment);
        if (unproven && !CanProbe()) LowerLimit(std::max(1, ActiveTransfers()), false);
        return;
      }
    }
  }
  // Asked again once a probe has proved that node's validators, or after a pause. The pauses
  // are the task's to count: a server that names every answer anew is not asked again as many
  // times over as connections handed a range back.
  if (unproven && ++unprovenRetries_ <= settings_.maxRetries) {
    segment.retryAt = Clock::now() + RetryDelay(settings_, ++segment.attempts);
    return;
  }
  if (unproven) LowerLimit(std::max(1, ActiveTransfers()), false);
  segment.attempts = 0;
  LaunchWaiting();
}

void DownloadTask::RunDue(Clock::time_point now) {
  if (phase_ == TaskPhase::kWaitingToRestart) {
    if (restartAt_ <= now) BeginRun();
    return;
  }
  // Stopped, its last save under way, or finishing: nothing of it may fetch again.
  if (phase_ != TaskPhase::kRunning && phase_ != TaskPhase::kRestartDue) return;
  bool launched = false;
  for (auto& segment : plan_) {
    if (!segment->transfer && segment->retryAt <= now) {
      // Beyond the connections wanted (the server lowered them meanwhile), it waits for a free
      // one.
      segment->retryAt = Clock::time_point::max();
      if (ActiveTransfers() < connections_.Wanted()) launched |= Launch(*segment);
    }
  }
  if (launched) AddPending();
  // A retry that could not be judged waited for the share whose bytes can be compared: when
  // nothing else runs, that one goes now.
  if (ProofsSpent() && ActiveTransfers() == 0) LaunchWaiting();
}

void DownloadTask::Pause() {
  switch (phase_) {
    case TaskPhase::kFinishing:
      // Every byte is here: the finish under way decides, not the pause.
      diskJobs_->Wait();
      FinishDone();
      return;
    case TaskPhase::kSavingForPause:
    case TaskPhase::kSavingForFailure:
      return;  // stopped already; its save is under way
    case TaskPhase::kAwaitingProxy:
    case TaskPhase::kRunning:
    case TaskPhase::kRestartDue:
    case TaskPhase::kWaitingToRestart:
      break;
    case TaskPhase::kIdle:
    case TaskPhase::kPaused:
    case TaskPhase::kFailed:
    case TaskPhase::kFinished:
      snapshot_->bytesPerSecond = 0;
      return;
  }
  // Paused once the record is on the disk: a caller that sees the state may rely on it.
  if (HandOverLastSave()) {
    Enter(TaskPhase::kSavingForPause);
    PostLastSave();
    return;
  }
  const bool saved = SaveRecord();
  StopTransfers();
  CloseFile();
  // A pause that could not keep its place is no pause: a start would begin from zero.
  if (!saved) {
    Enter(TaskPhase::kFailed, writeError_ != TASK_ERROR_NONE ? writeError_ : TASK_ERROR_WRITE);
  } else {
    Enter(TaskPhase::kPaused);
  }
}

bool DownloadTask::IsLive() const {
  return IsLivePhase(phase_);
}

std::u16string DownloadTask::TargetKey() const {
  return FileNameKey(finalPath_);
}

void DownloadTask::Refuse(TaskError error) {
  Enter(TaskPhase::kFailed, error);
}

Clock::time_point DownloadTask::RetryAt() const {
  Clock::time_point earliest =
      phase_ == TaskPhase::kWaitingToRestart ? restartAt_ : Clock::time_point::max();
  for (const auto& segment : plan_) earliest = std::min(earliest, segment->retryAt);
  return earliest;
}

void DownloadTask::Fail(TaskError error) {
  // A record that cannot be written does not replace the first reason.
  if (HandOverLastSave()) {
    Enter(TaskPhase::kSavingForFailure, error);
    PostLastSave();
    return;
  }
  SaveRecord();
  StopTransfers();
  CloseFile();
  Enter(TaskPhase::kFailed, error);
}

void DownloadTask::Enter(TaskPhase phase, TaskError error) {
  phase_ = phase;
  switch (phase) {
    case TaskPhase::kAwaitingProxy:
      snapshot_->error = TASK_ERROR_NONE;
      snapshot_->waitingForNetwork = false;
      Show(TASK_CONNECTING);
      break;
    case TaskPhase::kRunning:
      snapshot_->error = TASK_ERROR_NONE;
      snapshot_->waitingForNetwork = false;
      snapshot_->total = total_;
      snapshot_->received = Received();
      snapshot_->mostConnections = 0;
      snapshot_->connections = connections_.Wanted();
      Show(TASK_CONNECTING);
      break;
    case TaskPhase::kRestartDue:
      break;  // inside libcurl's callbacks: the transfer that ends next acts on it
    case TaskPhase::kWaitingToRestart:
      snapshot_->received = 0;
      Show(TASK_CONNECTING);
      break;
    case TaskPhase::kSavingForPause:
    case TaskPhase::kFinishing:
      snapshot_->bytesPerSecond = 0;
      break;
    case TaskPhase::kSavingForFailure:
    case TaskPhase::kFailed:
      snapshot_->error = error;
      snapshot_->bytesPerSecond = 0;
      Show(TASK_FAILED);
      break;
    case TaskPhase::kPaused:
      snapshot_->bytesPerSecond = 0;
      Show(TASK_PAUSED);
      break;
    case TaskPhase::kFinished:
      // The size the bytes were counted to: the file may be gone already (a scanner took it).
      snapshot_->total = total_;
      snapshot_->received = total_;
      snapshot_->bytesPerSecond = 0;
      Show(TASK_FINISHED);
      break;
    case TaskPhase::kIdle:
      break;
  }
}

void DownloadTask::Show(TaskState state) {
  if (state != TASK_CONNECTING && state != TASK_DOWNLOADING) snapshot_->waitingForNetwork = false;
  snapshot_->progressUnkept = progressUnkept_->load();
  snapshot_->state = state;
}

int64_t DownloadTask::Received() const {
  return ReceivedOf(plan_.segments());
}
