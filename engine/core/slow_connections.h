// Which connection holds a download hostage. Of several nodes behind one name one may be slow,
// and a connection that lands on it trickles while the others are done: the task would wait for
// its share for ever. A connection far below the pace of the task's others for a while hands
// its unfinished range back (the task asks for it again, likely of another node), and at the
// end an idle connection takes the far half of the piece that would finish last, however
// small (segment_plan.h). A line that is slow for every connection is no node's fault: below
// kSlowFloor nobody is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

constexpr std::chrono::seconds kSlowFor{3};
constexpr int64_t kSlowFloor = 16 * 1024;  // bytes per second
// Pieces are split for an idle connection at the end down to twice this.
constexpr int64_t kMinTail = 32 * 1024;

// The pace a transfer is held against: the median of the others' paces (bytes per second,
// those not yet measured left out), or typical when that is higher. Free connections take
// pieces over at the end, so the slow ones are what is left: among themselves, none would be.
int64_t ReferencePace(const std::vector<int64_t>& paces, size_t self, int64_t typical);
// The median of the measured paces; -1 with fewer than two.
int64_t MedianPace(const std::vector<int64_t>& paces);
// The pace the task's connections had at their best lately, looked at once a second: the
// median now, or the last one fading by a tenth a second, so a line that became slow for all
// is soon the measure again.
int64_t TypicalPace(int64_t last, int64_t median);
// Of remaining bytes split for a free connection, how many the one fetching them keeps: as
// many as it brings in the time the newcomer, at the typical pace, needs for the rest (so a
// trickling one keeps next to nothing); half while either pace is unknown.
int64_t KeptOfSplit(int64_t remaining, int64_t pace, int64_t typical);
// Slow now: under a tenth of the reference, and the reference is no slow line.
bool IsSlowPace(int64_t pace, int64_t reference);
