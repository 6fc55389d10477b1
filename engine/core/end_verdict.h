// What the end of a share's transfer means, judged once it has left the multi handle. Pure: the
// task gathers the facts and switches on the verdict.
#pragma once

#include "retry_policy.h"
#include "task_states.h"

struct EndFacts {
  long status = 0;                         // the server's, 0 without an answer
  long tunnelStatus = 0;                   // the proxy's answer to the CONNECT, 0 without a tunnel
  FailureKind kind = FailureKind::kFinal;  // ClassifyFailure's, of result and status
  TaskError writeError = TASK_ERROR_NONE;  // a write or a check of a stored byte failed
  bool handBack = false;        // the answer was judged unlike the others', or it was sent away
  bool restart = false;         // the answer, or its bytes, proved another file
  bool redirectToHttp = false;  // an https address answered with a redirect to http
  bool ranged = false;          // asked with a Range header
  // Asked for the bytes after the end of a file the record says is complete; and the server's
  // 416 then names the file's size, which the part has too.
  bool askedPastTheEnd = false;
  bool endConfirmed = false;
  bool shareComplete =
      false;              // every byte of the share arrived, or the stream of unknown size ended
  int othersRunning = 0;  // the task's other transfers
  int servedAtOnce = 0;   // the most the server delivered to at once
  bool serverDelivering = false;  // another transfer of the task is being served
  int attempts = 0;  // the share's failed attempts before this one, since it last made progress
  int maxRetries = 0;
};

enum class EndAction {
  kShareDone,         // the share holds its bytes
  kFail,              // the task ends, for error
  kRestart,           // the server's file is another now: from zero
  kHandBack,          // its range goes back to the plan
  kHandBackRefused,   // the server allows no more connections than those delivering: lower to
                      // them, for this server from now on, and hand the range back
  kHandBackAndLower,  // past its retries while others are served: one connection fewer
  kWaitForNetwork,    // the network is down: wait it out with a doubling pause
  kRetry,             // again after the retry delay, one attempt more
};

struct EndVerdict {
  EndAction action = EndAction::kFail;
  TaskError error = TASK_ERROR_NONE;  // for kFail
  // A failed attempt first has the share's bytes recorded (a crash while it waits loses
  // nothing), and counts from no attempts again when it made progress.
  bool afterFailure = false;
};

EndVerdict JudgeEnd(const EndFacts& facts);
