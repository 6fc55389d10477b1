// A response head comes from any server a catalogue points at: every line of it goes through the
// head reader and the Content-Range checks, which never fault and never accept a range that
// could place bytes outside the file, nor a size below zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "response_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ResponseHead head;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start + 1);
    ReadHeadLine(line, &head);
    int64_t first = 0, last = 0, total = 0;
    if (ParseContentRange(line, &first, &last, &total) &&
        (first < 0 || last < first || (total >= 0 && last >= total) || total < -1)) {
      abort();
    }
    if (ParseUnsatisfiedRange(line, &total) && total < 0) abort();
    start = end + 1;
  }
  if (head.contentLength < -1 || head.status < 0 || head.status > 999) abort();
  return 0;
}
