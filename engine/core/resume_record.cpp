#include "resume_record.h"

#include <cstdlib>
#include <sstream>

namespace {

constexpr char kHeader[] = "kvresume 1";

bool ParseCount(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool sign = i == 0 && text[i] == '-' && text.size() > 1;
    if (!sign && (text[i] < '0' || text[i] > '9')) return false;
  }
  *value = strtoll(text.c_str(), nullptr, 10);
  return true;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

std::string FormatResumeRecord(const ResumeRecord& record) {
  std::ostringstream out;
  out << kHeader << '\n'
      << "url " << record.url << '\n'
      << "total " << record.total << '\n'
      << "etag " << record.etag << '\n'
      << "modified " << record.modified << '\n'
      << "received " << record.received << '\n';
  return out.str();
}

bool ParseResumeRecord(const std::string& text, ResumeRecord* record) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  ResumeRecord parsed;
  bool seen[5] = {};
  const char* keys[5] = {"url", "total", "etag", "modified", "received"};
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    int index = -1;
    for (int i = 0; i < 5; ++i) {
      if (key == keys[i]) index = i;
    }
    if (index < 0 || seen[index]) return false;
    seen[index] = true;
    if (index == 0) parsed.url = value;
    if (index == 1 && !ParseCount(value, &parsed.total)) return false;
    if (index == 2) parsed.etag = value;
    if (index == 3) parsed.modified = value;
    if (index == 4 && (!ParseCount(value, &parsed.received) || parsed.received < 0)) return false;
  }
  for (bool present : seen) {
    if (!present) return false;
  }
  if (parsed.url.empty() || HasLineBreak(parsed.url) || parsed.total < -1 ||
      (parsed.total >= 0 && parsed.received > parsed.total)) {
    return false;
  }
  *record = parsed;
  return true;
}
