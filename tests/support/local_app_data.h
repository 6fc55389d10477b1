// The current user's local application data folder set to a test's own folder, through the
// user's known-folder record, and put back at the end. The record is the prefix's (or the
// account's), not the process's: every program started meanwhile sees it, so the tests that use
// this run alone (SERIAL).
#pragma once

#include <string>

class LocalAppDataRedirect {
 public:
  // folder must exist: the system gives no known folder that does not.
  explicit LocalAppDataRedirect(const std::wstring& folder);
  ~LocalAppDataRedirect();
  LocalAppDataRedirect(const LocalAppDataRedirect&) = delete;
  LocalAppDataRedirect& operator=(const LocalAppDataRedirect&) = delete;

 private:
  bool hadValue_ = false;
  std::wstring old_;
};
