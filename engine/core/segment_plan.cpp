#include "segment_plan.h"

#include <algorithm>

std::vector<Share> SharesFromParts(const Parts& parts, int64_t total) {
  std::vector<Share> shares;
  if (parts.empty() || parts.front().first > 0) {
    shares.push_back({0, 0, parts.empty() ? total : parts.front().first});
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    shares.push_back(
        {parts[i].first, parts[i].second, i + 1 < parts.size() ? parts[i + 1].first : total});
  }
  return shares;
}

Parts PartsOf(const Segments& segments) {
  Parts parts;
  for (const auto& segment : segments) {
    if (segment->next > segment->begin) parts.emplace_back(segment->begin, segment->next);
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

int64_t ReceivedOf(const Segments& segments) {
  int64_t received = 0;
  for (const auto& segment : segments) received += segment->next - segment->begin;
  return received;
}

int TransfersOf(const Segments& segments) {
  return static_cast<int>(std::count_if(segments.begin(), segments.end(), [](const auto& segment) {
    return segment->transfer != nullptr;
  }));
}

std::string RangeFor(const Segment& segment, size_t segmentCount, int64_t overlap) {
  const bool whole = segment.next == 0 && (segment.end < 0 || segmentCount == 1);
  if (whole) return std::string();
  std::string range = std::to_string(segment.next - overlap) + "-";
  if (segment.end > segment.next) range += std::to_string(segment.end - 1);
  return range;
}

int64_t OverlapFor(const Segments& segments, const Segment& segment) {
  if (segment.Done()) return 0;
  if (segment.next > segment.begin) return std::min(kOverlapBytes, segment.next - segment.begin);
  for (const auto& before : segments) {
    if (before->begin < segment.begin && before->BufferAt() >= segment.begin) {
      return std::min(kOverlapBytes, segment.begin - before->begin);
    }
  }
  return 0;
}

Segment* ShareToSplit(const Segments& segments, int64_t leastRemaining, double leastSeconds,
                      int64_t typicalPace) {
  Segment* slowest = nullptr;
  double slowestSeconds = -1;
  for (auto& segment : segments) {
    const int64_t remaining = segment->end - segment->next;
    if (!segment->transfer || segment->probe || segment->end < 0 || remaining < leastRemaining) {
      continue;
    }
    const int64_t measured = segment->transfer->pace;
    const int64_t pace = measured >= 0 ? measured : typicalPace;
    const double seconds =
        static_cast<double>(remaining) / static_cast<double>(std::max<int64_t>(pace, 1));
    if (seconds > slowestSeconds) {
      slowest = segment.get();
      slowestSeconds = seconds;
    }
  }
  return slowestSeconds < leastSeconds ? nullptr : slowest;
}

std::vector<int64_t> EvenCuts(int64_t next, int64_t end, int pieces, int64_t leastPiece) {
  std::vector<int64_t> cuts;
  const int64_t remaining = end - next;
  if (remaining <= 0 || leastPiece <= 0) return cuts;
  const int64_t count = std::min<int64_t>(pieces, remaining / leastPiece);
  for (int64_t i = 1; i < count; ++i) cuts.push_back(next + remaining * i / count);
  return cuts;
}

bool ProbeStretch(const Segments& segments, int64_t* from, int64_t* to) {
  const Segment* most = nullptr;
  for (const auto& segment : segments) {
    if (segment->next > segment->begin &&
        (!most || segment->next - segment->begin > most->next - most->begin)) {
      most = segment.get();
    }
  }
  if (!most) return false;
  *from = most->begin;
  *to = most->begin + std::min(kOverlapBytes, most->next - most->begin);
  return true;
}

void SegmentPlan::Reset(const Parts& parts, int64_t total) {
  segments_.clear();
  for (const Share& share : SharesFromParts(parts, total)) Add(share.begin, share.next, share.end);
}

Segment* SegmentPlan::Add(int64_t begin, int64_t next, int64_t end) {
  auto segment = std::make_unique<Segment>();
  segment->task = task_;
  segment->begin = begin;
  segment->next = next;
  segment->end = end;
  segments_.push_back(std::move(segment));
  return segments_.back().get();
}

Segment* SegmentPlan::Split(Segment& segment, int64_t at) {
  Segment* taker = Add(at, at, segment.end);
  segment.end = at;
  return taker;
}

std::vector<Segment*> SegmentPlan::CutAt(Segment& segment, const std::vector<int64_t>& cuts) {
  std::vector<Segment*> added;
  const int64_t end = segment.end;
  if (!cuts.empty()) segment.end = cuts.front();
  for (size_t i = 0; i < cuts.size(); ++i) {
    added.push_back(Add(cuts[i], cuts[i], i + 1 < cuts.size() ? cuts[i + 1] : end));
  }
  return added;
}

void SegmentPlan::Merge(Segment& streaming, Segment& given) {
  streaming.end = given.end;
  segments_.erase(std::find_if(segments_.begin(), segments_.end(),
                               [&given](const auto& s) { return s.get() == &given; }));
}

bool SegmentPlan::AllDone() const {
  return std::all_of(segments_.begin(), segments_.end(),
                     [](const auto& segment) { return segment->Done(); });
}
