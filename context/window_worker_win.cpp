#include "window_worker.h"

#include <objbase.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include "handle_owners.h"

namespace {

constexpr wchar_t kAnswerClass[] = L"KorvessaWorkerAnswers";
constexpr UINT kAnswersWaiting = WM_APP + 1;

void RegisterAnswerClass(WNDPROC procedure) {
  static const ATOM registered = [procedure] {
    WNDCLASSW answerClass = {};
    answerClass.lpfnWndProc = procedure;
    answerClass.hInstance = GetModuleHandleW(nullptr);
    answerClass.lpszClassName = kAnswerClass;
    return RegisterClassW(&answerClass);
  }();
  (void)registered;
}

// An apartment's thread keeps its messages flowing while it waits: the shell may have left
// windows here that others talk to.
class MessagePump : public WorkQueue::IdleWait {
 public:
  void Sleep(std::chrono::milliseconds timeout) override {
    const DWORD ms =
        timeout == WorkQueue::kForever ? INFINITE : static_cast<DWORD>(timeout.count());
    const HANDLE wake = wake_.Get();
    MsgWaitForMultipleObjects(1, &wake, FALSE, ms, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

  void Ring() override { SetEvent(wake_.Get()); }

 private:
  const UniqueHandle wake_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

WorkQueue::Settings StepSettings() {
  WorkQueue::Settings settings("window worker", WorkQueue::AtStop::kDrop);
  // A single-threaded apartment, begun once for all the steps.
  auto apartment = std::make_shared<HRESULT>(E_FAIL);
  settings.atThreadStart = [apartment] {
    *apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  };
  settings.atThreadEnd = [apartment] {
    if (SUCCEEDED(*apartment)) CoUninitialize();
  };
  settings.idleWait = std::make_unique<MessagePump>();
  return settings;
}

}  // namespace

// The answers, shared with the steps: a step that outlives the worker object still has
// somewhere to put its answer.
struct WindowWorker::Shared {
  std::mutex mutex;
  std::deque<Answer> answers;
  HWND window = nullptr;  // where answers are announced; none once the worker goes
};

WindowWorker::WindowWorker() : shared_(std::make_shared<Shared>()), steps_(StepSettings()) {
  RegisterAnswerClass(AnswerProc);
  window_ = CreateWindowExW(0, kAnswerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  shared_->window = window_;
  steps_.Start();
}

WindowWorker::~WindowWorker() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->window = nullptr;
  }
  // A step stuck in another process (a hung Explorer) may not hold up the program's end for
  // long: after the wait it finishes on its own, with nobody to answer.
  steps_.Stop(std::chrono::milliseconds(kEndWaitMs));
  std::deque<Answer> unanswered;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    unanswered.swap(shared_->answers);
  }
  if (window_ != nullptr) DestroyWindow(window_);
}

void WindowWorker::Post(Step step) {
  steps_.Post([shared = shared_, step = std::move(step)] {
    Answer answer;
    try {
      answer = step();
    } catch (...) {
      // A step that could not get its memory has no answer; the others still run.
    }
    if (!answer) return;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->answers.push_back(std::move(answer));
    if (shared->window != nullptr) PostMessageW(shared->window, kAnswersWaiting, 0, 0);
  });
}

bool WindowWorker::Finish(DWORD ms) {
  const bool idle = steps_.WaitUntilIdle(std::chrono::milliseconds(ms));
  RunAnswers();
  return idle;
}

void WindowWorker::RunAnswers() {
  std::deque<Answer> ready;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ready.swap(shared_->answers);
  }
  // An answer may open a modal loop that runs the next announcement: each answer is taken
  // once, before any of them runs.
  for (Answer& answer : ready) answer();
}

LRESULT CALLBACK WindowWorker::AnswerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAnswersWaiting) {
    if (auto* worker = reinterpret_cast<WindowWorker*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      worker->RunAnswers();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
