/*
 * Keeps 1 <= wanted_ <= limit_ through every change; only Reset can raise the limit.
 */
#include "connection_count.h"

#include <algorithm>

void ConnectionCount::Reset(int limit, Clock::time_point now) {
  limit_ = std::max(1, limit);
  wanted_ = 1;
  answered_ = false;
  askedAt_ = now;
  answer_ = Clock::duration::zero();
}

bool ConnectionCount::Answered(Clock::time_point now) {
  if (answered_) return false;
  answered_ = true;
  answer_ = now - askedAt_;
  return true;
}

void ConnectionCount::Open(int count) {
  wanted_ = std::clamp(count, 1, limit_);
}

void ConnectionCount::Lower(int limit) {
  // From limit 8 with 8 wanted, Lower(3) gives 3 and 3; Lower(5) then changes nothing.
  limit_ = std::max(1, std::min(limit_, limit));
  wanted_ = std::min(wanted_, limit_);
}
