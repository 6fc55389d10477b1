#include "same_file.h"

#include <algorithm>

namespace {

// A weak ETag ("W/...") promises equivalent content, not equal bytes.
bool IsStrong(const std::string& etag) {
  return !etag.empty() && etag.rfind("W/", 0) != 0;
}

bool HasValidators(const FileIdentity& identity) {
  return !identity.etag.empty() || !identity.modified.empty();
}

bool ValidatorsAgree(const FileIdentity& a, bool thisRun, const FileIdentity& b) {
  if (IsStrong(a.etag) && a.etag == b.etag) return true;
  if (a.etag.empty() && b.etag.empty() && !a.modified.empty() && a.modified == b.modified) {
    return true;
  }
  return thisRun && !HasValidators(a) && !HasValidators(b);
}

bool SameValidators(const FileIdentity& a, const FileIdentity& b) {
  return a.etag == b.etag && a.modified == b.modified && a.total == b.total;
}

}  // namespace

void SameFileRule::Reset(const FileIdentity* known) {
  same_.clear();
  sawUnsettled_ = false;
  if (known) same_.push_back({*known, false});
}

bool SameFileRule::WantsOverlap() const {
  return sawUnsettled_ ||
         std::none_of(same_.begin(), same_.end(), [](const Known& known) { return known.thisRun; });
}

SameFileVerdict SameFileRule::Classify(const FileIdentity& answer) const {
  if (same_.empty()) return SameFileVerdict::kSame;
  const int64_t total = same_.front().identity.total;
  if (total >= 0 && answer.total >= 0 && answer.total != total) return SameFileVerdict::kOther;
  const bool agree = std::any_of(same_.begin(), same_.end(), [&answer](const Known& known) {
    return ValidatorsAgree(known.identity, known.thisRun, answer);
  });
  return agree ? SameFileVerdict::kSame : SameFileVerdict::kCompareBytes;
}

SameFileVerdict SameFileRule::Judge(const FileIdentity& answer) {
  const SameFileVerdict verdict = Classify(answer);
  if (verdict == SameFileVerdict::kCompareBytes) NoteUnsettled();
  return verdict;
}

void SameFileRule::Remember(const FileIdentity& answer) {
  for (Known& known : same_) {
    if (SameValidators(known.identity, answer)) {
      known.thisRun = true;
      return;
    }
  }
  same_.push_back({answer, true});
}
