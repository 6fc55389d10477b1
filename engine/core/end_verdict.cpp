#include "end_verdict.h"

namespace {

EndVerdict Fail(TaskError error) {
  return {EndAction::kFail, error, false};
}

EndVerdict Do(EndAction action) {
  return {action, TASK_ERROR_NONE, false};
}

// A failed attempt: the network is waited out, the server's trouble is bounded.
EndVerdict Bounded(const EndFacts& facts) {
  // While the server delivers to another connection of this task the network works: this
  // connection's trouble is the server's, and bounded like any.
  if (facts.kind == FailureKind::kNetwork && !facts.serverDelivering) {
    return Do(EndAction::kWaitForNetwork);
  }
  if (facts.attempts + 1 <= facts.maxRetries) return Do(EndAction::kRetry);
  if (facts.othersRunning > 0) return Do(EndAction::kHandBackAndLower);
  const long status = facts.status;
  return Fail(status >= 500 || status == 408 || status == 429 ? TASK_ERROR_HTTP_STATUS
                                                              : TASK_ERROR_NETWORK);
}

}  // namespace

EndVerdict JudgeEnd(const EndFacts& facts) {
  if (facts.writeError != TASK_ERROR_NONE) return Fail(facts.writeError);
  // Only a proxy answers 407, and a tunnel it refused is refused to every attempt: no retry, and
  // no waiting for a network that works. One that cannot reach the server is the network gone.
  if ((facts.tunnelStatus >= 300 && !ProxyCannotReachServer(facts.tunnelStatus)) ||
      facts.status == 407) {
    return Fail(TASK_ERROR_PROXY);
  }
  if (facts.handBack) return Do(EndAction::kHandBack);
  if (facts.restart) return Do(EndAction::kRestart);
  if (facts.redirectToHttp) return Fail(TASK_ERROR_INSECURE_REDIRECT);
  const long status = facts.status;
  // Refusing a plain request for the whole file is no answer a retry or a start from zero would
  // change.
  if (status == 416 && !facts.ranged) return Fail(TASK_ERROR_HTTP_STATUS);
  // The file is the one on the disk only when the server still holds one of that size and the
  // part is exactly as long; anything else is fetched again rather than finishing a wrong file.
  if (status == 416 && facts.askedPastTheEnd) {
    return Do(facts.endConfirmed ? EndAction::kShareDone : EndAction::kRestart);
  }
  if (facts.shareComplete) return Do(EndAction::kShareDone);
  // The range asked for is not in the server's file: it is another file now.
  if (status == 416) return Do(EndAction::kRestart);
  if (facts.kind == FailureKind::kFinal) {
    return Fail(status >= 400 ? TASK_ERROR_HTTP_STATUS : TASK_ERROR_NETWORK);
  }
  // Below the number it served at once, the server still counts a connection of ours that just
  // ended: that one is retried.
  if ((status == 503 || status == 429) && facts.othersRunning > 0 &&
      facts.othersRunning >= facts.servedAtOnce) {
    return Do(EndAction::kHandBackRefused);
  }
  EndVerdict verdict = Bounded(facts);
  verdict.afterFailure = true;
  return verdict;
}
