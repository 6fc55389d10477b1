// How a task judges what a server answers: whether the answer is the file the task holds (the
// same-file rule, with the overlap a resumed share asks for), and the probes that teach it a
// node's validators when an answer has nothing to compare.
#include <algorithm>

#include "answer_verdict.h"
#include "download_task.h"
#include "target_names.h"
#include "utf8.h"

namespace {

// Probes per start from zero: enough to meet every node of a mirror a few times, few enough
// that a server whose validators change with every answer is not asked for ever.
constexpr int kMostProbes = 8;

// How the answer names the file: a partial answer's size is its Content-Range total, a whole
// one's its length.
FileIdentity IdentityOf(const ResponseHead& head) {
  FileIdentity identity{-1, head.etag, head.modified};
  int64_t first = 0, last = 0;
  if (head.status == 206) {
    ParseContentRange(head.contentRange, &first, &last, &identity.total);
  } else {
    identity.total = head.contentLength;
  }
  return identity;
}

}  // namespace

bool DownloadTask::AcceptResponse(Segment& segment) {
  Transfer& transfer = *segment.transfer;
  const ResponseHead& head = transfer.head;
  const FileIdentity identity = IdentityOf(head);
  AnswerFacts facts;
  facts.status = head.status;
  facts.codedBody = IsCodedBody(head);
  facts.ranged = transfer.ranged;
  int64_t first = 0, last = 0, total = -1;
  facts.rangeMatches = head.status == 206 &&
                       ParseContentRange(head.contentRange, &first, &last, &total) &&
                       first == transfer.requestedFrom;
  facts.sameFile = sameFile_.Classify(identity);
  facts.overlapPending = transfer.overlap.Pending();
  facts.othersServed = ServerDelivering(&segment);
  facts.proofPossible = CanProbe() || ActiveTransfers() > 1 || CanCompareAShare();
  facts.sizeKnown = total_ >= 0 || identity.total >= 0;
  facts.rangesRefused = rangesRefused_;
  facts.acceptsRanges = head.acceptsRanges;
  const AnswerVerdict verdict = JudgeAnswer(facts);
  switch (verdict.action) {
    case AnswerAction::kNotAnAnswer:
      return false;
    case AnswerAction::kFailCodedBody:
      writeError_ = TASK_ERROR_CODED_BODY;
      return false;
    case AnswerAction::kHandBack:
      return RefuseAnswer(segment, false);
    case AnswerAction::kHandBackUnproven:
      sameFile_.NoteUnsettled();
      unknownSeen_ = true;
      return RefuseAnswer(segment, true);
    case AnswerAction::kRestart:
      Enter(TaskPhase::kRestartDue);
      return false;
    case AnswerAction::kRestartWithoutRanges:
      rangesRefused_ = true;
      Enter(TaskPhase::kRestartDue);
      return false;
    case AnswerAction::kRestartUnprovable:
      sameFile_.NoteUnsettled();
      unknownSeen_ = true;
      Enter(TaskPhase::kRestartDue);
      return false;
    case AnswerAction::kAcceptIfBytesAgree:
      sameFile_.NoteUnsettled();
      transfer.proving = true;
      break;
    case AnswerAction::kAccept:
      sameFile_.Remember(identity);
      break;
  }
  if (total_ < 0) total_ = identity.total;
  if (segment.end < 0) segment.end = total_;
  const bool firstAnswer = record_.url.empty();
  if (firstAnswer || total_ < 0) {
    const int64_t free = FreeBytesAt(target_.folder);
    if (total_ >= 0 && free >= 0 && free < total_ - Received()) {
      writeError_ = TASK_ERROR_DISK_FULL;
      return false;
    }
    // Without a size the room is checked as the bytes arrive (Store).
    spaceEnd_ = total_ < 0 && free >= 0 ? segment.BufferAt() + free : -1;
  }
  if (firstAnswer) {
    record_.total = total_;
    record_.etag = identity.etag;
    record_.modified = identity.modified;
  }
  record_.url = Utf8FromUtf16(target_.url);
  snapshot_->total = total_;
  // Ranges of a file of unknown size, or from a server that does not offer them, are not asked
  // for: one connection fetches it.
  if (verdict.oneConnection) LowerLimit(1, false);
  return true;
}

bool DownloadTask::RefuseAnswer(Segment& segment, bool unproven) {
  segment.transfer->state = TransferState::kRefused;
  segment.unproven = unproven;
  // A node that answers unlike the others is not asked for more connections than the ones
  // being served; an answer that may be the same file waits for a probe instead.
  if (!unproven) LowerLimit(std::max(1, ActiveTransfers() - 1), false);
  return false;
}

void DownloadTask::Proved(Segment& segment) {
  const Transfer& transfer = *segment.transfer;
  if (transfer.overlap.Differs()) {
    // Not the bytes on the disk: the file is another now, or a node holds another. Nothing of
    // it may join the part; from zero, a bounded number of times.
    Enter(TaskPhase::kRestartDue);
    return;
  }
  if (!transfer.proving) return;
  sameFile_.Remember(IdentityOf(transfer.head));
  unknownSeen_ = false;
  // The connections that handed their range back for want of proof are wanted again: their
  // ranges first, then shares cut for the rest.
  int active = LaunchUnproven();
  while (active < connections_.Wanted() && AddConnection(kMinPiece)) ++active;
}

int DownloadTask::LaunchUnproven() {
  int active = ActiveTransfers();
  for (auto& segment : plan_) {
    if (!segment->unproven || segment->transfer || segment->retryAt == Clock::time_point::max()) {
      continue;
    }
    segment->retryAt = Clock::time_point::max();
    if (active < connections_.Wanted() && Launch(*segment)) ++active;
  }
  return active;
}

bool DownloadTask::CanProbe() const {
  int64_t from = 0, to = 0;
  return (probe_ && probe_->transfer) ||
         (probes_ < kMostProbes && ProbeStretch(plan_.segments(), &from, &to));
}

bool DownloadTask::ProofsSpent() const {
  return sameFile_.Unsettled() && !CanProbe();
}

bool DownloadTask::MustWaitForProof(const Segment& segment, int64_t overlap) const {
  if (segment.probe || overlap > 0 || !ProofsSpent()) return false;
  // With nothing running and no share that can compare, any goes, and an answer nothing can
  // judge starts the file over.
  return ActiveTransfers() > 0 || CanCompareAShare();
}

bool DownloadTask::CanCompareAShare() const {
  return std::any_of(plan_.begin(), plan_.end(), [this](const auto& other) {
    return !other->transfer && !other->Done() && OverlapFor(plan_.segments(), *other) > 0;
  });
}

void DownloadTask::LaunchProbe() {
  if ((probe_ && probe_->transfer) || probes_ >= kMostProbes) return;
  int64_t from = 0, to = 0;
  if (!ProbeStretch(plan_.segments(), &from, &to)) return;
  // A slow first connection may not have filled a buffer yet: what it holds goes to the disk,
  // where the probe's launch reads it back once written.
  FlushAll();
  if (!probe_) probe_ = std::make_unique<Segment>();
  Segment& probe = *probe_;
  probe = Segment();
  probe.task = this;
  probe.probe = true;
  probe.begin = probe.next = from;
  probe.end = to;
  ++probes_;
  Launch(probe);
}

bool DownloadTask::AcceptProbe(Segment& probe) {
  Transfer& transfer = *probe.transfer;
  const ResponseHead& head = transfer.head;
  int64_t first = 0, last = 0, total = -1;
  if (head.status != 206 || IsCodedBody(head) ||
      !ParseContentRange(head.contentRange, &first, &last, &total) || first != probe.begin ||
      last != probe.end - 1) {
    return false;
  }
  const SameFileVerdict verdict = sameFile_.Judge(IdentityOf(head));
  // A node that holds a file of another size says nothing about these bytes.
  if (verdict == SameFileVerdict::kOther) return false;
  transfer.proving = verdict == SameFileVerdict::kCompareBytes;
  return true;
}

size_t DownloadTask::ReceiveProbe(Segment& probe, const char* data, size_t length) {
  Transfer& transfer = *probe.transfer;
  if (transfer.state == TransferState::kAsking) {
    if (!AcceptProbe(probe)) return 0;
    transfer.state = TransferState::kReceiving;
  }
  const size_t compared = transfer.overlap.Take(data, length);
  if (!transfer.overlap.Pending() || transfer.overlap.Differs()) Proved(probe);
  return compared == length && !transfer.overlap.Differs() ? length : 0;
}

void DownloadTask::JudgeProbe(Segment& probe) {
  CloseTransfer(probe);
  if (phase_ == TaskPhase::kRestartDue) {
    Restart();
    return;
  }
  // Validators the task knew prove nothing new: while an answer had unknown ones, ask again
  // (a mirror may send every other request to the other node).
  if (unknownSeen_) LaunchProbe();
  AddPending();
}
