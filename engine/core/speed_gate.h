// One download speed limit for every transfer of every task together: a bucket of bytes that
// fills at the limit and holds at most half a second's worth, so a quiet moment brings no
// burst after it. A transfer takes what it received; once the bucket is empty, every transfer
// that brings more is held (libcurl keeps the piece) until it holds a tenth of a second's worth
// again: a held transfer waits for the engine's next pass, which a coarse system timer makes
// late, and a gate that opened for every byte would spend the limit on waiting. The engine lets
// the tasks resume their held transfers in turn, so none is starved. Engine thread only.
#pragma once

#include <chrono>
#include <cstdint>

class SpeedGate {
 public:
  using Clock = std::chrono::steady_clock;

  // Bytes per second; 0 for no limit. A change holds from now on.
  void SetLimit(int64_t bytesPerSecond, Clock::time_point now);
  int64_t Limit() const { return limit_; }
  // Whether a transfer may take more now.
  bool Open(Clock::time_point now);
  // A transfer took bytes; the bucket may go below empty, which the next ones wait out.
  void Take(int64_t bytes);
  // When the gate opens again; Clock::time_point::max() while open or without a limit.
  Clock::time_point OpensAt() const;

 private:
  void Fill(Clock::time_point now);

  int64_t limit_ = 0;
  int64_t bytes_ = 0;   // in the bucket; below 0 after an overshoot
  bool closed_ = true;  // emptied, and not yet back to a tenth of a second's worth
  Clock::time_point filledAt_;
};
