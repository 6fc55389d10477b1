// How many connections a task runs and which of them it keeps: all it may use from the first
// answer, the far half of a share for a free connection, and the slow ones sent away.
#include <algorithm>

#include "download_task.h"
#include "slow_connections.h"

// Inside libcurl's callbacks: the transfers it makes join the multi handle later (AddPending).
void DownloadTask::OpenConnections() {
  int allowed = 0;
  for (const auto& segment : plan_) {
    if (segment->Done() || segment->end < 0) continue;
    allowed += static_cast<int>(
        std::clamp<int64_t>((segment->end - segment->next) / kMinPiece, 1, connections_.Limit()));
  }
  connections_.Open(allowed);
  snapshot_->connections = connections_.Wanted();
  // The shares of a record each get a connection of their own first.
  int active = ActiveTransfers();
  for (auto& segment : plan_) {
    if (active >= connections_.Wanted()) break;
    if (segment->Waiting() && Launch(*segment)) ++active;
  }
  // What the answering transfer has left is cut evenly between it and the free connections.
  Segment* streaming = nullptr;
  for (auto& segment : plan_) {
    if (segment->transfer && segment->end >= 0 &&
        (!streaming || segment->end - segment->next > streaming->end - streaming->next)) {
      streaming = segment.get();
    }
  }
  // A new share starts where nothing is on the disk before it: its answer could not be judged.
  const bool canShare = !rangesRefused_ && !ProofsSpent();
  if (canShare && streaming && active < connections_.Wanted()) {
    const std::vector<int64_t> cuts =
        EvenCuts(streaming->next, streaming->end, connections_.Wanted() - active + 1, kMinPiece);
    for (Segment* share : plan_.CutAt(*streaming, cuts)) {
      if (Launch(*share)) ++active;
    }
  }
  // Several shares of a record, fewer than the connections: the ones that would finish last
  // are split.
  while (active < connections_.Wanted() && AddConnection(kMinPiece)) ++active;
}

Segment* DownloadTask::AddConnection(int64_t leastPiece) {
  // A new share starts where nothing is on the disk before it: its answer could not be judged.
  if (rangesRefused_ || ProofsSpent()) return nullptr;
  const double answer = std::chrono::duration<double>(connections_.AnswerTime()).count();
  Segment* slowest = ShareToSplit(plan_.segments(), 2 * leastPiece, 2 * answer, typicalPace_);
  if (!slowest) return nullptr;
  const int64_t kept =
      KeptOfSplit(slowest->end - slowest->next, slowest->transfer->pace, typicalPace_);
  const int64_t split = slowest->next + kept;
  Segment* taker = plan_.Split(*slowest, split);
  if (kept == 0) slowest->transfer->SendAway();  // nothing left for it: it ends
  return Launch(*taker) ? taker : nullptr;
}

void DownloadTask::UpdateSpeed(Clock::time_point now) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - speedAt_);
  if (elapsed.count() < 1000) return;
  snapshot_->bytesPerSecond = speedBytes_ * 1000 / elapsed.count();
  speedBytes_ = 0;
  speedAt_ = now;
  // Under the engine's speed limit a connection goes at the pace the limit hands it: one that
  // seems slow is only waiting its turn.
  if (!gate_ || gate_->Limit() <= 0) WatchPaces(now);
}

namespace {

// Shorter measures are too noisy to judge a connection by.
constexpr auto kShortestMeasure = std::chrono::milliseconds(250);

}  // namespace

// Outside libcurl's callbacks: a transfer sent away here is closed at once, which a silent one
// needs, as it never reaches a callback that could end it.
void DownloadTask::WatchPaces(Clock::time_point now) {
  std::vector<Segment*> running;
  std::vector<int64_t> paces;
  for (auto& segment : plan_) {
    if (!segment->transfer) continue;
    Transfer& transfer = *segment->transfer;
    const auto measured =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer.paceSince);
    if (measured >= kShortestMeasure) {
      transfer.pace = transfer.paceBytes * 1000 / measured.count();
      transfer.paceBytes = 0;
      transfer.paceSince = now;
    }
    running.push_back(segment.get());
    paces.push_back(transfer.pace);
  }
  typicalPace_ = TypicalPace(typicalPace_, MedianPace(paces));
  std::vector<Segment*> slow;
  for (size_t i = 0; i < running.size(); ++i) {
    Transfer& transfer = *running[i]->transfer;
    // One told to end that receives nothing never reaches the write that would end it.
    if (transfer.HandsBack() && transfer.pace >= 0) {
      slow.push_back(running[i]);
      continue;
    }
    if (!IsSlowPace(transfer.pace, ReferencePace(paces, i, typicalPace_))) {
      transfer.slowSince = Clock::time_point::max();
      continue;
    }
    if (transfer.slowSince == Clock::time_point::max()) transfer.slowSince = now;
    if (now - transfer.slowSince >= kSlowFor) slow.push_back(running[i]);
  }
  for (Segment* segment : slow) SendAway(*segment);
  if (!slow.empty()) AddPending();
}

bool DownloadTask::TakeOverSlowest() {
  std::vector<int64_t> paces;
  for (const auto& segment : plan_) {
    paces.push_back(segment->transfer ? segment->transfer->pace : -1);
  }
  Segment* slowest = nullptr;
  for (size_t i = 0; i < plan_.size(); ++i) {
    Segment* segment = &plan_[i];
    if (segment->transfer && !segment->Done() &&
        IsSlowPace(paces[i], ReferencePace(paces, i, typicalPace_)) &&
        (!slowest || paces[i] < slowest->transfer->pace)) {
      slowest = segment;
    }
  }
  if (!slowest) return false;
  SendAway(*slowest);
  return true;
}

void DownloadTask::SendAway(Segment& segment) {
  CloseTransfer(segment);
  HandBack(segment);
}
