#include "connection_growth.h"

#include <algorithm>

void ConnectionGrowth::Reset(int limit, Clock::time_point now, int64_t received) {
  limit_ = std::max(1, limit);
  wanted_ = 1;
  floor_ = 1;
  widening_ = true;
  distant_ = false;
  dropped_ = Dropped();
  EndTrial();
  unanswered_ = 1;  // the first window opens with the first answer
  before_ = 0;
  askedAt_ = now;
  answer_ = Clock::duration::zero();
  window_ = kShortestWindow;
  restPause_ = Clock::duration::zero();
  restUntil_ = now;
  StartWindow(now, received);
}

void ConnectionGrowth::StartWindow(Clock::time_point now, int64_t received) {
  windowAt_ = now;
  windowBytes_ = received;
  windowCpu_ = -1;
}

void ConnectionGrowth::EndTrial() {
  trying_ = 0;
  retaken_ = false;
  extended_ = false;
  baselineOpen_ = false;
  unanswered_ = 0;
}

ConnectionGrowth::Step ConnectionGrowth::Observe(Clock::time_point now, int64_t received,
                                                 int active, int64_t left,
                                                 const std::function<double()>& threadCpu) {
  if (wanted_ >= limit_ && trying_ == 0) return Step::kWait;
  if (unanswered_ > 0) return Step::kWait;
  if (active < wanted_) {
    StartWindow(now, received);
    return Step::kWait;
  }
  if (distant_) {
    distant_ = false;
    baselineOpen_ = true;
    return AddTrial(now, limit_ - wanted_);
  }
  // The window's start is known to the caller's clock only once it observes.
  if (windowCpu_ < 0) windowCpu_ = threadCpu();
  if (now - windowAt_ < window_) return Step::kWait;
  const auto elapsed = std::chrono::duration<double>(now - windowAt_).count();
  const double speed = static_cast<double>(received - windowBytes_) / elapsed;
  const bool busy = threadCpu() - windowCpu_ >= kBusyShare * elapsed;
  if (trying_ > 0) {
    const int before = wanted_ - trying_;
    const int kept = std::min(trying_, std::max(0, floor_ - before));
    if (!retaken_ && kept < trying_ && speed - before_ < 0.5 * trying_ * before_ / before) {
      // Servers pace each connection in lumps: one window may catch too few of them. A window
      // twice as long decides.
      if (!extended_) {
        extended_ = true;
        window_ *= 2;
        return Step::kWait;
      }
      dropped_ = Dropped{trying_ - kept, speed, restPause_, widening_};
      // A wide step that did not pay says nothing of one more connection, which is tried at
      // once; a single one that did not pay is tried again after a rest.
      if (trying_ == 1) {
        restPause_ = restPause_ == Clock::duration::zero() ? kFirstRest : 2 * restPause_;
        restUntil_ = now + restPause_;
      }
      EndTrial();
      wanted_ = before + kept;
      widening_ = false;
      StartWindow(now, received);
      return Step::kDrop;
    }
    EndTrial();
  }
  // This window, at the count before the dropped step, is its baseline measured again.
  if (dropped_.count > 0) {
    const Dropped look = dropped_;
    dropped_ = Dropped();
    const int count = std::min(look.count, limit_ - wanted_);
    if (count > 0 && look.speed - speed >= 0.5 * count * speed / wanted_) {
      restPause_ = look.restPause;
      restUntil_ = now;
      widening_ = look.widening;
      before_ = speed;
      const Step step = AddTrial(now, count);
      retaken_ = true;
      return step;
    }
  }
  if (wanted_ >= limit_) return Step::kWait;
  before_ = speed;
  const double judged = std::chrono::duration<double>(answer_ + 2 * window_).count();
  const bool endsSoon = left >= 0 && static_cast<double>(left) < kPaybackSpans * judged * speed;
  if (now < restUntil_ || busy || endsSoon) {
    StartWindow(now, received);  // the last window before the next trial is its measure
    return Step::kWait;
  }
  return AddTrial(now, widening_ && wanted_ > 1 ? limit_ - wanted_ : 1);
}

ConnectionGrowth::Step ConnectionGrowth::AddTrial(Clock::time_point now, int count) {
  trying_ = count;
  wanted_ += trying_;
  unanswered_ = trying_;
  askedAt_ = now;
  return Step::kAdd;
}

void ConnectionGrowth::Answered(Clock::time_point now, int64_t received) {
  if (unanswered_ == 0) return;
  // The first of them to answer ends the baseline: the bytes after it are partly theirs.
  if (baselineOpen_) {
    baselineOpen_ = false;
    const auto elapsed = std::chrono::duration<double>(now - windowAt_).count();
    before_ = elapsed > 0 ? static_cast<double>(received - windowBytes_) / elapsed : 0;
  }
  if (--unanswered_ > 0) return;
  answer_ = now - askedAt_;
  window_ = std::max<Clock::duration>(kShortestWindow, kAnswerTimesInWindow * answer_);
  if (trying_ == 0 && wanted_ < limit_ && answer_ >= kDistantAnswer) {
    distant_ = true;
    floor_ = 2;
  }
  StartWindow(now, received);
}

void ConnectionGrowth::Cancel(Clock::time_point now, int64_t received, int missing) {
  missing = std::min(missing, trying_);
  if (missing <= 0) return;
  wanted_ -= missing;
  trying_ -= missing;
  unanswered_ = std::max(0, unanswered_ - missing);
  if (trying_ == 0) EndTrial();
  if (unanswered_ == 0) StartWindow(now, received);
}

void ConnectionGrowth::Lower(int limit) {
  limit_ = std::max(1, std::min(limit_, limit));
  floor_ = std::min(floor_, limit_);
  if (wanted_ > limit_) {
    wanted_ = limit_;
    EndTrial();
  }
}
