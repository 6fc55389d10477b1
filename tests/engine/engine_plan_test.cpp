// The engine's plans, apart from the network: how many connections a download grows to on
// links of different shapes, which bytes each connection asks for, and how long it waits before
// asking again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "connection_growth.h"
#include "overlap_check.h"
#include "retry_policy.h"
#include "same_file.h"
#include "segment_plan.h"
#include "slow_connections.h"

namespace {

using Clock = ConnectionGrowth::Clock;
using std::chrono::milliseconds;

struct GrowthRun {
  int settled = 0;
  int most = 0;
  int trials = 0;               // connections added
  std::vector<int> trialSteps;  // the steps at which connections were added
  // The step (10 ms each) at which n connections were first running, -1 if never.
  int reached[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Feeds a growth with the bytes a link of the given shape delivers, in steps of 10 ms for 20 s;
// connections answer answerSteps steps after they were asked for, and deliver from then on.
// speed(n) is the total of n connections in bytes per second. A busy transfer thread spends all
// the time on the CPU, an idle one none. A file of size bytes ends once they arrived; one of
// size -1 never tells its end.
GrowthRun Grow(int limit, const std::function<double(int)>& speed,
               const std::function<void(ConnectionGrowth&, int step)>& meddle = nullptr,
               bool busy = false, int answerSteps = 3, double size = -1) {
  ConnectionGrowth growth;
  Clock::time_point now{};
  double received = 0;
  growth.Reset(limit, now, 0);
  GrowthRun run;
  int active = 1;
  int answering = 1;
  int answerIn = answerSteps;
  for (int step = 0; step < 2000; ++step) {
    now += milliseconds(10);
    if (active > answering) received += speed(active - answering) / 100;
    if (answerIn >= 0 && --answerIn < 0) {
      for (; answering > 0; --answering) growth.Answered(now, static_cast<int64_t>(received));
    }
    if (meddle) meddle(growth, step);
    const auto threadCpu = [&] {
      return busy ? std::chrono::duration<double>(now.time_since_epoch()).count() : 0.0;
    };
    const auto left = [size](double got) {
      return size < 0 ? -1 : static_cast<int64_t>(std::max(0.0, size - got));
    };
    switch (
        growth.Observe(now, static_cast<int64_t>(received), active, left(received), threadCpu)) {
      case ConnectionGrowth::Step::kAdd:
        active += growth.Trying();
        run.trials += growth.Trying();
        run.trialSteps.push_back(step);
        answering = growth.Trying();
        answerIn = answerSteps;
        break;
      case ConnectionGrowth::Step::kDrop:
      case ConnectionGrowth::Step::kWait:
        break;
    }
    active = std::min(active, growth.Wanted());
    run.most = std::max(run.most, active);
    if (active < 9 && run.reached[active] < 0) run.reached[active] = step;
  }
  run.settled = growth.Proven();
  return run;
}

TEST(ConnectionGrowth, GrowsWhileEachConnectionPays) {
  const struct {
    const char* link;
    int limit;
    std::function<double(int)> speed;
    int settled, most;
  } cases[] = {
      // Loopback or a line the first connection fills: one more is tried and dropped.
      {"shared 100 MB/s", 8, [](int) { return 100e6; }, 1, 2},
      {"shared, slower with more", 8, [](int n) { return 100e6 / n; }, 1, 2},
      // A server that caps each connection: every one it accepts adds its cap.
      {"capped 5 MB/s each", 8, [](int n) { return 5e6 * n; }, 8, 8},
      {"capped, caller allows 5", 5, [](int n) { return 5e6 * n; }, 5, 5},
      // Capped connections on a line: the step from 2 to all 8 brings less than half an
      // average connection's 5 MB/s for each one added, so the count goes back to 2 and grows
      // one at a time. On 13 MB/s the third still pays, on 12 MB/s it does not. On 27 MB/s the
      // step pays as a whole.
      {"capped 5 MB/s on a 13 MB/s line", 8, [](int n) { return std::min(5e6 * n, 13e6); }, 3, 8},
      {"capped 5 MB/s on a 12 MB/s line", 8, [](int n) { return std::min(5e6 * n, 12e6); }, 2, 8},
      {"capped 5 MB/s on a 27 MB/s line", 8, [](int n) { return std::min(5e6 * n, 27e6); }, 8, 8},
      // Gains below half an average connection are not worth the server's goodwill.
      {"each one 10 % more", 8, [](int n) { return 10e6 * (1 + 0.1 * (n - 1)); }, 1, 2},
      {"one connection allowed", 1, [](int n) { return 5e6 * n; }, 1, 1},
  };
  for (const auto& c : cases) {
    const GrowthRun run = Grow(c.limit, c.speed);
    EXPECT_EQ(run.settled, c.settled) << c.link;
    EXPECT_EQ(run.most, c.most) << c.link;
  }
}

// A trial that did not pay is tried again after rests of 1, 2, 4 and 8 s: a bad moment does not
// cost the whole download, and a full line is not pestered.
TEST(ConnectionGrowth, TriesAgainLessAndLessOften) {
  EXPECT_EQ(Grow(8, [](int) { return 100e6; }).trials, 5);
  // A line that frees up after 5 s: the trial after the 4 s rest finds the server's caps.
  int step = 0;
  const GrowthRun run = Grow(
      8, [&step](int n) { return step < 500 ? 10e6 : 5e6 * n; },
      [&step](ConnectionGrowth&, int now) { step = now; });
  EXPECT_EQ(run.settled, 8);
}

// Near the end of a download a trial could not pay back what it costs: on a line the first
// connection fills, the trial its rest would bring in the last few tenths of a second is left
// out, and the ones before are made as always.
TEST(ConnectionGrowth, TriesNothingTheEndWouldCutShort) {
  const auto full = [](int) { return 100e6; };
  const GrowthRun endless = Grow(8, full);
  ASSERT_EQ(endless.trialSteps.size(), 5u);
  const double lastTrial = (endless.trialSteps.back() + 1) / 100.0;  // seconds from the start
  const std::vector<int> allButLast(endless.trialSteps.begin(), endless.trialSteps.end() - 1);
  EXPECT_EQ(Grow(8, full, nullptr, false, 3, 100e6 * (lastTrial + 0.3)).trialSteps, allButLast);
  EXPECT_EQ(Grow(8, full, nullptr, false, 3, 100e6 * (lastTrial + 5)).trialSteps,
            endless.trialSteps);
}

// Once a second connection paid, the next step adds all the rest: a server that caps each
// connection is served by all eight after two steps (1, 2, 8), where doubling took three and
// adding one at a time seven. A wide step that does not pay is followed at once by a single
// connection more, without a rest.
TEST(ConnectionGrowth, ReachesThePayingCountInAFewWindows) {
  const GrowthRun capped = Grow(8, [](int n) { return 5e6 * n; });
  EXPECT_EQ(capped.settled, 8);
  EXPECT_EQ(capped.trials, 7);
  // A first window of 100 ms, then two more, each after its connections' 30 ms answers.
  EXPECT_LE(capped.reached[8], 32);

  const GrowthRun onALine = Grow(8, [](int n) { return std::min(5e6 * n, 13e6); });
  EXPECT_EQ(onALine.settled, 3);
  // 2 to 8 did not pay and took a window twice as long to say so; 3 follows a window later.
  EXPECT_LE(onALine.reached[3], onALine.reached[8] + 45);
}

// A distant server (answers in 100 ms) is asked for all the rest at its first answer and judged
// against the first connection alone while they connect: capped connections all run from then
// on. On a line the first one fills, or a few fill, the step is dropped down to two, and the
// growth goes on one at a time.
TEST(ConnectionGrowth, ADistantServerIsAskedForAllTheRestAtItsFirstAnswer) {
  const GrowthRun capped = Grow(
      8, [](int n) { return 5e6 * n; }, nullptr, false, 10);
  EXPECT_EQ(capped.settled, 8);
  EXPECT_EQ(capped.trials, 7);
  EXPECT_EQ(capped.reached[8], 10) << "at the first answer";

  const GrowthRun full = Grow(
      8, [](int) { return 100e6; }, nullptr, false, 10);
  EXPECT_EQ(full.settled, 2);
  EXPECT_EQ(full.most, 8);
  EXPECT_EQ(Grow(
                1, [](int) { return 100e6; }, nullptr, false, 10)
                .most,
            1);

  const GrowthRun onALine = Grow(
      8, [](int n) { return std::min(5e6 * n, 13e6); }, nullptr, false, 10);
  EXPECT_EQ(onALine.settled, 3);
  EXPECT_EQ(onALine.reached[8], 10);
}

// A transfer thread busy for most of a window is the limit itself: no connection is tried, so no
// trial costs the download time, however the link would reward more.
TEST(ConnectionGrowth, TriesNothingWhileTheTransferThreadIsBusy) {
  for (const auto& speed : std::vector<std::function<double(int)>>{
           [](int) { return 600e6; }, [](int n) { return 50e6 * n; }}) {
    const GrowthRun run = Grow(8, speed, nullptr, true);
    EXPECT_EQ(run.trials, 0);
    EXPECT_EQ(run.settled, 1);
  }
}

// A server that caps each connection but lets a new one send its first second's worth at once
// (as nginx does): the window before a step is inflated by the last connection's burst, so the
// step seems not to pay. The window after the drop shows the true baseline, the step is taken
// again, and all eight are reached. Behind a line the first connection fills, no burst passes
// the line, and nothing is taken again.
TEST(ConnectionGrowth, ASecondLookSeesThroughAConnectionsFirstBurst) {
  for (const bool capped : {true, false}) {
    SCOPED_TRACE(capped ? "capped 5 MB/s each" : "20 MB/s each on a 10 MB/s line");
    int step = 0;
    int lastWanted = 1;
    int burstUntil = 10;  // the first connection's burst
    int bursting = 1;
    const GrowthRun run = Grow(
        8,
        [&](int n) {
          const double cap = capped ? 5e6 : 20e6;
          const double sent = cap * n + (step < burstUntil ? bursting * 50e6 : 0);
          return capped ? sent : std::min(sent, 10e6);
        },
        [&](ConnectionGrowth& growth, int now) {
          step = now;
          if (growth.Wanted() > lastWanted) {  // the added ones burst once they answer
            bursting = growth.Wanted() - lastWanted;
            burstUntil = now + 3 + 10;
          }
          lastWanted = growth.Wanted();
        });
    EXPECT_EQ(run.settled, capped ? 8 : 1);
  }
}

TEST(ConnectionGrowth, AServerRefusalCapsTheGrowth) {
  const GrowthRun run = Grow(
      8, [](int n) { return 5e6 * n; },
      [](ConnectionGrowth& growth, int step) {
        if (step == 1) growth.Lower(2);
      });
  EXPECT_EQ(run.settled, 2);
  EXPECT_LE(run.most, 2);
}

TEST(ConnectionGrowth, DecidesNothingWhileFewerTransfersDeliverThanWanted) {
  ConnectionGrowth growth;
  Clock::time_point now{};
  growth.Reset(8, now, 0);
  growth.Answered(now, 0);
  now += milliseconds(400);
  const auto idle = [] { return 0.0; };
  ASSERT_EQ(growth.Observe(now, 4000000, 1, -1, idle), ConnectionGrowth::Step::kAdd);
  growth.Answered(now, 4000000);
  // The added transfer waits for a retry: its window says nothing about the link.
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(growth.Observe(now + milliseconds(100 * i), 4000000 + 1000000 * i, 1, -1, idle),
              ConnectionGrowth::Step::kWait);
  }
  // Both deliver again, at twice the speed: worth all the rest.
  now += milliseconds(1000);
  EXPECT_EQ(growth.Observe(now, 14000000, 2, -1, idle), ConnectionGrowth::Step::kWait);
  EXPECT_EQ(growth.Observe(now + milliseconds(400), 14000000 + 8000000, 2, -1, idle),
            ConnectionGrowth::Step::kAdd);
  EXPECT_EQ(growth.Trying(), 6);
  EXPECT_EQ(growth.Wanted(), 8);
}

TEST(SegmentPlan, ResumeFetchesExactlyTheGapsOfTheRecord) {
  const struct {
    const char* record;
    Parts parts;
    int64_t total;
    std::vector<Share> shares;
  } cases[] = {
      {"nothing yet", {}, 100, {{0, 0, 100}}},
      {"size unknown", {}, -1, {{0, 0, -1}}},
      {"the start", {{0, 40}}, 100, {{0, 40, 100}}},
      {"a gap first", {{10, 40}}, 100, {{0, 0, 10}, {10, 40, 100}}},
      {"two parts", {{0, 30}, {50, 70}}, 100, {{0, 30, 50}, {50, 70, 100}}},
      {"complete", {{0, 100}}, 100, {{0, 100, 100}}},
  };
  for (const auto& c : cases) {
    const std::vector<Share> shares = SharesFromParts(c.parts, c.total);
    ASSERT_EQ(shares.size(), c.shares.size()) << c.record;
    for (size_t i = 0; i < shares.size(); ++i) {
      EXPECT_EQ(shares[i].begin, c.shares[i].begin) << c.record << " " << i;
      EXPECT_EQ(shares[i].next, c.shares[i].next) << c.record << " " << i;
      EXPECT_EQ(shares[i].end, c.shares[i].end) << c.record << " " << i;
    }
  }
}

// A share that holds bytes asks again for up to 64 KiB of them, to compare before it appends.
TEST(SegmentPlan, AsksForTheMissingBytesOfEachShareFromALittleBefore) {
  const struct {
    int64_t begin, next, end;
    size_t count;
    const char* range;
  } cases[] = {
      {0, 0, -1, 1, ""},       // the whole file, plainly
      {0, 0, 100, 1, ""},      // the only share of a known size
      {0, 0, 50, 2, "0-49"},   // the first of two shares
      {0, 20, 50, 2, "0-49"},  // all it holds is the overlap
      {50, 60, 100, 2, "50-99"},
      {0, 100000, 200000, 2, "34464-199999"},        // 64 KiB before what it lacks
      {150000, 150000, 200000, 2, "150000-199999"},  // a new share has nothing to compare
      {0, 20, -1, 1, "0-"},                          // resuming a file of unknown size
      {0, 100, 100, 1, "100-"},  // past the end of a complete file: a server that has it says 416
  };
  for (const auto& c : cases) {
    Segments segments;
    Segment& segment = *segments.emplace_back(std::make_unique<Segment>());
    segment.begin = c.begin;
    segment.next = c.next;
    segment.end = c.end;
    EXPECT_EQ(RangeFor(segment, c.count, OverlapFor(segments, segment)), c.range)
        << c.begin << " " << c.next << " " << c.end;
  }
}

// A share that holds nothing asks from a little before it when the share ahead of it has
// written those bytes: a node that names the file unlike the others is proved by them.
TEST(SegmentPlan, AShareThatHoldsNothingComparesTheBytesWrittenBeforeIt) {
  const struct {
    int64_t aheadBegin, aheadWritten;
    const char* range;
  } cases[] = {
      {0, 150000, "84464-199999"},        // written through its start: 64 KiB of them
      {140000, 150000, "140000-199999"},  // fewer written ahead than 64 KiB: all of them
      {0, 149999, "150000-199999"},       // one byte short of its start: nothing to compare
      {0, 0, "150000-199999"},
  };
  for (const auto& c : cases) {
    Segments segments;
    Segment& ahead = *segments.emplace_back(std::make_unique<Segment>());
    ahead.begin = c.aheadBegin;
    ahead.next = ahead.bufferAt = c.aheadWritten;
    ahead.end = 150000;
    Segment& share = *segments.emplace_back(std::make_unique<Segment>());
    share.begin = share.next = share.bufferAt = 150000;
    share.end = 200000;
    EXPECT_EQ(RangeFor(share, segments.size(), OverlapFor(segments, share)), c.range)
        << c.aheadBegin << " " << c.aheadWritten;
  }
}

// A free connection at the end takes on the piece that would finish last at its pace, however
// small, unless its own finishes it within twice the time a new request takes to answer; while
// the download grows, only pieces worth a connection are split.
// A dropped connection stops after what its server sent during one round trip at its pace:
// those bytes have used the line already.
TEST(SegmentPlan, ADroppedTransferTakesWhatIsOnItsWay) {
  const Clock::time_point now{std::chrono::seconds(10)};
  const struct {
    int64_t paceBytes;
    milliseconds measured;
    double roundTrip;
    int64_t end;
    int64_t stop;  // after next = 4 MiB
  } cases[] = {
      {1 << 20, milliseconds(500), 0.1, 64 << 20, (4 << 20) + 209715},        // 2 MiB/s for 100 ms
      {1 << 20, milliseconds(500), 0.1, (4 << 20) + 1000, (4 << 20) + 1000},  // its share ends
      {1 << 20, milliseconds(0), 0.1, 64 << 20, 4 << 20},  // nothing measured yet
      {0, milliseconds(500), 0.1, 64 << 20, 4 << 20},      // silent
      {1 << 20, milliseconds(500), 0, 64 << 20, 4 << 20},  // no answer time known
  };
  for (const auto& c : cases) {
    Segment segment;
    segment.next = 4 << 20;
    segment.end = c.end;
    segment.paceBytes = c.paceBytes;
    segment.paceSince = now - c.measured;
    EXPECT_EQ(DropPoint(segment, now, c.roundTrip), c.stop) << c.paceBytes << " " << c.end;
  }
}

TEST(SegmentPlan, TheShareThatWouldFinishLastIsSplit) {
  const struct {
    int64_t remaining[3];
    int64_t pace[3];
    int64_t least;
    int chosen;  // -1 for none
    double leastSeconds = 0;
    int64_t typical = -1;
  } cases[] = {
      {{4 << 20, 8 << 20, 2 << 20}, {1 << 20, 1 << 20, 1 << 20}, 2 << 20, 1},  // the largest
      {{4 << 20, 8 << 20, 2 << 20}, {100, 1 << 20, 1 << 20}, 2 << 20, 0},      // the slowest
      {{100000, 70000, 90000}, {1000, 1 << 20, -1}, 2 << 20, -1},  // none worth it while growing
      {{100000, 70000, 90000}, {1000, 1 << 20, 1 << 20}, 64 << 10, 0},  // the trickling tail
      {{100000, 70000, 90000},
       {1 << 20, 1 << 20, -1},
       64 << 10,
       2},  // a silent one counts as slowest
      {{60000, 70000, 50000}, {1, 1, 1}, 64 << 10, 1},
      // Answers take 80 ms: 1 MiB at 12 MiB/s is there in 83 ms, before a new request's half.
      {{1 << 20, 1 << 20, 0}, {12 << 20, 12 << 20, 12 << 20}, 64 << 10, -1, 0.16},
      {{1 << 20, 4 << 20, 0}, {12 << 20, 12 << 20, 12 << 20}, 64 << 10, 1, 0.16},
      {{1 << 20, 1 << 20, 0}, {1 << 20, 12 << 20, 12 << 20}, 64 << 10, 0, 0.16},  // a slow node
      // A share cut at the end, not yet measured, goes at the connections' typical pace: its
      // 1 MiB is there before a new request's half, and is not cut again.
      {{1 << 20, 0, 1 << 20}, {12 << 20, 12 << 20, -1}, 64 << 10, -1, 0.16, 12 << 20},
      {{1 << 20, 0, 4 << 20}, {12 << 20, 12 << 20, -1}, 64 << 10, 2, 0.16, 12 << 20},
      {{1 << 20, 0, 1 << 20}, {12 << 20, 12 << 20, -1}, 64 << 10, 2, 0.16},  // no pace known yet
  };
  for (const auto& c : cases) {
    Segments segments;
    int placeholder = 0;
    for (int i = 0; i < 3; ++i) {
      auto segment = std::make_unique<Segment>();
      segment->easy = reinterpret_cast<CURL*>(&placeholder);  // a transfer runs
      segment->begin = segment->next = i * (16 << 20);
      segment->end = segment->next + c.remaining[i];
      segment->pace = c.pace[i];
      segments.push_back(std::move(segment));
    }
    Segment* chosen = ShareToSplit(segments, c.least, c.leastSeconds, c.typical);
    EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : segments[c.chosen].get()) << c.chosen;
  }
}

TEST(SlowConnections, OnlyAConnectionFarBelowTheOthersIsSlow) {
  const struct {
    std::vector<int64_t> paces;
    int64_t typical;
    std::vector<bool> slow;
  } cases[] = {
      {{1000000, 1000000, 1024}, -1, {false, false, true}},  // one trickles among healthy ones
      {{1000000, 900000, 0}, -1, {false, false, true}},      // one is silent
      {{1000000, -1, 1024}, -1, {false, false, true}},  // not yet measured: left out, not judged
      {{1024, 1024, 1024}, -1, {false, false, false}},  // a slow line for all: nobody's fault
      {{8000, 1000000, 1000000}, -1, {true, false, false}},
      {{200000, 100000}, -1, {false, false}},  // slower, not far below
      {{1024}, 1000000, {true}},               // alone, against the pace several had
      {{1024}, -1, {false}},                   // alone from the start: nothing to hold it to
      {{10000, 12000, 11000, 1000}, -1, {false, false, false, false}},  // under the floor
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.paces.size(); ++i) {
      EXPECT_EQ(IsSlowPace(c.paces[i], ReferencePace(c.paces, i, c.typical)), c.slow[i])
          << "connection " << i << " of " << c.paces.size();
    }
  }
  EXPECT_EQ(MedianPace({5, -1, 7, 9}), 7);
  EXPECT_EQ(MedianPace({5, -1}), -1) << "one measured pace is no median of several";
}

TEST(SameFile, ValidatorsDecideWhenTheyAgreeAndOnlyASizeProvesAnotherFile) {
  const FileIdentity first{1000, "\"a\"", "Tue, 15 Dec 2026 10:00:00 GMT"};
  const struct {
    FileIdentity answer;
    SameFileVerdict verdict;
  } cases[] = {
      {{1000, "\"a\"", "Tue, 15 Dec 2026 10:00:00 GMT"}, SameFileVerdict::kSame},
      {{1000, "\"a\"", "Wed, 16 Dec 2026 10:00:00 GMT"}, SameFileVerdict::kSame},  // strong ETag
      {{1000, "\"b\"", "Tue, 15 Dec 2026 10:00:00 GMT"}, SameFileVerdict::kCompareBytes},
      {{1000, "", ""}, SameFileVerdict::kCompareBytes},
      {{-1, "\"b\"", ""}, SameFileVerdict::kCompareBytes},  // no size: the bytes tell
      {{1001, "\"a\"", "Tue, 15 Dec 2026 10:00:00 GMT"}, SameFileVerdict::kOther},
      {{999, "\"b\"", ""}, SameFileVerdict::kOther},
  };
  for (const auto& c : cases) {
    SameFileRule rule;
    rule.Reset(&first);
    EXPECT_EQ(rule.Judge(c.answer), c.verdict) << c.answer.etag << " " << c.answer.total;
  }

  SameFileRule rule;
  rule.Reset(&first);
  const FileIdentity otherNode{1000, "\"b\"", "Mon, 14 Dec 2026 09:00:00 GMT"};
  rule.Remember(otherNode);  // its bytes proved equal
  EXPECT_EQ(rule.Judge(otherNode), SameFileVerdict::kSame);
  EXPECT_EQ(rule.Judge({1000, "\"c\"", ""}), SameFileVerdict::kCompareBytes);

  // A weak ETag promises equivalent content, not these bytes.
  const FileIdentity weak{1000, "W/\"a\"", ""};
  rule.Reset(&weak);
  EXPECT_EQ(rule.Judge(weak), SameFileVerdict::kCompareBytes);

  // Nothing known yet: the first answer names the file.
  rule.Reset(nullptr);
  EXPECT_EQ(rule.Judge(otherNode), SameFileVerdict::kSame);
}

// A server without validators is taken at its word within a run, never for what an earlier run
// left: that file may have been replaced by another of the same size.
TEST(SameFile, WithoutValidatorsAnEarlierRunsBytesAreCompared) {
  const FileIdentity bare{1000, "", ""};
  SameFileRule rule;
  rule.Reset(&bare);
  EXPECT_EQ(rule.Judge(bare), SameFileVerdict::kCompareBytes);
  rule.Remember(bare);
  EXPECT_EQ(rule.Judge(bare), SameFileVerdict::kSame);

  rule.Reset(nullptr);
  rule.Remember(bare);  // this run's first answer
  EXPECT_EQ(rule.Judge(bare), SameFileVerdict::kSame);
  EXPECT_EQ(rule.Judge({1000, "\"x\"", ""}), SameFileVerdict::kCompareBytes);
}

TEST(OverlapCheck, ComparesAcrossPiecesAndHandsOnTheRest) {
  OverlapCheck check;
  check.Expect("abcdef");
  EXPECT_TRUE(check.Pending());
  EXPECT_EQ(check.Take("abc", 3), 3u);
  EXPECT_EQ(check.Take("defBODY", 7), 3u) << "the body after the overlap is not taken";
  EXPECT_TRUE(check.Proved());

  check.Expect("abcdef");
  EXPECT_EQ(check.Take("abX", 3), 3u);
  EXPECT_TRUE(check.Differs());
  EXPECT_FALSE(check.Proved());

  check.Expect("");
  EXPECT_FALSE(check.Pending());
  EXPECT_FALSE(check.Proved()) << "nothing compared proves nothing";
}

TEST(RetryPolicy, WaitsLongerEachTimeUpToHalfAMinute) {
  EngineSettings settings;
  settings.firstRetryDelayMs = 500;
  const struct {
    int attempts;
    long long ms;
  } cases[] = {{1, 500}, {2, 1000}, {3, 2000}, {7, 30000}, {40, 30000}, {1000, 30000}};
  for (const auto& c : cases) {
    EXPECT_EQ(RetryDelay(settings, c.attempts).count(), c.ms) << c.attempts;
  }
  EXPECT_EQ(RestartDelay(1).count(), 0);
  EXPECT_EQ(RestartDelay(2).count(), 1000);
  EXPECT_EQ(RestartDelay(3).count(), 2000);
}

TEST(RetryPolicy, RetriesOnlyWhatMayGoBetter) {
  EXPECT_TRUE(IsTransient(CURLE_OK, 503));
  EXPECT_TRUE(IsTransient(CURLE_OK, 429));
  EXPECT_TRUE(IsTransient(CURLE_OK, 408));
  EXPECT_TRUE(IsTransient(CURLE_RECV_ERROR, 0));
  EXPECT_TRUE(IsTransient(CURLE_OPERATION_TIMEDOUT, 200));
  EXPECT_FALSE(IsTransient(CURLE_OK, 404));
  EXPECT_FALSE(IsTransient(CURLE_OK, 403));
  EXPECT_FALSE(IsTransient(CURLE_PEER_FAILED_VERIFICATION, 0));
  EXPECT_FALSE(IsTransient(CURLE_TOO_MANY_REDIRECTS, 302));
  // A proxy that cannot reach the server says so to the tunnel; one that refuses says so too.
  for (long status : {502L, 503L, 504L}) EXPECT_TRUE(ProxyCannotReachServer(status)) << status;
  for (long status : {0L, 200L, 403L, 407L, 500L}) EXPECT_FALSE(ProxyCannotReachServer(status));
}

// Only a network that is down is waited out without limit; whatever a server said, or could say
// again, keeps the bounded retries or ends the task.
TEST(RetryPolicy, OnlyTheNetworkItselfIsWaitedOut) {
  const auto kNetwork = FailureKind::kNetwork;
  const auto kLimited = FailureKind::kLimited;
  const auto kFinal = FailureKind::kFinal;
  const struct {
    CURLcode result;
    long status;
    bool bodyArrived;
    FailureKind kind;
  } cases[] = {
      // No server reached.
      {CURLE_COULDNT_RESOLVE_HOST, 0, false, kNetwork},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, false, kNetwork},
      {CURLE_COULDNT_CONNECT, 0, false, kNetwork},
      {CURLE_OPERATION_TIMEDOUT, 0, false, kNetwork},
      {CURLE_SEND_ERROR, 0, false, kNetwork},
      {CURLE_RECV_ERROR, 0, false, kNetwork},
      {CURLE_GOT_NOTHING, 0, false, kNetwork},
      // A redirect followed to an address that cannot be reached.
      {CURLE_COULDNT_CONNECT, 302, false, kNetwork},
      // A link that broke off or stalled while the file came.
      {CURLE_RECV_ERROR, 206, true, kNetwork},
      {CURLE_PARTIAL_FILE, 200, true, kNetwork},
      {CURLE_OPERATION_TIMEDOUT, 206, true, kNetwork},
      // A server that answers and hangs up before the body: the next connection reaches it too.
      {CURLE_PARTIAL_FILE, 200, false, kLimited},
      {CURLE_RECV_ERROR, 206, false, kLimited},
      {CURLE_OPERATION_TIMEDOUT, 200, false, kLimited},
      // Server errors, also when the connection broke during their text.
      {CURLE_OK, 500, false, kLimited},
      {CURLE_OK, 503, false, kLimited},
      {CURLE_OK, 429, false, kLimited},
      {CURLE_OK, 408, false, kLimited},
      {CURLE_RECV_ERROR, 502, true, kLimited},
      {CURLE_OPERATION_TIMEDOUT, 504, false, kLimited},
      // A handshake refused looks like one cut off; and whatever else libcurl reports.
      {CURLE_SSL_CONNECT_ERROR, 0, false, kLimited},
      {CURLE_WEIRD_SERVER_REPLY, 0, false, kLimited},
      {CURLE_WRITE_ERROR, 200, true, kLimited},
      // What no retry changes.
      {CURLE_OK, 404, false, kFinal},
      {CURLE_OK, 403, false, kFinal},
      {CURLE_RECV_ERROR, 404, true, kFinal},
      {CURLE_PEER_FAILED_VERIFICATION, 0, false, kFinal},
      {CURLE_SSL_CACERT_BADFILE, 0, false, kFinal},
      {CURLE_UNSUPPORTED_PROTOCOL, 302, false, kFinal},
      {CURLE_TOO_MANY_REDIRECTS, 302, false, kFinal},
      {CURLE_FILESIZE_EXCEEDED, 200, true, kFinal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyFailure(c.result, c.status, c.bodyArrived), c.kind)
        << curl_easy_strerror(c.result) << ", status " << c.status << ", body " << c.bodyArrived;
  }
}

TEST(RetryPolicy, WaitsForTheNetworkLongerEachTimeUpToAMinute) {
  EngineSettings settings;
  settings.firstRetryDelayMs = 500;
  const struct {
    int waits;
    long long ms;
  } cases[] = {{1, 500}, {2, 1000}, {7, 32000}, {8, 60000}, {40, 60000}, {1000000, 60000}};
  for (const auto& c : cases) {
    EXPECT_EQ(NetworkRetryDelay(settings, c.waits).count(), c.ms) << c.waits;
  }
}

}  // namespace
