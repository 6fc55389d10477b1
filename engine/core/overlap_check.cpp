#include "overlap_check.h"

#include <algorithm>
#include <cstring>

void OverlapCheck::Expect(std::string expected) {
  expected_ = std::move(expected);
  at_ = 0;
  differs_ = false;
}

size_t OverlapCheck::Take(const char* data, size_t length) {
  const size_t piece = std::min(length, expected_.size() - at_);
  if (piece > 0 && memcmp(expected_.data() + at_, data, piece) != 0) differs_ = true;
  at_ += piece;
  return piece;
}
