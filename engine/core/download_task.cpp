#include "download_task.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "end_verdict.h"
#include "record_file.h"
#include "retry_policy.h"
#include "slow_connections.h"
#include "target_names.h"
#include "utf8.h"
#include "zone_identifier.h"

namespace {

// Pieces arrive in reads of up to kReceiveSize and leave in the writer's buffers
// (part_writer.h).
constexpr size_t kReceiveSize = 256 * 1024;
// A resume record makes its bytes durable first (a sync), so while data flows it is written
// every five seconds only: a crash loses at most that much progress, and a fast download does
// not wait for the disk. Pauses, stops and failures write one at once. The saves run on the disk
// worker; on a fast line one also follows every kRecordBytes, so the system writes the file out
// while the rest arrives and the finish's own sync finds little left to do.
constexpr auto kRecordInterval = std::chrono::seconds(5);
constexpr int64_t kRecordBytes = 64 << 20;
// More connections than this for one file only burden the server.
constexpr int kMostConnections = 16;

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
      recordPath_(JoinPath(target.folder, ResumeRecordName(target.name))) {
  // Without it any coding is allowed, and a server or a proxy that compresses would have its
  // compressed stream taken for the file.
  requestHeaders_.reset(curl_slist_append(nullptr, "Accept-Encoding: identity"));
}

DownloadTask::~DownloadTask() {
  Pause();
  AwaitLastSave();
}

bool DownloadTask::Start(const EngineSettings& settings) {
  const int state = snapshot_->state.load();
  if (state == TASK_FINISHED) return false;
  for (const auto& segment : segments_) {
    if (segment->easy) return false;
  }
  // A live task whose transfers all wait (for the network, or a retry's pause) runs all the
  // same: a start now would begin it again under its own waiting transfers.
  if (awaitsProxy_ || finishing_ || lastSaving_ || IsLive()) return false;
  settings_ = settings;
  systemProxyKnown_ = false;
  restarts_ = 0;
  restartAt_ = Clock::time_point::max();
  if (!settings_.proxy.empty()) return Begin();
  awaitsProxy_ = true;
  snapshot_->error = TASK_ERROR_NONE;
  snapshot_->waitingForNetwork = false;
  SetState(TASK_CONNECTING);
  return true;
}

void DownloadTask::ProxyKnown(bool known, const std::string& proxy) {
  if (!awaitsProxy_) return;
  awaitsProxy_ = false;
  systemProxyKnown_ = known;
  systemProxy_ = proxy;
  Begin();
}

bool DownloadTask::Begin() {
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
  segments_.clear();
  total_ = -1;
  record_ = ResumeRecord();
  writeError_ = TASK_ERROR_NONE;
  spaceEnd_ = -1;
  restart_ = false;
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
  for (const Share& share : SharesFromParts(record_.parts, total_)) {
    AddSegment(share.begin, share.next, share.end);
  }
  writer_->Reset();
  writeFile_ = std::make_shared<PartialFile>();
  if (!file_.Open(partialPath_, record_.parts.empty()) || !file_.DuplicateInto(writeFile_.get())) {
    Fail(TASK_ERROR_WRITE);
    return false;
  }
  savedTime_ = Clock::now();
  savedBytes_ = Received();
  snapshot_->error = TASK_ERROR_NONE;
  snapshot_->waitingForNetwork = false;
  snapshot_->total = total_;
  snapshot_->received = Received();
  snapshot_->mostConnections = 0;
  servedAtOnce_ = 0;
  connections_.Reset(limit, savedTime_);
  snapshot_->connections = connections_.Wanted();
  SetState(TASK_CONNECTING);

  // A record of many parts resumes with the connections wanted; the other gaps wait for a free
  // one.
  bool launched = false;
  int active = 0;
  for (auto& segment : segments_) {
    if (active < connections_.Wanted() && !segment->Done() && Launch(*segment)) {
      launched = true;
      ++active;
    }
  }
  // Everything is here already: ask for the bytes after the end, which a server that still
  // has this file answers with 416.
  if (!launched && !segments_.empty()) launched = Launch(*segments_.back());
  AddPending();
  return launched;
}

Segment* DownloadTask::AddSegment(int64_t begin, int64_t next, int64_t end) {
  auto segment = std::make_unique<Segment>();
  segment->task = this;
  segment->begin = begin;
  segment->next = next;
  segment->end = end;
  // Nothing of a share is in memory until a connection brings it: a record written before then
  // must not flush bytes it never had.
  segment->bufferAt = next;
  segments_.push_back(std::move(segment));
  return segments_.back().get();
}

bool DownloadTask::Launch(Segment& segment) {
  // A share that holds bytes asks from a little before what it lacks, to compare; a probe asks
  // only for bytes on the disk.
  int64_t overlap = segment.probe              ? segment.end - segment.begin
                    : sameFile_.WantsOverlap() ? OverlapFor(segments_, segment)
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
  segment.easy = curl_easy_init();
  if (!segment.easy) return false;
  segment.overlap.Expect(std::move(expected));
  segment.requestedFrom = segment.probe ? segment.begin : segment.next - overlap;
  segment.bufferAt = segment.next;
  segment.held = false;
  segment.head = ResponseHead();
  segment.proving = false;
  segment.accepted = false;
  segment.reachedEnd = false;
  segment.handBack = false;
  segment.unproven = false;
  segment.added = false;
  segment.attemptStartedAt = segment.next;
  segment.retryAt = Clock::time_point::max();
  segment.paceBytes = 0;
  segment.pace = -1;
  segment.paceSince = Clock::now();
  segment.slowSince = Clock::time_point::max();

  CURL* easy = segment.easy;
  const std::string url = Utf8FromUtf16(target_.url);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &segment);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders_.get());
  // Every build speaks what the shipped one does: the Windows libcurl has no HTTP/2, and the
  // connection logic counts one stream per connection.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A transfer ended while its host name is still being looked up (a pause, a slow or dead DNS
  // server) leaves the lookup's thread to finish alone instead of waiting for it, seconds in
  // which the engine's thread would serve no transfer.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &segment);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &segment);
  // Addresses come from the vendor's catalogue: never a local file or another protocol, also
  // not through a redirect; and a file asked for over https never arrives in the clear.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                   IsHttpsUrl(target_.url) ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // With OpenSSL on Windows libcurl trusts nothing unless told to use the system store.
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (!settings_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caFile.c_str());
  if (!settings_.userAgent.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.userAgent.c_str());
  }
  // An https file goes through a CONNECT tunnel, so the certificate checks above still see the
  // server's own. An empty system proxy keeps libcurl off its environment variables.
  if (!settings_.proxy.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, settings_.proxy.c_str());
  } else if (systemProxyKnown_) {
    curl_easy_setopt(easy, CURLOPT_PROXY, systemProxy_.c_str());
  }
  // The proxy's answer to the CONNECT is not the server's: it must not reach the header parser.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Large receive pieces: fewer reads and callbacks, and most pieces skip the copy.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveSize));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings_.stallSeconds));
  // The whole file is asked for plainly; any other share as its exact range.
  const std::string range =
      segment.probe ? std::to_string(segment.begin) + "-" + std::to_string(segment.end - 1)
                    : RangeFor(segment, segments_.size(), overlap);
  segment.ranged = !range.empty();
  segment.openEnded = !segment.ranged || segment.end <= segment.next;
  if (segment.ranged) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  pending_.push_back(&segment);
  snapshot_->mostConnections = std::max(snapshot_->mostConnections.load(), ActiveTransfers());
  return true;
}

void DownloadTask::AddPending() {
  for (Segment* segment : pending_) {
    if (segment->easy && !segment->added) {
      curl_multi_add_handle(multi_, segment->easy);
      segment->added = true;
    }
  }
  pending_.clear();
}

size_t DownloadTask::OnHeader(char* data, size_t size, size_t count, void* self) {
  ReadHeadLine(std::string(data, size * count), &static_cast<Segment*>(self)->head);
  return size * count;
}

size_t DownloadTask::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* segment = static_cast<Segment*>(self);
  return segment->task->Receive(*segment, data, size * count);
}

size_t DownloadTask::Receive(Segment& segment, const char* data, size_t length) {
  if (segment.handBack) return 0;
  if (segment.probe) return ReceiveProbe(segment, data, length);
  if (writer_->Failure() != TASK_ERROR_NONE) {
    writeError_ = writer_->Failure();
    return 0;
  }
  const Clock::time_point now = Clock::now();
  if (writer_->Full() || (gate_ && !gate_->Open(now))) {
    // Nothing of this piece is taken: libcurl keeps it and brings it again once resumed.
    segment.held = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (gate_) gate_->Take(static_cast<int64_t>(length));
  if (!segment.accepted) {
    if (!AcceptResponse(segment)) return 0;
    segment.accepted = true;
    servedAtOnce_ = std::max(
        servedAtOnce_,
        static_cast<int>(std::count_if(segments_.begin(), segments_.end(),
                                       [](const auto& s) { return s->easy && s->accepted; })));
    if (connections_.Answered(now)) OpenConnections();
    SetState(TASK_DOWNLOADING);
    segment.waitsForNetwork = false;
    segment.networkWaits = 0;
    // The network is back: the connections still waiting out their pause come along now.
    RetryNetworkNow(now);
    ShowNetworkWait();
  }
  size_t compared = 0;
  if (segment.overlap.Pending()) {
    compared = segment.overlap.Take(data, length);
    if (!segment.overlap.Pending() || segment.overlap.Differs()) Proved(segment);
    if (segment.overlap.Differs()) return 0;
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
  size_t take = length;
  if (segment.openEnded && segment.end >= 0 &&
      segment.next + static_cast<int64_t>(length) > segment.end) {
    TakeOnWaitingAfter(segment);
  }
  if (segment.end >= 0 && segment.next + static_cast<int64_t>(length) > segment.end) {
    // The first connection streams on past its share, and a share may have been cut for
    // another connection meanwhile: this connection is done at its end.
    take = static_cast<size_t>(segment.end - segment.next);
    segment.reachedEnd = true;
  }
  for (size_t taken = 0; taken < take;) {
    if (segment.buffer.empty()) segment.buffer = writer_->Buffer();
    const size_t used = static_cast<size_t>(segment.next - segment.bufferAt);
    const size_t piece = std::min(take - taken, segment.buffer.size() - used);
    memcpy(segment.buffer.data() + used, data + taken, piece);
    taken += piece;
    segment.next += static_cast<int64_t>(piece);
    if (used + piece == segment.buffer.size()) Flush(segment);
  }
  speedBytes_ += static_cast<int64_t>(take);
  segment.paceBytes += static_cast<int64_t>(take);
  snapshot_->received = Received();
  if (segment.reachedEnd) return false;  // this connection's share is complete
  if ((now - savedTime_ >= kRecordInterval || Received() - savedBytes_ >= kRecordBytes) &&
      !SaveRecordSoon()) {
    if (writeError_ == TASK_ERROR_NONE) writeError_ = TASK_ERROR_WRITE;
    return false;
  }
  return true;
}

void DownloadTask::TakeOnWaitingAfter(Segment& streaming) {
  for (bool took = true; took;) {
    took = false;
    for (auto it = segments_.begin(); it != segments_.end(); ++it) {
      Segment& next = **it;
      if (&next != &streaming && next.begin == streaming.end && next.next == next.begin &&
          next.Waiting() && !next.probe) {
        streaming.end = next.end;
        segments_.erase(it);
        took = true;
        break;
      }
    }
  }
}

bool DownloadTask::HasRoomFor(const Segment& segment, size_t length) {
  writer_->WaitFor(writer_->Last());
  const int64_t free = FreeBytesAt(target_.folder);
  if (free < 0) {
    spaceEnd_ = -1;  // unknown from now on, as for a file of known size
    return true;
  }
  // The bytes still in the buffer take their room too; those handed over are on the disk by now.
  spaceEnd_ = segment.bufferAt + free;
  return segment.next + static_cast<int64_t>(length) <= spaceEnd_;
}

void DownloadTask::Flush(Segment& segment) {
  const size_t used = static_cast<size_t>(segment.next - segment.bufferAt);
  if (used == 0) return;
  writer_->Write(writeFile_, segment.bufferAt, std::exchange(segment.buffer, {}), used);
  segment.bufferAt = segment.next;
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
  record_.parts = PartsOf(segments_);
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
  if (lastSaving_ || record_.url.empty() || !file_.IsOpen()) return false;
  FlushAll();
  auto part = std::make_shared<PartialFile>();
  if (!file_.DuplicateInto(part.get())) return false;
  // A save in flight and the writes hold their own handles: nothing here waits for them.
  CloseTransfers();
  CloseFile();
  record_.parts = PartsOf(segments_);
  lastSave_ = SaveJob(std::move(part));
  lastSaving_ = true;
  PostLastSave();
  return true;
}

void DownloadTask::PostLastSave() {
  if (lastSave_ && disk_->Post(diskJobs_, lastSave_)) lastSave_ = nullptr;
}

void DownloadTask::AwaitLastSave() {
  if (!lastSaving_) return;
  diskJobs_->Wait();
  PostLastSave();
  diskJobs_->Wait();
  LastSaveDone();
}

void DownloadTask::Retire() {
  retiredSnapshot_ = std::make_unique<TaskSnapshot>();
  retiredSnapshot_->state = snapshot_->state.load();
  snapshot_ = retiredSnapshot_.get();
}

void DownloadTask::LastSaveDone() {
  lastSaving_ = false;
  const TaskError error = diskJobs_->TakeError();
  if (std::exchange(pauseOnSave_, false) && IsLive()) {
    // A pause that could not keep its place is no pause: a start would not find it.
    if (error != TASK_ERROR_NONE) snapshot_->error = error;
    SetState(error != TASK_ERROR_NONE ? TASK_FAILED : TASK_PAUSED);
  }
}

void DownloadTask::CheckDiskJobs() {
  snapshot_->progressUnkept = progressUnkept_->load();
  if (finishing_) {
    if (!diskJobs_->Busy()) Finished();
    return;
  }
  if (lastSaving_) {
    PostLastSave();
    if (lastSave_ || diskJobs_->Busy()) return;
    LastSaveDone();
    return;
  }
  TaskError error = diskJobs_->TakeError();
  if (error == TASK_ERROR_NONE) error = writer_->Failure();
  if (error != TASK_ERROR_NONE && IsLive()) Fail(error);
}

void DownloadTask::ResumeHeld() {
  if (!writer_->CaughtUp() || (gate_ && !gate_->Open(Clock::now()))) return;
  // By index: the bytes a resumed transfer brings at once may add a connection.
  for (size_t i = 0; i < segments_.size(); ++i) {
    Segment& segment = *segments_[i];
    if (segment.easy && segment.held) {
      segment.held = false;
      curl_easy_pause(segment.easy, CURLPAUSE_CONT);
    }
  }
}

bool DownloadTask::WriteRecord() {
  if (record_.url.empty()) return true;
  record_.parts = PartsOf(segments_);
  return Kept(WriteRecordFile(recordPath_, partialPath_, file_.Identity(), record_),
              progressUnkept_.get()) == TASK_ERROR_NONE;
}

void DownloadTask::CloseTransfer(Segment& segment) {
  if (!segment.easy) return;
  if (segment.added) curl_multi_remove_handle(multi_, segment.easy);
  curl_easy_cleanup(segment.easy);
  segment.easy = nullptr;
  segment.added = false;
  segment.held = false;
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
  for (auto& segment : segments_) {
    Flush(*segment);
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
    Begin();
    return;
  }
  segments_.clear();
  snapshot_->received = 0;
  SetState(TASK_CONNECTING);
  restartAt_ = Clock::now() + RestartDelay(restarts_);
}

void DownloadTask::Finish(Segment* finished, CURLcode result) {
  finished->waitsForNetwork = false;  // until this ending says so again
  Judge(*finished, result);
  ShowNetworkWait();
}

void DownloadTask::Judge(Segment& segment, CURLcode result) {
  if (segment.probe) {
    JudgeProbe(segment);
    return;
  }
  // An empty file never reaches the body callback: its response is judged here.
  if (result == CURLE_OK && !segment.accepted &&
      (segment.head.status == 200 || segment.head.status == 206)) {
    segment.accepted = AcceptResponse(segment);
  }
  Flush(segment);
  if (writeError_ == TASK_ERROR_NONE) writeError_ = writer_->Failure();
  long tunnelStatus = 0;
  if (segment.easy) curl_easy_getinfo(segment.easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
  CloseTransfer(segment);
  const EndFacts facts = FactsOfEnd(segment, result, tunnelStatus);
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
      if (ActiveTransfers() == 0) SetState(TASK_CONNECTING);
      return;
    case EndAction::kShareDone:
      ShareDone(segment);
      return;
  }
}

EndFacts DownloadTask::FactsOfEnd(const Segment& segment, CURLcode result,
                                  long tunnelStatus) const {
  EndFacts facts;
  const long status = segment.head.status;
  const bool progressed = segment.next > segment.attemptStartedAt;
  facts.status = status;
  facts.tunnelStatus = tunnelStatus;
  // A proxy that cannot reach the server is the network gone, seen from here.
  facts.kind = ProxyCannotReachServer(tunnelStatus) ? FailureKind::kNetwork
                                                    : ClassifyFailure(result, status, progressed);
  facts.writeError = writeError_;
  facts.handBack = segment.handBack;
  facts.restart = restart_;
  facts.redirectToHttp = status >= 300 && status < 400 && result != CURLE_OK &&
                         IsHttpsUrl(target_.url) &&
                         StartsWithNoCase(segment.head.location, "http:");
  facts.ranged = segment.ranged;
  facts.askedPastTheEnd = total_ >= 0 && segment.requestedFrom == total_;
  if (status == 416 && facts.askedPastTheEnd) {
    int64_t size = -1;
    facts.endConfirmed = ParseUnsatisfiedRange(segment.head.contentRange, &size) &&
                         size == total_ && FileSizeAt(partialPath_) == total_;
  }
  facts.shareComplete = segment.reachedEnd || (result == CURLE_OK && segment.accepted &&
                                               (segment.end < 0 || segment.next >= segment.end));
  facts.othersRunning = ActiveTransfers();
  facts.servedAtOnce = servedAtOnce_;
  facts.serverDelivering = ServerDelivering();
  facts.attempts = progressed ? 0 : segment.attempts;  // progress: be patient
  facts.maxRetries = settings_.maxRetries;
  return facts;
}

void DownloadTask::ShareDone(Segment& segment) {
  if (segment.head.status == 416) {
    segment.end = total_;  // the part was complete already
  } else if (segment.end < 0) {
    segment.end = segment.next;  // no size announced: the end of the stream is the end
    total_ = segment.next;
  }
  if (std::all_of(segments_.begin(), segments_.end(),
                  [](const auto& other) { return other->Done(); })) {
    Complete();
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

bool DownloadTask::ServerDelivering() const {
  return std::any_of(segments_.begin(), segments_.end(),
                     [](const auto& other) { return other->easy && other->accepted; });
}

void DownloadTask::WaitForNetwork(Segment& segment) {
  segment.waitsForNetwork = true;
  segment.retryAt = Clock::now() + NetworkRetryDelay(settings_, ++segment.networkWaits);
  if (ActiveTransfers() == 0) SetState(TASK_CONNECTING);
}

void DownloadTask::ShowNetworkWait() {
  bool waiting = false;
  for (const auto& segment : segments_) waiting |= segment->waitsForNetwork;
  snapshot_->waitingForNetwork = waiting && IsLive() && !ServerDelivering();
}

void DownloadTask::RetryNetworkNow(Clock::time_point now) {
  for (auto& segment : segments_) {
    if (segment->waitsForNetwork && !segment->easy) {
      segment->networkWaits = 0;
      segment->retryAt = now;
    }
  }
}

int DownloadTask::ActiveTransfers() const {
  return TransfersOf(segments_);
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
  for (auto& segment : segments_) {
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
    for (auto& other : segments_) {
      if (other.get() != &segment && other->easy && other->openEnded &&
          other->end == segment.begin) {
        other->end = segment.end;
        segments_.erase(std::find_if(segments_.begin(), segments_.end(),
                                     [&segment](const auto& s) { return s.get() == &segment; }));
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
  if (restartAt_ <= now) {
    restartAt_ = Clock::time_point::max();
    Begin();
    return;
  }
  bool launched = false;
  for (auto& segment : segments_) {
    if (!segment->easy && segment->retryAt <= now) {
      // Beyond the connections wanted (the server lowered them meanwhile), it waits for a free
      // one.
      segment->retryAt = Clock::time_point::max();
      if (ActiveTransfers() < connections_.Wanted()) launched |= Launch(*segment);
    }
  }
  if (launched) AddPending();
  // A retry that could not be judged waited for the share whose bytes can be compared: when
  // nothing else runs, that one goes now.
  if (ProofsSpent() && IsLive() && ActiveTransfers() == 0) LaunchWaiting();
}

void DownloadTask::Pause() {
  restartAt_ = Clock::time_point::max();
  awaitsProxy_ = false;  // its answer, when it comes, is for a start that is over
  if (finishing_) {
    // Every byte is here: the finish under way decides, not the pause.
    diskJobs_->Wait();
    Finished();
    return;
  }
  if (lastSaving_) return;  // stopped already; its save is under way
  const int state = snapshot_->state.load();
  const bool running = state != TASK_FINISHED && state != TASK_FAILED && state != TASK_IDLE;
  if (running && HandOverLastSave()) {
    // Paused once the record is on the disk: a caller that sees the state may rely on it.
    pauseOnSave_ = true;
    snapshot_->bytesPerSecond = 0;
    return;
  }
  const bool saved = SaveRecord();
  StopTransfers();
  CloseFile();
  if (running) {
    if (!saved) {
      // A pause that could not keep its place is no pause: a start would begin from zero.
      snapshot_->error = writeError_ != TASK_ERROR_NONE ? writeError_ : TASK_ERROR_WRITE;
      SetState(TASK_FAILED);
    } else {
      SetState(TASK_PAUSED);
    }
  }
  snapshot_->bytesPerSecond = 0;
}

bool DownloadTask::IsLive() const {
  const int state = snapshot_->state.load();
  return state == TASK_CONNECTING || state == TASK_DOWNLOADING;
}

std::u16string DownloadTask::TargetKey() const {
  return FileNameKey(finalPath_);
}

void DownloadTask::Refuse(TaskError error) {
  snapshot_->error = error;
  snapshot_->bytesPerSecond = 0;
  SetState(TASK_FAILED);
}

Clock::time_point DownloadTask::RetryAt() const {
  Clock::time_point earliest = restartAt_;
  for (const auto& segment : segments_) earliest = std::min(earliest, segment->retryAt);
  return earliest;
}

void DownloadTask::Complete() {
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
  record_.parts = PartsOf(segments_);
  finishing_ = true;
  snapshot_->bytesPerSecond = 0;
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

void DownloadTask::Finished() {
  finishing_ = false;
  const TaskError error = diskJobs_->TakeError();
  if (error != TASK_ERROR_NONE) {
    Fail(error);
    return;
  }
  // The size the bytes were counted to: the file may be gone already (a scanner took it).
  snapshot_->total = total_;
  snapshot_->received = total_;
  snapshot_->bytesPerSecond = 0;
  SetState(TASK_FINISHED);
}

void DownloadTask::Fail(TaskError error) {
  restartAt_ = Clock::time_point::max();
  awaitsProxy_ = false;
  // A record that cannot be written does not replace the first reason.
  if (!HandOverLastSave()) {
    SaveRecord();
    StopTransfers();
    CloseFile();
  }
  snapshot_->error = error;
  snapshot_->bytesPerSecond = 0;
  SetState(TASK_FAILED);
}

void DownloadTask::SetState(TaskState state) {
  if (state != TASK_CONNECTING && state != TASK_DOWNLOADING) snapshot_->waitingForNetwork = false;
  snapshot_->progressUnkept = progressUnkept_->load();
  snapshot_->state = state;
}

int64_t DownloadTask::Received() const {
  return ReceivedOf(segments_);
}
