// How many connections one download uses: every one the caller allows, all opened at the first
// answer, as every download manager opens them for a large file. A server that caps each
// connection (nginx's limit_rate, lighttpd's and Apache's per-connection limits: how free
// mirrors ration their line) is fetched that many times faster; a line one connection fills
// loses next to nothing to the others. From then on the count goes down only for what the
// server says: it refuses a connection (503, 429, or failures past the retries while others
// are served), or answers one unlike the others; a connection far slower than the others is
// not kept either, but its range goes to a new one (slow_connections.h). The limit (the
// caller's, or lower once the server refused a connection) is never passed.
#pragma once

#include <chrono>

class ConnectionCount {
 public:
  using Clock = std::chrono::steady_clock;

  // A new start: one connection until the first answer, at most limit after it.
  void Reset(int limit, Clock::time_point now);
  // A transfer's first answer arrived; true for the first since Reset, which decides how long a
  // new request takes to answer (AnswerTime).
  bool Answered(Clock::time_point now);
  // The file allows count connections (its size, its ranges): so many are wanted, within the
  // limit.
  void Open(int count);
  // The server allows no more than limit at once.
  void Lower(int limit);
  int Wanted() const { return wanted_; }
  int Limit() const { return limit_; }
  // How long the first answer took (zero before it).
  Clock::duration AnswerTime() const { return answer_; }

 private:
  int limit_ = 1;
  int wanted_ = 1;
  bool answered_ = false;
  Clock::time_point askedAt_;
  Clock::duration answer_{};
};
