#include "resume_record.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

constexpr char kHeader[] = "kvresume 2";

bool ParseCount(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool sign = i == 0 && text[i] == '-' && text.size() > 1;
    if (!sign && (text[i] < '0' || text[i] > '9')) return false;
  }
  *value = strtoll(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

int64_t ResumeRecord::Complete() const {
  int64_t bytes = 0;
  for (const auto& part : parts) bytes += part.second - part.first;
  return bytes;
}

std::string FormatResumeRecord(const ResumeRecord& record) {
  std::ostringstream out;
  out << kHeader << '\n'
      << "url " << record.url << '\n'
      << "total " << record.total << '\n'
      << "etag " << record.etag << '\n'
      << "modified " << record.modified << '\n';
  for (const auto& part : record.parts) out << "part " << part.first << ' ' << part.second << '\n';
  return out.str();
}

bool ParseResumeRecord(const std::string& text, ResumeRecord* record) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  ResumeRecord parsed;
  bool seen[4] = {};
  const char* keys[4] = {"url", "total", "etag", "modified"};
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string key = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    if (key == "part") {
      const size_t second = value.find(' ');
      int64_t from = 0, to = 0;
      if (second == std::string::npos || !ParseCount(value.substr(0, second), &from) ||
          !ParseCount(value.substr(second + 1), &to) || from < 0 || to <= from) {
        return false;
      }
      parsed.parts.emplace_back(from, to);
      continue;
    }
    int index = -1;
    for (int i = 0; i < 4; ++i) {
      if (key == keys[i]) index = i;
    }
    if (index < 0 || seen[index]) return false;
    seen[index] = true;
    if (index == 0) parsed.url = value;
    if (index == 1 && !ParseCount(value, &parsed.total)) return false;
    if (index == 2) parsed.etag = value;
    if (index == 3) parsed.modified = value;
  }
  for (bool present : seen) {
    if (!present) return false;
  }
  std::sort(parsed.parts.begin(), parsed.parts.end());
  for (size_t i = 1; i < parsed.parts.size(); ++i) {
    if (parsed.parts[i].first < parsed.parts[i - 1].second) return false;
  }
  if (parsed.url.empty() || parsed.total < -1 ||
      (!parsed.parts.empty() && parsed.total >= 0 && parsed.parts.back().second > parsed.total) ||
      (parsed.total < 0 && parsed.parts.size() > 1)) {
    return false;
  }
  *record = parsed;
  return true;
}
