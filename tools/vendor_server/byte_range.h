// A single byte range of a Range header, resolved against a file's size.
#pragma once

#include <string>

struct ByteRange {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  long long offset = 0;
  long long length = 0;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n". No header, a malformed one or several ranges give
// Whole (the full file with 200, as servers may); a first byte at or past the end gives
// Unsatisfiable (416). A last byte past the end is cut to the end.
ByteRange ResolveByteRange(const std::string& header, long long size);
