// Whether an answer is the file whose bytes are already on the disk. Mirrors deploy the same
// file to each node on its own, so one name gives the same bytes with another ETag and
// Last-Modified from node to node: validators that agree prove the same file, validators that
// differ prove nothing by themselves. Only another size proves another file. What the
// validators cannot tell, bytes do: the task compares a stretch of the answer with the bytes it
// already has (overlap_check.h), and remembers validators whose bytes proved equal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a server named the file in one answer.
struct FileIdentity {
  int64_t total = -1;  // -1 when the answer gave no size
  std::string etag;
  std::string modified;
};

enum class SameFileVerdict {
  kSame,          // validators agree (or nothing is known yet: the answer sets the file)
  kOther,         // another size: another file
  kCompareBytes,  // the same size, validators that do not settle it
};

class SameFileRule {
 public:
  // A new run: the bytes on the disk came from known (an earlier run's record), or there are
  // none (nullptr).
  void Reset(const FileIdentity* known);
  // How answer names the file, noting nothing.
  SameFileVerdict Classify(const FileIdentity& answer) const;
  // An answer classified kCompareBytes was taken up: from then on this run's answers may come
  // from nodes with validators of their own.
  void NoteUnsettled() { sawUnsettled_ = true; }
  // Classify, noting a verdict of kCompareBytes.
  SameFileVerdict Judge(const FileIdentity& answer);
  // Whether a resumed request should ask for bytes the task holds, to compare: until an answer
  // of this run named the file, and in a run that met validators it could not settle. A server
  // whose answers all agree is spared the extra bytes.
  bool WantsOverlap() const;
  // This run met an answer whose validators settled nothing.
  bool Unsettled() const { return sawUnsettled_; }
  // answer names the same bytes: its bytes proved equal, or it is the first answer of a run.
  void Remember(const FileIdentity& answer);

 private:
  struct Known {
    FileIdentity identity;
    // Seen in this run. A server without validators is taken at its word within a run; the
    // bytes an earlier run left are another matter: a file may have been replaced meanwhile.
    bool thisRun;
  };
  std::vector<Known> same_;  // the first answer's, then every one proved equal
  bool sawUnsettled_ = false;
};
