// What lets a later task pick up a download where an earlier one stopped: kept beside the
// partial file as "<name>.kvresume", a small text file written safely (a crash leaves the old
// record or the new one) and only after the bytes it claims are on the disk.
//
//   kvresume 1
//   url https://host/file.zip
//   total 1048576
//   etag "abc"
//   modified Tue, 15 Dec 2026 10:00:00 GMT
//   received 524288
//
// A record of another version, or one that does not parse, is ignored and the download starts
// over.
#pragma once

#include <cstdint>
#include <string>

struct ResumeRecord {
  std::string url;     // UTF-8
  int64_t total = -1;  // the size the server announced, -1 when it announced none
  std::string etag;    // validators of the server's copy; a resume needs them unchanged
  std::string modified;
  int64_t received = 0;  // bytes at the start of the partial file that are complete
};

std::string FormatResumeRecord(const ResumeRecord& record);
// False for anything but a well-formed record of this version.
bool ParseResumeRecord(const std::string& text, ResumeRecord* record);
