// The one conversion between UTF-8 and wide text, on both systems; on Windows also against the
// system's own conversion, which the callers used before: on well-formed text and on unpaired
// surrogates the answers are the same. Broken UTF-8 is not compared: Wine's conversion reads it
// its own way (it takes "\xE5A" for one U+FFFD, the "A" lost with it), so the rule is ours.
#include "utf8.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <string>

namespace {

using namespace std::string_literals;

std::string Shown(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
    shown += hex;
  }
  return shown;
}

#ifdef _WIN32
std::wstring SystemWideFromUtf8(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(bytes.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), size));
  return wide;
}

std::string SystemUtf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(),
                                   static_cast<int>(bytes.size()), nullptr, nullptr));
  return bytes;
}
#endif

// UTF-8 bytes and the text they read as. A row that is well-formed also reads back to its bytes.
struct FromUtf8Case {
  std::string bytes;
  std::u16string text;
  std::wstring wide;
  bool wellFormed;
};

const FromUtf8Case kFromUtf8[] = {
    {"", u"", L"", true},
    {"plain.rar", u"plain.rar", L"plain.rar", true},
    {"a\0b"s, u"a\0b"s, L"a\0b"s, true},
    {"\xE5\x9C\xB0\xE5\x9B\xBE.rar", u"地图.rar", L"地图.rar", true},
    {"\xC3\xA9\xD0\x96", u"éЖ", L"éЖ", true},
    {"\xF0\x9F\x98\x80", u"\U0001F600", L"\U0001F600", true},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", L"\U0010FFFF", true},
    {"\xEF\xBF\xBD", u"\uFFFD", L"\uFFFD", true},
    // A break keeps the byte that broke it.
    {"\xE5\x9C"
     "A",
     u"\uFFFDA", L"\uFFFDA", false},
    {"\xE5"
     "A",
     u"\uFFFDA", L"\uFFFDA", false},
    {"\xF0\x9F\x98"
     "\xE5\x9C\xB0",
     u"\uFFFD地", L"\uFFFD地", false},
    {"\xC3", u"\uFFFD", L"\uFFFD", false},  // cut at the end
    {"\x80\xBF", u"\uFFFD\uFFFD", L"\uFFFD\uFFFD", false},
    {"\xFF"
     "a",
     u"\uFFFDa", L"\uFFFDa", false},
    {"\xC0\xAF", u"\uFFFD\uFFFD", L"\uFFFD\uFFFD", false},  // overlong "/"
    {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", L"\uFFFD\uFFFD\uFFFD", false},
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", L"\uFFFD\uFFFD\uFFFD", false},  // an encoded surrogate
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", L"\uFFFD\uFFFD\uFFFD\uFFFD",
     false},  // past U+10FFFF
    {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
     false},
};

TEST(Utf8, ReadsWellFormedTextAndReplacesEachBrokenPart) {
  for (const FromUtf8Case& c : kFromUtf8) {
    EXPECT_EQ(Utf16FromUtf8(c.bytes), c.text) << Shown(c.bytes);
    EXPECT_EQ(WideFromUtf8(c.bytes), c.wide) << Shown(c.bytes);
    EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.wellFormed) << Shown(c.bytes);
    if (c.wellFormed) {
      EXPECT_EQ(Utf8FromUtf16(c.text), c.bytes) << Shown(c.bytes);
      EXPECT_EQ(Utf8FromWide(c.wide), c.bytes) << Shown(c.bytes);
#ifdef _WIN32
      EXPECT_EQ(SystemWideFromUtf8(c.bytes), c.wide) << "the system's: " << Shown(c.bytes);
#endif
    }
  }
}

TEST(Utf8, WritesEachUnpairedSurrogateAsOneReplacement) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {{u'a', 0xD800, u'b', 0xDC00},
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {{0xD83D}, "\xEF\xBF\xBD"},                      // a high one cut at the end
      {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a pair the wrong way round
      {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromUtf16(c.text), c.bytes) << Shown(c.bytes);
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
      const std::wstring wide(c.text.begin(), c.text.end());
      EXPECT_EQ(Utf8FromWide(wide), c.bytes) << Shown(c.bytes);
#ifdef _WIN32
      EXPECT_EQ(SystemUtf8FromWide(wide), c.bytes) << "the system's: " << Shown(c.bytes);
#endif
    }
  }
  if constexpr (sizeof(wchar_t) > sizeof(char16_t)) {
    // Where a wide unit is a code point, a surrogate or one past U+10FFFF is no character.
    const std::wstring units = {static_cast<wchar_t>(0xD83D), L'a', static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(Utf8FromWide(units),
              "\xEF\xBF\xBD"
              "a\xEF\xBF\xBD");
  }
}

}  // namespace
