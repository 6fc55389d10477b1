// One client per desktop session. Two starts at the same moment would both find no window and
// both open one, then write the same list and the same files; a mutex, taken before the window
// search, decides which one runs.
//
// Any program of the session could make a mutex of a known name first, and so have every start
// hand over to a window that never comes. The mutex lives in a private namespace whose boundary
// is this user's account at high integrity: only an elevated process of the user can make or
// open it. Where Windows has no private namespaces (before Vista, and Wine, which has no
// elevation either) nobody stands between the user and an administrator, and the session's
// named mutex serves.
#pragma once

#include <windows.h>

#include "handle_owners.h"

class SingleInstance {
 public:
  // Takes the mutex of name; IsFirst() tells whether this process got it first.
  explicit SingleInstance(const wchar_t* name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool IsFirst() const { return first_; }
  // Whether the mutex is in the private namespace (false: the session's named mutex).
  bool IsPrivate() const { return namespace_ != nullptr; }

 private:
  HANDLE namespace_ = nullptr;
  UniqueHandle mutex_;
  bool first_ = false;
};

// Asks the running client's window (class and title) to come to the front, waiting at most
// waitMs for it to exist: the other start may still be building it. False when none appeared.
bool HandOverToRunningInstance(const wchar_t* windowClass, const wchar_t* title, DWORD waitMs);
