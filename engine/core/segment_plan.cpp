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
  return static_cast<int>(std::count_if(segments.begin(), segments.end(),
                                        [](const auto& segment) { return segment->easy; }));
}

std::string RangeFor(const Segment& segment, size_t segmentCount) {
  const bool whole = segment.next == 0 && (segment.end < 0 || segmentCount == 1);
  if (whole) return std::string();
  std::string range = std::to_string(segment.next) + "-";
  if (segment.end > segment.next) range += std::to_string(segment.end - 1);
  return range;
}

Segment* LargestSplittable(Segments& segments) {
  Segment* largest = nullptr;
  for (auto& segment : segments) {
    if (segment->easy && segment->end >= 0 &&
        (!largest || segment->end - segment->next > largest->end - largest->next)) {
      largest = segment.get();
    }
  }
  if (!largest || largest->end - largest->next < 2 * kMinPiece) return nullptr;
  return largest;
}
