#include "window_worker.h"

#include <objbase.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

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

}  // namespace

// What the worker's thread and the window's thread share. The thread keeps its own reference,
// so a step that outlives the worker object still has somewhere to put its answer.
struct WindowWorker::Shared {
  std::mutex mutex;
  std::condition_variable changed;  // a step ended, or the thread did
  std::deque<Step> steps;
  std::deque<Answer> answers;
  bool running = false;
  bool stopping = false;
  bool ended = false;
  HWND window = nullptr;  // where answers are announced; none once the worker goes
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);

  Shared() = default;
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared() {
    if (wake != nullptr) CloseHandle(wake);
  }

  void Run();
};

void WindowWorker::Shared::Run() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  for (;;) {
    Step step;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) break;
      if (!steps.empty()) {
        step = std::move(steps.front());
        steps.pop_front();
        running = true;
      }
    }
    if (!step) {
      // An apartment's thread keeps its messages flowing while it waits: the shell may have
      // left windows here that others talk to.
      MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      continue;
    }
    Answer answer;
    try {
      answer = step();
    } catch (...) {
      // A step that could not get its memory has no answer; the others still run.
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      running = false;
      if (answer) {
        answers.push_back(std::move(answer));
        if (window != nullptr) PostMessageW(window, kAnswersWaiting, 0, 0);
      }
    }
    changed.notify_all();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
  }
  changed.notify_all();
}

WindowWorker::WindowWorker() : shared_(std::make_shared<Shared>()) {
  RegisterAnswerClass(AnswerProc);
  window_ = CreateWindowExW(0, kAnswerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  shared_->window = window_;
  std::thread([shared = shared_] { shared->Run(); }).detach();
}

WindowWorker::~WindowWorker() {
  std::deque<Step> dropped;
  std::deque<Answer> unanswered;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->window = nullptr;
    dropped.swap(shared_->steps);
    SetEvent(shared_->wake);
    // A step stuck in another process (a hung Explorer) may not hold up the program's end for
    // long: after the wait it finishes on its own, with nobody to answer.
    shared_->changed.wait_for(lock, std::chrono::milliseconds(kEndWaitMs),
                              [this] { return shared_->ended; });
    unanswered.swap(shared_->answers);
  }
  if (window_ != nullptr) DestroyWindow(window_);
}

void WindowWorker::Post(Step step) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->steps.push_back(std::move(step));
  }
  SetEvent(shared_->wake);
}

bool WindowWorker::Finish(DWORD ms) {
  bool idle;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    idle = shared_->changed.wait_for(lock, std::chrono::milliseconds(ms), [this] {
      return shared_->steps.empty() && !shared_->running;
    });
  }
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
