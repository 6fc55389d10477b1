// The engine's plans, apart from the network: how many connections a download uses, which
// bytes each connection asks for, and how long it waits before asking again.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "connection_count.h"
#include "overlap_check.h"
#include "retry_policy.h"
#include "same_file.h"
#include "segment_plan.h"
#include "slow_connections.h"

namespace {

using Clock = ConnectionCount::Clock;
using std::chrono::milliseconds;

// One connection until the first answer, then all the file allows within the limit, and fewer
// only once the server says so; a refusal is never undone by a later start's share count.
TEST(ConnectionCount, AllAtTheFirstAnswerAndFewerOnlyWhenTheServerSays) {
  const struct {
    const char* what;
    int limit;
    int allowed;  // what the file allows
    int lowerTo;  // 0: no refusal
    int wanted;
  } cases[] = {
      {"a large file", 5, 8, 0, 5},
      {"a file for three", 5, 3, 0, 3},
      {"a file too small to share", 5, 0, 0, 1},
      {"one connection allowed", 1, 8, 0, 1},
      {"a server that takes two", 5, 8, 2, 2},
  };
  for (const auto& c : cases) {
    ConnectionCount count;
    const Clock::time_point asked{std::chrono::seconds(1)};
    count.Reset(c.limit, asked);
    EXPECT_EQ(count.Wanted(), 1) << c.what;
    EXPECT_TRUE(count.Answered(asked + milliseconds(80))) << c.what;
    EXPECT_FALSE(count.Answered(asked + milliseconds(90))) << c.what << ": only the first";
    EXPECT_EQ(count.AnswerTime(), milliseconds(80)) << c.what;
    count.Open(c.allowed);
    if (c.lowerTo > 0) count.Lower(c.lowerTo);
    EXPECT_EQ(count.Wanted(), c.wanted) << c.what;
    count.Open(c.allowed);
    EXPECT_EQ(count.Wanted(), c.wanted) << c.what << ": the limit holds";
  }
  ConnectionCount count;
  count.Reset(5, Clock::time_point{});
  count.Lower(0);
  EXPECT_EQ(count.Limit(), 1) << "never none";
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

// The plan's own steps, one after another on one plan: each keeps the file covered once, from
// 0 to its end, keeps the bytes received where they are, and gives new segments nothing but
// their range.
TEST(SegmentPlan, ItsStepsKeepTheFileCoveredOnce) {
  using Ranges = std::vector<Share>;
  const auto sorted = [](const SegmentPlan& plan) {
    Ranges ranges;
    for (const auto& segment : plan)
      ranges.push_back({segment->begin, segment->next, segment->end});
    std::sort(ranges.begin(), ranges.end(),
              [](const Share& a, const Share& b) { return a.begin < b.begin; });
    return ranges;
  };
  SegmentPlan plan(nullptr);
  plan.Reset({{0, 10}, {20, 30}}, 100);
  const struct {
    const char* step;
    void (*run)(SegmentPlan&);
    Ranges after;
  } steps[] = {
      {"reset from a record of two parts", [](SegmentPlan&) {}, {{0, 10, 20}, {20, 30, 100}}},
      {"the second split at 60",
       [](SegmentPlan& p) { p.Split(p[1], 60); },
       {{0, 10, 20}, {20, 30, 60}, {60, 60, 100}}},
      {"the first cut at 14 and 17",
       [](SegmentPlan& p) {
         p.CutAt(p[0], {14, 17});
       },
       {{0, 10, 14}, {14, 14, 17}, {17, 17, 20}, {20, 30, 60}, {60, 60, 100}}},
      {"no cuts change nothing",
       [](SegmentPlan& p) { p.CutAt(p[0], {}); },
       {{0, 10, 14}, {14, 14, 17}, {17, 17, 20}, {20, 30, 60}, {60, 60, 100}}},
      {"the one at 20 streams on over the one at 60",
       [](SegmentPlan& p) { p.Merge(p[1], p[2]); },
       {{0, 10, 14}, {14, 14, 17}, {17, 17, 20}, {20, 30, 100}}},
      {"the first streams on over 14 and then 17",
       [](SegmentPlan& p) {
         p.Merge(p[0], p[2]);
         p.Merge(p[0], p[2]);
       },
       {{0, 10, 20}, {20, 30, 100}}},
  };
  for (const auto& step : steps) {
    step.run(plan);
    const Ranges ranges = sorted(plan);
    ASSERT_EQ(ranges.size(), step.after.size()) << step.step;
    int64_t covered = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].begin, step.after[i].begin) << step.step << " " << i;
      EXPECT_EQ(ranges[i].next, step.after[i].next) << step.step << " " << i;
      EXPECT_EQ(ranges[i].end, step.after[i].end) << step.step << " " << i;
      EXPECT_EQ(ranges[i].begin, covered) << step.step << ": no gap and no overlap";
      covered = ranges[i].end;
    }
    EXPECT_EQ(covered, 100) << step.step;
    EXPECT_EQ(ReceivedOf(plan.segments()), 20) << step.step;
    for (const auto& segment : plan) {
      EXPECT_EQ(segment->BufferAt(), segment->next) << step.step << ": nothing in memory";
      EXPECT_FALSE(segment->transfer) << step.step;
    }
  }
  EXPECT_FALSE(plan.AllDone());
  plan.Reset({{0, 100}}, 100);
  EXPECT_TRUE(plan.AllDone());
  plan.Clear();
  EXPECT_TRUE(plan.empty());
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
    ahead.next = c.aheadWritten;
    ahead.end = 150000;
    Segment& share = *segments.emplace_back(std::make_unique<Segment>());
    share.begin = share.next = 150000;
    share.end = 200000;
    EXPECT_EQ(RangeFor(share, segments.size(), OverlapFor(segments, share)), c.range)
        << c.aheadBegin << " " << c.aheadWritten;
  }
}

// A free connection at the end takes on the piece that would finish last at its pace, however
// small, unless its own finishes it within twice the time a new request takes to answer; while
// the download grows, only pieces worth a connection are split.
// What is left of the first answer's share is cut into equal shares, as many as connections
// are free and the bytes allow, none below the least piece.
TEST(SegmentPlan, TheRestIsCutIntoEqualShares) {
  const struct {
    int64_t next, end;
    int pieces;
    std::vector<int64_t> cuts;
  } cases[] = {
      {0, 8 << 20, 8, {1 << 20, 2 << 20, 3 << 20, 4 << 20, 5 << 20, 6 << 20, 7 << 20}},
      {1000,
       1000 + (10 << 20),
       5,
       {1000 + (2 << 20), 1000 + (4 << 20), 1000 + (6 << 20), 1000 + (8 << 20)}},
      {0, 3 << 20, 5, {1 << 20, 2 << 20}},  // no share below the least piece
      {0, 9, 3, {}},                        // too small to share
      {0, 4 << 20, 1, {}},                  // no free connection
      {0, 0, 5, {}},                        // nothing left
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EvenCuts(c.next, c.end, c.pieces, 1 << 20), c.cuts) << c.end << " " << c.pieces;
  }
  const std::vector<int64_t> odd = EvenCuts(0, (5 << 20) + 3, 5, 1 << 20);
  ASSERT_EQ(odd.size(), 4u);
  for (size_t i = 1; i < odd.size(); ++i) EXPECT_NEAR(odd[i] - odd[i - 1], odd[0], 1);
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
    for (int i = 0; i < 3; ++i) {
      auto segment = std::make_unique<Segment>();
      segment->transfer = std::make_unique<Transfer>(nullptr);  // a transfer runs
      segment->begin = segment->next = i * (16 << 20);
      segment->end = segment->next + c.remaining[i];
      segment->transfer->pace = c.pace[i];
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
