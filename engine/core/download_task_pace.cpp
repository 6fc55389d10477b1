// How many connections a task runs and which of them it keeps: growth while more pay, the far
// half of a share for a free connection, and the slow ones sent away.
#include <algorithm>

#include "download_task.h"
#include "slow_connections.h"
#include "thread_clock.h"

// Adds connections when the growth asks for them, and drops the ones on trial when they did not
// pay. Runs inside libcurl's callbacks: the transfers it makes join the multi handle later, and
// the ones it drops end at the end of their cut share, or at their own next write.
void DownloadTask::Grow(Clock::time_point now) {
  const int64_t received = Received();
  const int64_t left = total_ >= 0 ? total_ - received : -1;
  switch (growth_.Observe(now, received, ActiveTransfers(), left, ThreadCpuSeconds)) {
    case ConnectionGrowth::Step::kAdd: {
      // Only the newest connections are on trial; the ones before them have paid.
      for (auto& segment : segments_) segment->trial = false;
      const int asked = growth_.Trying();
      int added = 0;
      for (; added < asked; ++added) {
        Segment* segment = AddConnection(kMinPiece);
        if (!segment) break;  // nothing left worth sharing out
        segment->trial = true;
      }
      growth_.Cancel(now, Received(), asked - added);
      break;
    }
    case ConnectionGrowth::Step::kDrop: {
      // Each takes what its server sent before the close could reach it; the rest of its share
      // waits for a connection, as a share of its own added after the ones looked at here.
      const double roundTrip = std::chrono::duration<double>(growth_.AnswerTime()).count();
      int dropping = growth_.Dropping();
      const size_t count = segments_.size();
      for (size_t i = 0; i < count && dropping > 0; ++i) {
        Segment& segment = *segments_[i];
        if (!segment.trial || !segment.easy) continue;
        --dropping;
        const int64_t stop = DropPoint(segment, now, roundTrip);
        if (stop == segment.next) {
          segment.handBack = true;
        } else if (stop < segment.end) {
          AddSegment(stop, stop, segment.end);
          segment.end = stop;
        }
      }
      break;
    }
    case ConnectionGrowth::Step::kWait:
      break;
  }
  snapshot_->connections = growth_.Proven();
}

Segment* DownloadTask::AddConnection(int64_t leastPiece) {
  // A new share starts where nothing is on the disk before it: its answer could not be judged.
  if (rangesRefused_ || ProofsSpent()) return nullptr;
  const double answer = std::chrono::duration<double>(growth_.AnswerTime()).count();
  Segment* slowest = ShareToSplit(segments_, 2 * leastPiece, 2 * answer, typicalPace_);
  if (!slowest) return nullptr;
  const int64_t kept = KeptOfSplit(slowest->end - slowest->next, slowest->pace, typicalPace_);
  const int64_t split = slowest->next + kept;
  Segment* taker = AddSegment(split, split, slowest->end);
  slowest->end = split;
  if (kept == 0) slowest->handBack = true;  // nothing left for it: it ends
  return Launch(*taker) ? taker : nullptr;
}

void DownloadTask::UpdateSpeed(Clock::time_point now) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - speedAt_);
  if (elapsed.count() < 1000) return;
  snapshot_->bytesPerSecond = speedBytes_ * 1000 / elapsed.count();
  speedBytes_ = 0;
  speedAt_ = now;
  WatchPaces(now);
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
  for (auto& segment : segments_) {
    if (!segment->easy) continue;
    const auto measured =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - segment->paceSince);
    if (measured >= kShortestMeasure) {
      segment->pace = segment->paceBytes * 1000 / measured.count();
      segment->paceBytes = 0;
      segment->paceSince = now;
    }
    running.push_back(segment.get());
    paces.push_back(segment->pace);
  }
  typicalPace_ = TypicalPace(typicalPace_, MedianPace(paces));
  std::vector<Segment*> slow;
  for (size_t i = 0; i < running.size(); ++i) {
    Segment& segment = *running[i];
    // One told to end that receives nothing never reaches the write that would end it.
    if (segment.handBack && segment.pace >= 0) {
      slow.push_back(&segment);
      continue;
    }
    if (!IsSlowPace(segment.pace, ReferencePace(paces, i, typicalPace_))) {
      segment.slowSince = Clock::time_point::max();
      continue;
    }
    if (segment.slowSince == Clock::time_point::max()) segment.slowSince = now;
    if (now - segment.slowSince >= kSlowFor) slow.push_back(&segment);
  }
  for (Segment* segment : slow) SendAway(*segment);
  if (!slow.empty()) AddPending();
}

bool DownloadTask::TakeOverSlowest() {
  std::vector<int64_t> paces;
  for (const auto& segment : segments_) paces.push_back(segment->easy ? segment->pace : -1);
  Segment* slowest = nullptr;
  for (size_t i = 0; i < segments_.size(); ++i) {
    Segment* segment = segments_[i].get();
    if (segment->easy && !segment->Done() &&
        IsSlowPace(segment->pace, ReferencePace(paces, i, typicalPace_)) &&
        (!slowest || segment->pace < slowest->pace)) {
      slowest = segment;
    }
  }
  if (!slowest) return false;
  SendAway(*slowest);
  return true;
}

void DownloadTask::SendAway(Segment& segment) {
  Flush(segment);
  CloseTransfer(segment);
  HandBack(segment);
}
