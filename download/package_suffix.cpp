#include "package_suffix.h"

namespace {

constexpr const wchar_t* kSuffixes[] = {L".exe", L".rar", L".zip", L".7z"};

wchar_t FoldAscii(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EndsWithFolded(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  const size_t start = text.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (FoldAscii(text[start + i]) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool MatchesPackageSuffix(const std::wstring& extension) {
  for (const wchar_t* suffix : kSuffixes) {
    if (EndsWithFolded(extension, suffix)) return true;
  }
  return false;
}
