// One client per desktop session. Two starts at the same moment would both find no window and
// both open one, then write the same list and the same files; a named mutex of the session,
// taken before the window search, decides which one runs.
#pragma once

#include <windows.h>

class SingleInstance {
 public:
  // Takes the session's mutex of name; IsFirst() tells whether this process got it first.
  explicit SingleInstance(const wchar_t* name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool IsFirst() const { return first_; }

 private:
  HANDLE mutex_ = nullptr;
  bool first_ = false;
};

// Asks the running client's window (class and title) to come to the front, waiting at most
// waitMs for it to exist: the other start may still be building it. False when none appeared.
bool HandOverToRunningInstance(const wchar_t* windowClass, const wchar_t* title, DWORD waitMs);
