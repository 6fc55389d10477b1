// What an answer and an ended transfer mean for a download, as tables. The cases are the
// situations the engine tests meet end to end: mirrors with their own validators, servers that
// refuse ranges or extra connections, coded bodies, outages, proxies, files that changed.
#include <gtest/gtest.h>

#include "answer_verdict.h"
#include "end_verdict.h"

namespace {

// Facts of a typical case, changed where one case differs.
template <typename Facts, typename Change>
Facts With(Facts facts, Change change) {
  change(facts);
  return facts;
}

// The first answer of a fresh download, 200 with ranges offered and a size.
AnswerFacts FreshAnswer() {
  AnswerFacts facts;
  facts.status = 200;
  facts.sizeKnown = true;
  facts.acceptsRanges = true;
  return facts;
}

// A share's 206 for the range it asked, beside a first connection that is being served.
AnswerFacts ExtraShare() {
  AnswerFacts facts;
  facts.status = 206;
  facts.ranged = true;
  facts.rangeMatches = true;
  facts.othersServed = true;
  facts.sizeKnown = true;
  return facts;
}

TEST(AnswerVerdict, EachAnswerIsJudgedOnceBeforeAnyOfItIsStored) {
  using A = AnswerAction;
  using V = SameFileVerdict;
  const struct {
    const char* what;
    AnswerFacts facts;
    AnswerAction action;
    bool oneConnection;
  } cases[] = {
      {"a plain first answer", FreshAnswer(), A::kAccept, false},
      {"a 404 is for the end of the transfer to judge",
       With(FreshAnswer(), [](auto& f) { f.status = 404; }), A::kNotAnAnswer, false},
      {"a redirect's own head", With(FreshAnswer(), [](auto& f) { f.status = 302; }),
       A::kNotAnAnswer, false},
      {"no size: one connection", With(FreshAnswer(), [](auto& f) { f.sizeKnown = false; }),
       A::kAccept, true},
      {"no Accept-Ranges on a 200: one connection",
       With(FreshAnswer(), [](auto& f) { f.acceptsRanges = false; }), A::kAccept, true},
      {"a server that refused ranges before: one connection",
       With(ExtraShare(), [](auto& f) { f.rangesRefused = true; }), A::kAccept, true},
      {"a 206 without Accept-Ranges still shares", ExtraShare(), A::kAccept, false},
      {"a coded body alone fails the task",
       With(FreshAnswer(), [](auto& f) { f.codedBody = true; }), A::kFailCodedBody, false},
      {"a coded body beside a served transfer gives its range back",
       With(ExtraShare(), [](auto& f) { f.codedBody = true; }), A::kHandBack, false},
      {"another range than asked, alone: from zero",
       With(ExtraShare(),
            [](auto& f) {
              f.othersServed = false;
              f.rangeMatches = false;
            }),
       A::kRestart, false},
      {"another range than asked, beside others: back",
       With(ExtraShare(), [](auto& f) { f.rangeMatches = false; }), A::kHandBack, false},
      {"the whole file for a range, alone: from zero on one connection",
       With(ExtraShare(),
            [](auto& f) {
              f.othersServed = false;
              f.status = 200;
            }),
       A::kRestartWithoutRanges, false},
      {"the whole file for a range, beside others: back",
       With(ExtraShare(), [](auto& f) { f.status = 200; }), A::kHandBack, false},
      {"another size, alone: another file",
       With(ExtraShare(),
            [](auto& f) {
              f.othersServed = false;
              f.sameFile = V::kOther;
            }),
       A::kRestart, false},
      {"another size from one node of two: back",
       With(ExtraShare(), [](auto& f) { f.sameFile = V::kOther; }), A::kHandBack, false},
      {"a node's own validators with an overlap to compare",
       With(ExtraShare(),
            [](auto& f) {
              f.sameFile = V::kCompareBytes;
              f.overlapPending = true;
            }),
       A::kAcceptIfBytesAgree, false},
      {"a node's own validators, nothing to compare, beside others: back until proved",
       With(ExtraShare(), [](auto& f) { f.sameFile = V::kCompareBytes; }), A::kHandBackUnproven,
       false},
      {"a node's own validators, alone, a probe possible: back until proved",
       With(ExtraShare(),
            [](auto& f) {
              f.othersServed = false;
              f.sameFile = V::kCompareBytes;
              f.proofPossible = true;
            }),
       A::kHandBackUnproven, false},
      {"a node's own validators with nothing left to tell: from zero",
       With(ExtraShare(),
            [](auto& f) {
              f.othersServed = false;
              f.sameFile = V::kCompareBytes;
            }),
       A::kRestartUnprovable, false},
  };
  for (const auto& c : cases) {
    const AnswerVerdict verdict = JudgeAnswer(c.facts);
    EXPECT_EQ(verdict.action, c.action) << c.what;
    EXPECT_EQ(verdict.oneConnection, c.oneConnection) << c.what;
  }
}

// A share's transfer that ended with a server error while another connection is served.
EndFacts ServerError(long status) {
  EndFacts facts;
  facts.status = status;
  facts.kind = FailureKind::kLimited;
  facts.ranged = true;
  facts.othersRunning = 1;
  facts.servedAtOnce = 2;
  facts.serverDelivering = true;
  facts.maxRetries = 3;
  return facts;
}

EndFacts NetworkDown() {
  EndFacts facts;
  facts.kind = FailureKind::kNetwork;
  facts.maxRetries = 3;
  return facts;
}

TEST(EndVerdict, EachEndedTransferHasOneMeaning) {
  using E = EndAction;
  const struct {
    const char* what;
    EndFacts facts;
    EndAction action;
    TaskError error;
    bool afterFailure;
  } cases[] = {
      {"every byte of the share",
       With(EndFacts(),
            [](auto& f) {
              f.shareComplete = true;
              f.status = 206;
            }),
       E::kShareDone, TASK_ERROR_NONE, false},
      {"a write that failed wins over all",
       With(ServerError(503),
            [](auto& f) {
              f.writeError = TASK_ERROR_DISK_FULL;
              f.restart = true;
            }),
       E::kFail, TASK_ERROR_DISK_FULL, false},
      {"a proxy asking for credentials", With(NetworkDown(), [](auto& f) { f.status = 407; }),
       E::kFail, TASK_ERROR_PROXY, false},
      {"a tunnel refused", With(NetworkDown(), [](auto& f) { f.tunnelStatus = 403; }), E::kFail,
       TASK_ERROR_PROXY, false},
      {"a proxy that cannot reach the server is an outage",
       With(NetworkDown(), [](auto& f) { f.tunnelStatus = 502; }), E::kWaitForNetwork,
       TASK_ERROR_NONE, true},
      {"an answer judged unlike the others",
       With(ServerError(200),
            [](auto& f) {
              f.handBack = true;
              f.restart = true;
            }),
       E::kHandBack, TASK_ERROR_NONE, false},
      {"bytes that proved another file", With(ServerError(206), [](auto& f) { f.restart = true; }),
       E::kRestart, TASK_ERROR_NONE, false},
      {"https redirected to http", With(ServerError(302), [](auto& f) { f.redirectToHttp = true; }),
       E::kFail, TASK_ERROR_INSECURE_REDIRECT, false},
      {"416 to a plain request", With(ServerError(416), [](auto& f) { f.ranged = false; }),
       E::kFail, TASK_ERROR_HTTP_STATUS, false},
      {"416 past the end of a complete part the server agrees with",
       With(ServerError(416),
            [](auto& f) {
              f.askedPastTheEnd = true;
              f.endConfirmed = true;
            }),
       E::kShareDone, TASK_ERROR_NONE, false},
      {"416 past the end of a part of another size",
       With(ServerError(416), [](auto& f) { f.askedPastTheEnd = true; }), E::kRestart,
       TASK_ERROR_NONE, false},
      {"416 within the file: another file now", ServerError(416), E::kRestart, TASK_ERROR_NONE,
       false},
      {"404", With(ServerError(404), [](auto& f) { f.kind = FailureKind::kFinal; }), E::kFail,
       TASK_ERROR_HTTP_STATUS, false},
      {"a certificate refused", With(NetworkDown(), [](auto& f) { f.kind = FailureKind::kFinal; }),
       E::kFail, TASK_ERROR_NETWORK, false},
      {"503 while as many as it served at once still run: lowered for the server",
       With(ServerError(503), [](auto& f) { f.othersRunning = 2; }), E::kHandBackRefused,
       TASK_ERROR_NONE, false},
      {"429 likewise", With(ServerError(429), [](auto& f) { f.othersRunning = 2; }),
       E::kHandBackRefused, TASK_ERROR_NONE, false},
      {"503 below the number it served at once: the server still counted ours, retried",
       ServerError(503), E::kRetry, TASK_ERROR_NONE, true},
      {"503 to the only connection",
       With(ServerError(503),
            [](auto& f) {
              f.othersRunning = 0;
              f.serverDelivering = false;
            }),
       E::kRetry, TASK_ERROR_NONE, true},
      {"its last retry", With(ServerError(500), [](auto& f) { f.attempts = 2; }), E::kRetry,
       TASK_ERROR_NONE, true},
      {"past its retries beside others: one connection fewer",
       With(ServerError(500), [](auto& f) { f.attempts = 3; }), E::kHandBackAndLower,
       TASK_ERROR_NONE, true},
      {"past its retries alone: the server's fault",
       With(ServerError(500),
            [](auto& f) {
              f.attempts = 3;
              f.othersRunning = 0;
            }),
       E::kFail, TASK_ERROR_HTTP_STATUS, true},
      {"a connection cut again and again, alone",
       With(ServerError(0),
            [](auto& f) {
              f.attempts = 3;
              f.othersRunning = 0;
            }),
       E::kFail, TASK_ERROR_NETWORK, true},
      {"the network down, nothing served", NetworkDown(), E::kWaitForNetwork, TASK_ERROR_NONE,
       true},
      {"the network down for ever is still waited out",
       With(NetworkDown(), [](auto& f) { f.attempts = 100; }), E::kWaitForNetwork, TASK_ERROR_NONE,
       true},
      {"a network failure while the server delivers to another: bounded",
       With(NetworkDown(),
            [](auto& f) {
              f.serverDelivering = true;
              f.othersRunning = 1;
            }),
       E::kRetry, TASK_ERROR_NONE, true},
  };
  for (const auto& c : cases) {
    const EndVerdict verdict = JudgeEnd(c.facts);
    EXPECT_EQ(verdict.action, c.action) << c.what;
    EXPECT_EQ(verdict.error, c.error) << c.what;
    EXPECT_EQ(verdict.afterFailure, c.afterFailure) << c.what;
  }
}

}  // namespace
