// The file-kind table: what the list offers, and what may be fetched without the user's click.
#include "file_kinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Shown readably in a failure message: control characters as \xNN.
std::string Shown(const std::wstring& text) {
  std::string shown;
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      shown.push_back(static_cast<char>(c));
    } else {
      char escaped[16];
      snprintf(escaped, sizeof escaped, "\\x%X", static_cast<unsigned>(c));
      shown += escaped;
    }
  }
  return shown;
}

TEST(FileKinds, PassiveKindsMatchTheWholeExtensionOnly) {
  const struct {
    std::wstring extension;
    bool passive;
  } cases[] = {
      {L".txt", true},
      {L".TXT", true},
      {L".Jpeg", true},
      {L".jpg", true},
      {L".png", true},
      {L".gif", true},
      {L".bmp", true},
      {L".webp", true},
      {L".mp4", true},
      {L".avi", true},
      {L".MKV", true},
      {L".wmv", true},
      {L".mov", true},
      {L".flv", true},
      {L".webm", true},
      {L".mp3", true},
      {L".wav", true},
      {L".ogg", true},
      {L".flac", true},
      {L".wma", true},
      {L".m4a", true},
      {L".aac", true},
      {L".pdf", true},
      {L".PDF", true},
      // What the list offers runs code or holds it: only ever on a click.
      {L".exe", false},
      {L".zip", false},
      {L".rar", false},
      {L".7z", false},
      // Kinds Windows runs or follows, and kinds the table does not name.
      {L".dll", false},
      {L".bat", false},
      {L".cmd", false},
      {L".lnk", false},
      {L".ini", false},
      {L".scr", false},
      {L".js", false},
      {L".html", false},
      // Tricks that end or begin like a passive kind.
      {L".txt.exe", false},
      {L".exe.txt.", false},
      {L"x.txt", false},
      {L"txt", false},
      {L"..txt", false},
      {L".txt ", false},
      {L" .txt", false},
      {L".txt.", false},
      {std::wstring(L".txt\0.exe", 9), false},
      {std::wstring(L".txt\0", 5), false},
      {L".TXT:stream", false},
      {L".txt::$DATA", false},
      {L".tx", false},
      {L".", false},
      {L"", false},
      {L".ｔｘｔ", false},  // full-width letters fold to nothing here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPassiveKind(c.extension), c.passive) << Shown(c.extension);
  }
}

TEST(FileKinds, EveryRowOfTheTableReadsBackAsItsKindInAnyCase) {
  for (size_t i = 0; i < kFileKindCount; ++i) {
    const std::wstring lower = kFileKinds[i].extension;
    std::wstring upper = lower;
    for (wchar_t& c : upper) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
    EXPECT_EQ(lower[0], L'.') << Shown(lower);
    EXPECT_EQ(KindOfExtension(lower), kFileKinds[i].kind) << Shown(lower);
    EXPECT_EQ(KindOfExtension(upper), kFileKinds[i].kind) << Shown(upper);
  }
  EXPECT_EQ(KindOfExtension(L".exe"), FileKind::kInstaller);
  EXPECT_EQ(KindOfExtension(L".7Z"), FileKind::kArchive);
  EXPECT_EQ(KindOfExtension(L".dll"), FileKind::kOther);
}

// The list's long-standing rule: the end of the extension decides.
TEST(FileKinds, PackageSuffixesInAnyCase) {
  const struct {
    const wchar_t* extension;
    bool matches;
  } cases[] = {{L".exe", true},   {L".EXE", true},  {L".Rar", true}, {L".zip", true},
               {L".7z", true},    {L".7Z", true},   {L"x.7z", true}, {L".txt.exe", true},
               {L".txt", false},  {L"", false},     {L"7z", false},  {L".z", false},
               {L".exe ", false}, {L".pdf", false}, {L".dll", false}};
  for (const auto& c : cases)
    EXPECT_EQ(MatchesPackageSuffix(c.extension), c.matches) << Shown(c.extension);
}

}  // namespace
