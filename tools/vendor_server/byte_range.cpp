/*
 * Turns a Range header into the slice to serve by cutting it at the dash and checking each half as
 * plain digits. Input it cannot read returns whole early, so only readable ranges reach the final
 * bounds checks.
 */
#include "byte_range.h"

#include <cctype>
#include <cstdlib>

namespace {

bool ParseDigits(const std::string& text, long long* value) {
  // 18 digits stay below 2^63, so atoll cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  *value = atoll(text.c_str());
  return true;
}

}  // namespace

ByteRange ResolveByteRange(const std::string& header, long long size) {
  ByteRange whole;
  whole.length = size;
  if (header.rfind("bytes=", 0) != 0) return whole;
  const std::string ranges = header.substr(6);
  const size_t dash = ranges.find('-');
  if (dash == std::string::npos || ranges.find(',') != std::string::npos) return whole;
  const std::string first = ranges.substr(0, dash);
  const std::string last = ranges.substr(dash + 1);
  long long from = 0;
  long long to = size - 1;
  if (first.empty()) {
    long long suffix = 0;
    if (!ParseDigits(last, &suffix)) return whole;
    if (suffix == 0) return ByteRange{ByteRange::Unsatisfiable, 0, 0};
    // With size 1000, "-200" gives 800 to 999 and "-5000" starts at 0.
    from = suffix >= size ? 0 : size - suffix;
  } else {
    if (!ParseDigits(first, &from)) return whole;
    if (!last.empty() && (!ParseDigits(last, &to) || to < from)) return whole;
  }
  // For an empty file even "0-" ends here.
  if (from >= size) return ByteRange{ByteRange::Unsatisfiable, 0, 0};
  if (to >= size) to = size - 1;
  return ByteRange{ByteRange::Part, from, to - from + 1};
}
