#include "connection_growth.h"

#include <algorithm>

void ConnectionGrowth::Reset(int limit, Clock::time_point now, int64_t received) {
  limit_ = std::max(1, limit);
  wanted_ = 1;
  settled_ = limit_ == 1;
  trying_ = false;
  waiting_ = true;  // the first window opens with the first answer
  before_ = 0;
  StartWindow(now, received);
}

void ConnectionGrowth::StartWindow(Clock::time_point now, int64_t received) {
  windowAt_ = now;
  windowBytes_ = received;
}

ConnectionGrowth::Step ConnectionGrowth::Observe(Clock::time_point now, int64_t received,
                                                 int active) {
  if (settled_ || waiting_) return Step::kWait;
  if (active < wanted_) {
    StartWindow(now, received);
    return Step::kWait;
  }
  const auto elapsed = std::chrono::duration<double>(now - windowAt_).count();
  if (now - windowAt_ < kWindow) return Step::kWait;
  const double speed = static_cast<double>(received - windowBytes_) / elapsed;
  if (trying_) {
    trying_ = false;
    const int before = wanted_ - 1;
    if (speed - before_ < 0.5 * before_ / before) {
      wanted_ = before;
      settled_ = true;
      return Step::kDropOne;
    }
  }
  if (wanted_ >= limit_) {
    settled_ = true;
    return Step::kWait;
  }
  before_ = speed;
  ++wanted_;
  trying_ = true;
  waiting_ = true;
  return Step::kAdd;
}

void ConnectionGrowth::Answered(Clock::time_point now, int64_t received) {
  if (!waiting_) return;
  waiting_ = false;
  StartWindow(now, received);
}

void ConnectionGrowth::Lower(int limit) {
  limit_ = std::max(1, std::min(limit_, limit));
  if (wanted_ > limit_) {
    wanted_ = limit_;
    trying_ = false;
    waiting_ = false;
  }
  if (wanted_ >= limit_) settled_ = true;
}
