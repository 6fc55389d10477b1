// The order in which started downloads take their turns when the engine runs only so many at
// once: first started, first to run. A start beyond the limit waits at the end; a pause, a stop
// or a delete takes a waiting task out, so that its next start joins at the end again.
#pragma once

#include <cstddef>
#include <deque>

class TaskQueue {
 public:
  // A start of the task in slot while running tasks run and at most maxRunning may (0: no
  // limit): true when it may run now, else it waits (once, however often it is started).
  // Tasks that already wait go first.
  bool Admit(size_t slot, int running, int maxRunning);
  // Takes the slot out of the queue; true when it was waiting.
  bool Remove(size_t slot);
  bool Waiting(size_t slot) const;
  bool Empty() const { return waiting_.empty(); }
  // The next waiting task, taken out, when one more may run.
  bool Next(int running, int maxRunning, size_t* slot);
  // A task Next gave that cannot start yet goes back to the head of the queue.
  void PutBack(size_t slot) { waiting_.push_front(slot); }
  // Takes every waiting task out, in their order.
  std::deque<size_t> TakeAll();

 private:
  std::deque<size_t> waiting_;
};
