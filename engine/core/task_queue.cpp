/*
 * Keeps the waiting slots in one deque and counts no running tasks itself: the caller passes the
 * current count and limit.
 */
#include "task_queue.h"

#include <algorithm>
#include <utility>

namespace {

bool HasRoom(int running, int maxRunning) {
  return maxRunning <= 0 || running < maxRunning;
}

}  // namespace

bool TaskQueue::Admit(size_t slot, int running, int maxRunning) {
  if (Waiting(slot)) return false;
  // With 1 of 3 running and slot 7 waiting, slot 4 still queues behind 7.
  if (waiting_.empty() && HasRoom(running, maxRunning)) return true;
  waiting_.push_back(slot);
  return false;
}

bool TaskQueue::Remove(size_t slot) {
  const auto it = std::find(waiting_.begin(), waiting_.end(), slot);
  if (it == waiting_.end()) return false;
  waiting_.erase(it);
  return true;
}

bool TaskQueue::Waiting(size_t slot) const {
  return std::find(waiting_.begin(), waiting_.end(), slot) != waiting_.end();
}

bool TaskQueue::Next(int running, int maxRunning, size_t* slot) {
  // On false, *slot stays unwritten.
  if (waiting_.empty() || !HasRoom(running, maxRunning)) return false;
  *slot = waiting_.front();
  waiting_.pop_front();
  return true;
}

std::deque<size_t> TaskQueue::TakeAll() {
  // The exchange leaves waiting_ empty, which a plain move would not promise.
  return std::exchange(waiting_, {});
}
