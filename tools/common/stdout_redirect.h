// Standard output pointed at another stream until the object goes away, for code that prints
// diagnostics where a tool or a test wants its own output.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

class StdoutRedirect {
 public:
  explicit StdoutRedirect(FILE* to) {
    fflush(stdout);
    saved_ = Duplicate(Descriptor(stdout));
    Redirect(Descriptor(to), Descriptor(stdout));
  }
  ~StdoutRedirect() {
    fflush(stdout);
    Redirect(saved_, Descriptor(stdout));
    Close(saved_);
  }
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

 private:
#ifdef _WIN32
  static int Descriptor(FILE* stream) {
    return _fileno(stream);
  }
  static int Duplicate(int fd) {
    return _dup(fd);
  }
  static void Redirect(int from, int to) {
    _dup2(from, to);
  }
  static void Close(int fd) {
    _close(fd);
  }
#else
  static int Descriptor(FILE* stream) {
    return fileno(stream);
  }
  static int Duplicate(int fd) {
    return dup(fd);
  }
  static void Redirect(int from, int to) {
    dup2(from, to);
  }
  static void Close(int fd) {
    close(fd);
  }
#endif
  int saved_;
};
