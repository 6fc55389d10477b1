// The stretch at the start of an answer that must equal bytes already on the disk before
// anything after it is written. A resumed share asks for its range from a little before the
// bytes it lacks: equal bytes show that this answer is the file the task holds, whatever its
// validators say, and different bytes show another file before a byte of it lands in the part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How far before its missing bytes a resumed share asks, and how long a probe is.
constexpr int64_t kOverlapBytes = 64 * 1024;

class OverlapCheck {
 public:
  // The body must begin with expected; an empty text expects nothing.
  void Expect(std::string expected);
  // Bytes of the body still to compare.
  bool Pending() const { return at_ < expected_.size(); }
  // Whether it compared bytes, all of them equal so far.
  bool Proved() const { return !expected_.empty() && !Pending() && !differs_; }
  bool Differs() const { return differs_; }
  // Compares the start of data with what is still expected; returns how many bytes of data it
  // took for that (the rest is the body proper).
  size_t Take(const char* data, size_t length);

 private:
  std::string expected_;
  size_t at_ = 0;
  bool differs_ = false;
};
