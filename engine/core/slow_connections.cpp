#include "slow_connections.h"

#include <algorithm>
#include <cstddef>

namespace {

int64_t Median(std::vector<int64_t> values) {
  if (values.empty()) return -1;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  return values[middle];
}

}  // namespace

int64_t ReferencePace(const std::vector<int64_t>& paces, size_t self, int64_t typical) {
  std::vector<int64_t> others;
  for (size_t i = 0; i < paces.size(); ++i) {
    if (i != self && paces[i] >= 0) others.push_back(paces[i]);
  }
  return std::max(typical, others.empty() ? -1 : Median(others));
}

int64_t MedianPace(const std::vector<int64_t>& paces) {
  std::vector<int64_t> measured;
  for (int64_t pace : paces) {
    if (pace >= 0) measured.push_back(pace);
  }
  return measured.size() < 2 ? -1 : Median(measured);
}

int64_t TypicalPace(int64_t last, int64_t median) {
  return std::max(median, last < 0 ? -1 : last - last / 10);
}

int64_t KeptOfSplit(int64_t remaining, int64_t pace, int64_t typical) {
  if (pace < 0 || typical <= 0 || pace + typical <= 0) return remaining / 2;
  const double share = static_cast<double>(pace) / static_cast<double>(pace + typical);
  return std::min(remaining / 2, static_cast<int64_t>(static_cast<double>(remaining) * share));
}

bool IsSlowPace(int64_t pace, int64_t reference) {
  return pace >= 0 && reference >= kSlowFloor && pace * 10 < reference;
}
