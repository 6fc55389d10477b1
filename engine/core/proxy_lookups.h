// The system's proxy for a task's address, looked up off the engine's thread: automatic
// detection or a configuration script on a slow server takes seconds, and a script server that
// accepts and never answers holds a lookup until the system's time-outs. Meanwhile the engine
// goes on serving every other transfer; the answer comes back as a command, which the engine
// drops when the task was paused, deleted or started again since it asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "work_queue.h"

class ProxyLookups {
 public:
  // Called on the lookups' thread with the question's slot and ticket, whether the system had
  // a say, and its proxy (system_proxy.h).
  using Answer =
      std::function<void(size_t slot, uint64_t ticket, bool known, const std::string& proxy)>;

  explicit ProxyLookups(Answer answer);
  ProxyLookups(const ProxyLookups&) = delete;
  ProxyLookups& operator=(const ProxyLookups&) = delete;

  // Asks for url's proxy; its thread runs from the first question until Stop.
  void Ask(size_t slot, uint64_t ticket, const std::string& url);
  // Drops the questions not yet asked, waits for the one being asked, and ends the thread.
  void Stop();

 private:
  Answer answer_;
  WorkQueue questions_;  // last: its thread calls answer_
};
