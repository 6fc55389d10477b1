// One request of a segment, from its easy handle's making to its end: the answer's head, the
// bytes in memory, the overlap it compares, its pace, and how far its answer has been judged.
// The task's callbacks fill it; it changes nothing of the plan but its segment's next, as bytes
// arrive.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "overlap_check.h"
#include "response_head.h"

enum class TransferState {
  kAsking,     // its answer not judged yet: the head arriving, or no body byte so far
  kReceiving,  // its answer is the file: the bytes join the part
  kComplete,   // its segment's every byte arrived: it ends at this callback
  kRefused,    // its answer is not to be used (answer_verdict.h): its range goes back
  kSentAway,   // served, then told to end (its range was taken over): its range goes back
};

struct Transfer {
  explicit Transfer(CURL* handle) : easy(handle) {}

  // The server delivers to it: its answer was accepted, whatever came after.
  bool Served() const {
    return state == TransferState::kReceiving || state == TransferState::kComplete ||
           state == TransferState::kSentAway;
  }
  // Ends at its next callback, its range going back to the plan.
  bool HandsBack() const {
    return state == TransferState::kRefused || state == TransferState::kSentAway;
  }
  // Told to end: before its answer was judged, nothing of it is taken.
  void SendAway() {
    state = state == TransferState::kAsking ? TransferState::kRefused : TransferState::kSentAway;
  }

  CURL* easy;
  TransferState state = TransferState::kAsking;
  bool inMulti = false;    // joined the multi handle (outside libcurl's callbacks)
  bool held = false;       // paused by the task until the writer or the speed limit lets more in
  bool ranged = false;     // asked with a Range header
  bool openEnded = false;  // the request reaches to the end of the file
  int64_t requestedFrom = 0;
  int64_t startedAt = 0;  // its segment's next when it was made: progress is past it
  ResponseHead head;
  OverlapCheck overlap;  // what the start of the answer must equal
  bool proving = false;  // the answer's validators are unknown: the overlap decides
  // File offset of buffer[0]; bytes before it are handed to the writer. The buffer is taken
  // from the writer when the first byte for it arrives.
  int64_t bufferAt = 0;
  std::vector<char> buffer;
  // Its pace: body bytes since paceSince, bytes per second at the last look (-1 until one
  // measured it), and since when it has been slow without a break.
  int64_t paceBytes = 0;
  std::chrono::steady_clock::time_point paceSince = std::chrono::steady_clock::now();
  int64_t pace = -1;
  std::chrono::steady_clock::time_point slowSince = std::chrono::steady_clock::time_point::max();
};
