#include "text_replace.h"

#include <utility>

std::string ReplaceAll(std::string text, std::string search, std::string replacement) {
  if (text.empty() || search.empty()) return text;
  if (replacement.empty()) {
    for (size_t at; (at = text.find(search)) != std::string::npos;) text.erase(at, search.size());
    return text;
  }
  for (size_t at = 0; (at = text.find(search, at)) != std::string::npos; at += replacement.size()) {
    text.replace(at, search.size(), replacement);
  }
  return text;
}

std::string EscapeBase64ForUrl(std::string base64) {
  base64 = ReplaceAll(std::move(base64), "+", "%2B");
  base64 = ReplaceAll(std::move(base64), "=", "%3D");
  return ReplaceAll(std::move(base64), "/", "%2F");
}
