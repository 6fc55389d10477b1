// When two paths name one file: on Windows as the file system compares names, elsewhere only
// when they are spelt alike.
#include "file_name_key.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>

namespace {

TEST(FileNameKey, PathsMeetAsTheFileSystemComparesThem) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    bool sameOnWindows;
  } cases[] = {
      {L"C:\\Games\\maps.rar", L"c:\\GAMES\\Maps.RAR", true},
      {L"C:/Games/maps.rar", L"C:\\Games\\maps.rar", true},
      {L"C:\\Игры\\карта.rar", L"C:\\ИГРЫ\\КАРТА.RAR", true},
      {L"C:\\Games\\地图.rar", L"C:\\GAMES\\地图.RAR", true},
      // The system's table pairs letters one to one: the final sigma is a letter of its own.
      {L"Σ.rar", L"σ.rar", true},
      {L"ς.rar", L"σ.rar", false},
      {L"ς.rar", L"Σ.rar", false},
      {L"ＡＢ.rar", L"ａｂ.rar", true},  // full-width letters have their own case
      {L"ＡＢ.rar", L"AB.rar", false},
      // No linguistic casing: "ß" has no upper case of its own, and "ẞ" is another name.
      {L"straße.rar", L"STRASSE.rar", false},
      {L"ß.rar", L"ẞ.rar", false},
      {L"\u212A.rar", L"k.rar", false},  // the Kelvin sign
      {L"İ.rar", L"i.rar", false},
      {L"ı.rar", L"I.rar", false},
      // Taken as spelt: the names compared are plain ones.
      {L"maps.rar.", L"maps.rar", false},
      {L"maps.rar ", L"maps.rar", false},
      {L"MAPS~1.RAR", L"maps.rar", false},
      {L"maps.rar", L"maps.zip", false},
      {L"", L"", true},
  };
  for (const auto& c : cases) {
    const std::wstring a = c.a, b = c.b;
    const bool same = sizeof(wchar_t) == sizeof(char16_t) ? c.sameOnWindows : a == b;
    EXPECT_EQ(FileNameKey(a) == FileNameKey(b), same) << testing::PrintToString(a);
#ifdef _WIN32
    // Letter case as the system's own ordinal comparison ignores it (which knows no separators).
    if (a.find(L'/') == std::wstring::npos) {
      const int compared = CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE);
      EXPECT_EQ(compared == CSTR_EQUAL, same) << "the system's: " << testing::PrintToString(a);
    }
#endif
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
      // The engine's UTF-16 paths take the same rule.
      const std::u16string a16(a.begin(), a.end()), b16(b.begin(), b.end());
      EXPECT_EQ(FileNameKey(a16) == FileNameKey(b16), same) << testing::PrintToString(a);
      const std::u16string key16 = FileNameKey(a16);
      EXPECT_EQ(std::wstring(key16.begin(), key16.end()), FileNameKey(a));
    }
  }
}

}  // namespace
