// What lets a later task pick up a download where an earlier one stopped: kept beside the
// partial file as "<name>.kvresume", a small text file written safely (a crash leaves the old
// record or the new one) and only after the bytes it claims are on the disk.
//
//   kvresume 2
//   url https://host/file.zip
//   total 1048576
//   etag "abc"
//   modified Tue, 15 Dec 2026 10:00:00 GMT
//   part 0 262144
//   part 524288 600000
//
// Each "part a b" says bytes a up to b (exclusive) of the partial file are complete; several
// connections leave several parts. A record of another version, or one that does not parse, is
// ignored and the download starts over.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ResumeRecord {
  std::string url;     // UTF-8
  int64_t total = -1;  // the size the server announced, -1 when it announced none
  std::string etag;    // validators of the server's copy; a resume needs them unchanged
  std::string modified;
  std::vector<std::pair<int64_t, int64_t>> parts;  // complete ranges, sorted, not overlapping

  // Bytes complete in all.
  int64_t Complete() const;
};

std::string FormatResumeRecord(const ResumeRecord& record);
// False for anything but a well-formed record of this version.
bool ParseResumeRecord(const std::string& text, ResumeRecord* record);
