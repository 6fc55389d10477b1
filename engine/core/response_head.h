// What the engine reads of a response's head, one line at a time as libcurl hands them over,
// and the Content-Range check every partial answer goes through. Kept apart from the transfers
// so that tables of cases and a fuzz target can reach them.
#pragma once

#include <cstdint>
#include <string>

struct ResponseHead {
  long status = 0;
  std::string contentRange, etag, modified, location;
  std::string contentEncoding;  // empty when absent
  int64_t contentLength = -1;   // -1 when absent or not a number
  bool acceptsRanges = false;
};

// True when the body is coded (gzip, br, ...): what arrives is not the file's bytes. Only a
// missing Content-Encoding or "identity" leaves them as they are.
bool IsCodedBody(const ResponseHead& head);

// True when text begins with the ASCII prefix (lower case), letter case ignored.
bool StartsWithNoCase(const std::string& text, const char* prefix);

// Takes one line of a head (with or without its CR LF). A status line ("HTTP/...") starts a
// new response, after a redirect or an interim answer, and forgets the last one's headers.
void ReadHeadLine(const std::string& line, ResponseHead* head);

// "bytes first-last/total", total "*" when unknown (-1). Case of "bytes" and blanks around the
// parts are free; anything else (a sign, a missing part, last before first, last at or past
// total, a number past 2^63) is refused.
bool ParseContentRange(const std::string& text, int64_t* first, int64_t* last, int64_t* total);

// "bytes */total" of a 416, the size of the file the server holds. Same leniency as above;
// an unknown total ("*"), a range or anything else is refused.
bool ParseUnsatisfiedRange(const std::string& text, int64_t* total);
