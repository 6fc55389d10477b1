#include "utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t code) {
  return code >= 0xD800 && code <= 0xDFFF;
}

void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The code point of UTF-16 units starting at text[*at], which moves past it: a pair joined, an
// unpaired surrogate replaced.
template <typename Unit>
char32_t NextFromUtf16(std::basic_string_view<Unit> text, size_t* at) {
  const auto code = static_cast<char32_t>(text[(*at)++]);
  if (code >= 0xD800 && code <= 0xDBFF && *at < text.size()) {
    const auto low = static_cast<char32_t>(text[*at]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++*at;
      return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return IsSurrogate(code) ? kReplacement : code;
}

template <typename Unit>
void AppendUtf16(char32_t code, std::basic_string<Unit>* out) {
  if (code >= 0x10000) {
    code -= 0x10000;
    out->push_back(static_cast<Unit>(0xD800 + (code >> 10)));
    out->push_back(static_cast<Unit>(0xDC00 + (code & 0x3FF)));
  } else {
    out->push_back(static_cast<Unit>(code));
  }
}

// The bytes a lead byte allows next (the second one; later ones are 80..BF), so overlong forms,
// surrogates and code points past U+10FFFF are refused at their second byte.
struct Lead {
  int extra;  // -1: not a lead byte
  unsigned char low, high;
};

Lead LeadOf(unsigned char byte) {
  if (byte < 0x80) return {0, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  return {-1, 0, 0};
}

// The code point of the UTF-8 sequence starting at text[*at], which moves past it; a broken
// part gives kReplacement and *broken, and the byte that broke it starts afresh.
char32_t NextFromUtf8(std::string_view text, size_t* at, bool* broken) {
  const auto lead = static_cast<unsigned char>(text[(*at)++]);
  const Lead rule = LeadOf(lead);
  *broken = rule.extra < 0;
  if (*broken) return kReplacement;
  char32_t code = rule.extra == 0 ? lead : lead & (0x3F >> rule.extra);
  for (int k = 0; k < rule.extra; ++k) {
    const unsigned char low = k == 0 ? rule.low : 0x80;
    const unsigned char high = k == 0 ? rule.high : 0xBF;
    const auto next = *at < text.size() ? static_cast<unsigned char>(text[*at]) : 0;
    if (*at >= text.size() || next < low || next > high) {
      *broken = true;
      return kReplacement;
    }
    code = (code << 6) | (next & 0x3F);
    ++*at;
  }
  return code;
}

}  // namespace

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) AppendUtf8(NextFromUtf16(text, &at), &out);
  return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool broken = false;
  for (size_t at = 0; at < text.size();) AppendUtf16(NextFromUtf8(text, &at, &broken), &out);
  return out;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
      AppendUtf8(NextFromUtf16(text, &at), &out);
    } else {
      const auto code = static_cast<char32_t>(text[at++]);
      AppendUtf8(IsSurrogate(code) || code > 0x10FFFF ? kReplacement : code, &out);
    }
  }
  return out;
}

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  bool broken = false;
  for (size_t at = 0; at < text.size();) {
    const char32_t code = NextFromUtf8(text, &at, &broken);
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
      AppendUtf16(code, &out);
    } else {
      out.push_back(static_cast<wchar_t>(code));
    }
  }
  return out;
}

bool IsWellFormedUtf8(std::string_view text) {
  bool broken = false;
  for (size_t at = 0; at < text.size() && !broken;) NextFromUtf8(text, &at, &broken);
  return !broken;
}
