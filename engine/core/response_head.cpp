#include "response_head.h"

#include <cctype>
#include <cstring>

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Decimal digits only, at least one, below 2^63; at moves past them.
bool ReadNumber(const std::string& text, size_t* at, int64_t* value) {
  const size_t start = *at;
  int64_t number = 0;
  while (*at < text.size() && isdigit(static_cast<unsigned char>(text[*at]))) {
    const int digit = text[*at] - '0';
    if (number > (INT64_MAX - digit) / 10) return false;
    number = number * 10 + digit;
    ++*at;
  }
  *value = number;
  return *at > start;
}

void SkipBlanks(const std::string& text, size_t* at) {
  while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t')) ++*at;
}

bool Expect(const std::string& text, size_t* at, char c) {
  SkipBlanks(text, at);
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  SkipBlanks(text, at);
  return true;
}

int64_t ContentLength(const std::string& value) {
  size_t at = 0;
  int64_t length = -1;
  return ReadNumber(value, &at, &length) && at == value.size() ? length : -1;
}

}  // namespace

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t length = strlen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsCodedBody(const ResponseHead& head) {
  const std::string& coding = head.contentEncoding;
  return !coding.empty() && !(coding.size() == 8 && StartsWithNoCase(coding, "identity"));
}

namespace {

// The unit "bytes" and the blanks after it; at moves past them.
bool SkipUnit(const std::string& text, size_t* at) {
  SkipBlanks(text, at);
  if (!StartsWithNoCase(text.substr(*at), "bytes")) return false;
  *at += 5;
  if (*at >= text.size() || (text[*at] != ' ' && text[*at] != '\t')) return false;
  SkipBlanks(text, at);
  return true;
}

}  // namespace

void ReadHeadLine(const std::string& line, ResponseHead* head) {
  if (line.rfind("HTTP/", 0) == 0) {
    *head = ResponseHead();
    const size_t space = line.find(' ');
    size_t at = space == std::string::npos ? line.size() : space + 1;
    int64_t status = 0;
    if (ReadNumber(line, &at, &status) && status < 1000) head->status = static_cast<long>(status);
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  const std::string name = line.substr(0, colon + 1);
  const std::string value = Trim(line.substr(colon + 1));
  if (StartsWithNoCase(name, "content-range:")) {
    head->contentRange = value;
  } else if (StartsWithNoCase(name, "content-length:")) {
    head->contentLength = ContentLength(value);
  } else if (StartsWithNoCase(name, "etag:")) {
    head->etag = value;
  } else if (StartsWithNoCase(name, "last-modified:")) {
    head->modified = value;
  } else if (StartsWithNoCase(name, "location:")) {
    head->location = value;
  } else if (StartsWithNoCase(name, "content-encoding:")) {
    head->contentEncoding = value;
  } else if (StartsWithNoCase(name, "accept-ranges:")) {
    head->acceptsRanges = value == "bytes";
  }
}

bool ParseContentRange(const std::string& text, int64_t* first, int64_t* last, int64_t* total) {
  size_t at = 0;
  if (!SkipUnit(text, &at)) return false;
  int64_t a = 0, b = 0, t = -1;
  if (!ReadNumber(text, &at, &a) || !Expect(text, &at, '-') || !ReadNumber(text, &at, &b) ||
      !Expect(text, &at, '/')) {
    return false;
  }
  if (at < text.size() && text[at] == '*') {
    ++at;
  } else if (!ReadNumber(text, &at, &t)) {
    return false;
  }
  SkipBlanks(text, &at);
  if (at != text.size() || b < a || (t >= 0 && b >= t)) return false;
  *first = a;
  *last = b;
  *total = t;
  return true;
}

bool ParseUnsatisfiedRange(const std::string& text, int64_t* total) {
  size_t at = 0;
  int64_t t = 0;
  if (!SkipUnit(text, &at) || !Expect(text, &at, '*') || !Expect(text, &at, '/') ||
      !ReadNumber(text, &at, &t)) {
    return false;
  }
  SkipBlanks(text, &at);
  if (at != text.size()) return false;
  *total = t;
  return true;
}
