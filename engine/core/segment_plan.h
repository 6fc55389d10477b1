// The segment plan: which bytes of the file each connection fetches.
//
// Words, as the engine's code uses them:
// - segment: one entry of the plan, the share of the file one connection fetches: bytes begin
//   up to end, of which those before next are on the disk (or in the segment's buffer);
// - part: a stretch of bytes on the disk, as the resume record lists them (Parts);
// - range: what one request asks the server for (the Range header), from a segment's next, or
//   a little before it to compare (the overlap);
// - piece: what one read from the network brings, and the least a new segment is worth;
// - transfer: one request of a segment, its easy handle, until it ends;
// - probe: a transfer for bytes already on the disk, only to compare;
// - hand back: a segment's transfer ends without its range being fetched; the range stays in
//   the plan for another transfer (or is merged into one that streams into it). A transfer is
//   refused when its answer is not to be used, and sent away when it holds the download back;
//   either hands back;
// - run: what one BeginRun sets out, from the record on the disk (a start from zero begins
//   another run of the same start);
// - finish: the disk worker's last step, which makes the complete part the file.
//
// Together the segments cover the file without overlap, in the order of their begin within the
// record (a split-off range is appended at the end of the list). Only SegmentPlan adds, splits,
// merges and drops segments; the task's transfers move a segment's next as bytes arrive.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "overlap_check.h"
#include "transfer.h"

class DownloadTask;

// One connection's share of the file: bytes begin up to end (exclusive; -1 while the size is
// unknown), of which those before next have arrived; and its transfer while it has one.
struct Segment {
  DownloadTask* task = nullptr;
  int64_t begin = 0;
  int64_t next = 0;
  int64_t end = -1;
  std::unique_ptr<Transfer> transfer;
  // A probe: a stretch of bytes already on the disk asked for again, only to compare.
  bool probe = false;
  // Its last answer was handed back because it may be another file: asked again once a probe
  // proved the node, or after a pause.
  bool unproven = false;
  int attempts = 0;  // failed attempts since it last made progress
  // Its last transfer ended because the network failed; and how often in a row, which sets the
  // pause before the next attempt.
  bool waitsForNetwork = false;
  int networkWaits = 0;
  // When its next transfer is due; max while none is (it runs, waits for a connection, or is
  // complete).
  std::chrono::steady_clock::time_point retryAt = std::chrono::steady_clock::time_point::max();

  bool Done() const { return end >= 0 && next >= end; }
  // Without a transfer, and neither retrying nor complete: waits for a free connection.
  bool Waiting() const {
    return !transfer && !Done() && retryAt == std::chrono::steady_clock::time_point::max();
  }
  // Where the bytes in memory begin: those before are with the writer.
  int64_t BufferAt() const { return transfer ? transfer->bufferAt : next; }
};

using Segments = std::vector<std::unique_ptr<Segment>>;
using Parts = std::vector<std::pair<int64_t, int64_t>>;

// Ranges smaller than this are not worth another connection, but at the end (kMinTail).
constexpr int64_t kMinPiece = 1 << 20;

// The shares that fetch what a resume record's parts lack: each part starts a share reaching to
// the next part, the bytes in between its to fetch; a gap before the first part gets its own.
// As (begin, next, end).
struct Share {
  int64_t begin, next, end;
};
std::vector<Share> SharesFromParts(const Parts& parts, int64_t total);
// The bytes on record: what each segment holds, sorted.
Parts PartsOf(const Segments& segments);
int64_t ReceivedOf(const Segments& segments);
int TransfersOf(const Segments& segments);

// The value of the Range header for a segment's next request: from overlap bytes before its
// missing ones, or empty when the whole file is asked for plainly (the first request of a file
// without parts).
std::string RangeFor(const Segment& segment, size_t segmentCount, int64_t overlap);
// How many of the bytes on the disk right before a share's missing ones its request asks for
// again, to compare (overlap_check.h): its own, or, for a share that holds none, those another
// share wrote right before it. A range handed back by a node that answered unlike the others
// is then proved by its own bytes when it is asked again, not only by a probe.
int64_t OverlapFor(const Segments& segments, const Segment& segment);

// The transfer whose share would finish last at its pace, when at least leastRemaining of it
// is still to fetch and it needs leastSeconds or more for it; else null. One not yet measured
// goes at the typical pace of the task's connections, or counts as slowest while none is known:
// else the short shares cut at the end, each new, would be cut again and again, every cut
// paying a request's answer time for fewer bytes. A share its connection finishes within twice
// the time a new request takes to answer is done sooner by that connection alone.
Segment* ShareToSplit(const Segments& segments, int64_t leastRemaining, double leastSeconds,
                      int64_t typicalPace);
// Where to cut the bytes from next to end into at most pieces shares of about the same size,
// none smaller than leastPiece: the begin of each share after the first, ascending; empty when
// the bytes are too few to share. Equal shares from a server that caps each connection alike
// all end together, with nothing left to hand round at the end.
std::vector<int64_t> EvenCuts(int64_t next, int64_t end, int pieces, int64_t leastPiece);
// A stretch of received bytes to probe a server with: at most kOverlapBytes from the start of
// the share holding the most. False when no share holds any. Some may still be in the share's
// buffer: the probe hands them to the writer before it reads them back.
bool ProbeStretch(const Segments& segments, int64_t* from, int64_t* to);

// The one owner of the list of segments.
class SegmentPlan {
 public:
  explicit SegmentPlan(DownloadTask* task) : task_(task) {}

  // Starts over: the segments that fetch what parts lack of a file of total bytes (-1 while
  // unknown), or none.
  void Reset(const Parts& parts, int64_t total);
  void Clear() { segments_.clear(); }
  // The far part of segment, from at, as a new segment that holds nothing yet.
  Segment* Split(Segment& segment, int64_t at);
  // What segment has left, cut at each of cuts (ascending, within it): the new segments.
  std::vector<Segment*> CutAt(Segment& segment, const std::vector<int64_t>& cuts);
  // streaming reaches on over given, the segment right after it, which holds nothing and has no
  // transfer: given leaves the plan.
  void Merge(Segment& streaming, Segment& given);

  const Segments& segments() const { return segments_; }
  Segments::const_iterator begin() const { return segments_.begin(); }
  Segments::const_iterator end() const { return segments_.end(); }
  size_t size() const { return segments_.size(); }
  bool empty() const { return segments_.empty(); }
  Segment& back() const { return *segments_.back(); }
  Segment& operator[](size_t i) const { return *segments_[i]; }
  // Every byte of the file is here.
  bool AllDone() const;

 private:
  Segment* Add(int64_t begin, int64_t next, int64_t end);

  DownloadTask* task_;  // whose transfers the segments' callbacks reach
  Segments segments_;
};
