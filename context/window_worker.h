// WindowWorker: one long-lived thread for a window's slow steps. Marking a file for the
// antivirus, sending a file to the Recycle Bin and asking Explorer to open something may each
// take seconds on a real machine; the window keeps answering meanwhile.
//
// Steps run one at a time in the order they were posted, on a thread with COM in a
// single-threaded apartment (initialised once). A step returns its answer, which runs later on
// the thread that made the worker: the worker posts a message to a message-only window of its
// own there, and the answers wait in its queue, so no pointer travels in a message. A step
// works on copies and never touches the window's objects; an answer may.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "work_queue.h"

class WindowWorker {
 public:
  using Answer = std::function<void()>;
  using Step = std::function<Answer()>;

  // On the window's thread, which then runs the answers.
  WindowWorker();
  // Steps not yet begun are dropped and so are answers not yet run. A step still running is
  // waited for up to kEndWaitMs and then left to end on its own.
  ~WindowWorker();
  WindowWorker(const WindowWorker&) = delete;
  WindowWorker& operator=(const WindowWorker&) = delete;

  static constexpr DWORD kEndWaitMs = 10000;

  // Queues step; its answer (if not empty) runs on the window's thread once it is done.
  void Post(Step step);

  // Waits up to ms for every step posted so far, then runs the answers waiting. False when a
  // step was still running or waiting when the time was up.
  bool Finish(DWORD ms);

  // Runs the answers waiting, in the order of their steps.
  void RunAnswers();

 private:
  struct Shared;
  static LRESULT CALLBACK AnswerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::shared_ptr<Shared> shared_;
  HWND window_ = nullptr;
  WorkQueue steps_;
};
