#include "speed_gate.h"

#include <algorithm>

namespace {

// What the bucket must hold again before a gate that closed opens.
int64_t Reopening(int64_t limit) {
  return std::max<int64_t>(1, limit / 10);
}

}  // namespace

void SpeedGate::SetLimit(int64_t bytesPerSecond, Clock::time_point now) {
  if (bytesPerSecond == limit_) return;
  Fill(now);
  limit_ = bytesPerSecond > 0 ? bytesPerSecond : 0;
  bytes_ = std::min(bytes_, limit_ / 2);
  closed_ = bytes_ < Reopening(limit_);
  filledAt_ = now;
}

void SpeedGate::Fill(Clock::time_point now) {
  if (limit_ <= 0) return;
  const int64_t micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now - filledAt_).count();
  if (micros <= 0) return;
  const int64_t added = limit_ * micros / 1000000;
  if (added <= 0) return;  // too soon: the time counts towards the next fill
  bytes_ = std::min(bytes_ + added, limit_ / 2);
  filledAt_ = now;
}

bool SpeedGate::Open(Clock::time_point now) {
  if (limit_ <= 0) return true;
  Fill(now);
  if (closed_ && bytes_ >= Reopening(limit_)) closed_ = false;
  return !closed_;
}

void SpeedGate::Take(int64_t bytes) {
  if (limit_ <= 0) return;
  bytes_ -= bytes;
  if (bytes_ <= 0) closed_ = true;
}

SpeedGate::Clock::time_point SpeedGate::OpensAt() const {
  if (limit_ <= 0) return Clock::time_point::max();
  if (!closed_) return Clock::time_point::max();
  const int64_t micros = (Reopening(limit_) - bytes_) * 1000000 / limit_ + 1;
  return filledAt_ + std::chrono::microseconds(micros);
}
