// A resume record lies beside the download, where anything may change it: reading never faults,
// a record it accepts has sorted parts inside the file, and it writes back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "resume_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ResumeRecord record;
  if (!ParseResumeRecord(text, &record)) return 0;
  int64_t previousEnd = 0;
  for (const auto& part : record.parts) {
    if (part.first < previousEnd || part.second <= part.first ||
        (record.total >= 0 && part.second > record.total)) {
      abort();
    }
    previousEnd = part.second;
  }
  ResumeRecord again;
  if (!ParseResumeRecord(FormatResumeRecord(record), &again) || again.url != record.url ||
      again.total != record.total || again.etag != record.etag ||
      again.modified != record.modified || again.parts != record.parts) {
    abort();
  }
  return 0;
}
