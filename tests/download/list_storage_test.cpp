// The list file's storage, the download folder and Explorer's command line, on Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "download_folder.h"
#include "list_storage.h"
#include "shell_launch.h"
#include "temp_folder.h"

namespace {

std::wstring DownloadsFolder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

TEST(ListStorage, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  TempFolder folder;
  const std::wstring path = folder.File(L"gameList.dat");
  std::string read;
  EXPECT_FALSE(ReadSharedFile(path.c_str(), &read));
  ASSERT_TRUE(ReplaceFileSafely(path.c_str(), "first"));
  ASSERT_TRUE(ReplaceFileSafely(path.c_str(), "second, longer"));
  ASSERT_TRUE(ReadSharedFile(path.c_str(), &read));
  EXPECT_EQ(read, "second, longer");
  EXPECT_FALSE(FileExists(path + L".saving"));
}

TEST(ListStorage, ReadsAFileAnotherProgramHoldsOpenForWriting) {
  TempFolder folder;
  const std::wstring path = folder.File(L"gameList.dat");
  ASSERT_TRUE(WriteFileBytes(path, "{}"));
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::string read;
  EXPECT_TRUE(ReadSharedFile(path.c_str(), &read));
  EXPECT_EQ(read, "{}");
  CloseHandle(writer);
}

TEST(ListStorage, AFailedSaveKeepsThePreviousFile) {
  TempFolder folder;
  const std::wstring path = folder.File(L"gameList.dat");
  ASSERT_TRUE(WriteFileBytes(path, "previous"));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(ReplaceFileSafely(path.c_str(), "new"));
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes(path), "previous");
  EXPECT_FALSE(FileExists(path + L".saving"));

  const char* small = getenv("KORVESSA_TEST_SMALL_DISK");
  ASSERT_NE(small, nullptr) << "the harness mounts a 2 MiB file system for this test";
  const std::wstring full = L"Z:" + Widen(small) + L"/gameList.dat";
  ASSERT_TRUE(WriteFileBytes(full, "previous"));
  EXPECT_FALSE(ReplaceFileSafely(full.c_str(), std::string(3 << 20, 'x')));
  EXPECT_EQ(ReadFileBytes(full), "previous");
  EXPECT_FALSE(FileExists(full + L".saving"));
  DeleteFileW(full.c_str());
}

TEST(DownloadFolderSetUp, SavedChoiceElseTheDownloadsFolder) {
  TempFolder folder;
  const std::wstring config = folder.File(L"gameTools.ini");
  const std::wstring longest(259, L'd');
  const std::wstring tooLong = L"C:\\" + std::wstring(300, L'x');
  const struct {
    const char* what;
    std::wstring saved;
    std::wstring stored;  // what the configuration file holds
    std::wstring expected;
  } cases[] = {
      {"nothing saved", L"", L"", DownloadsFolder()},
      {"a saved choice", L"D:\\Games", L"D:\\Games", L"D:\\Games"},
      {"a choice that fills the buffer exactly", longest, longest, longest},
      {"a choice that was cut when read", tooLong.substr(0, 259), tooLong, DownloadsFolder()},
  };
  for (const auto& c : cases) {
    WritePrivateProfileStringW(L"soft", L"DriveUrlW2V",
                               c.stored.empty() ? nullptr : c.stored.c_str(), config.c_str());
    wchar_t chosen[kFolderUnits] = L"stale";
    EXPECT_EQ(InitialDownloadFolder(c.saved.c_str(), config.c_str(), chosen), !c.expected.empty())
        << c.what;
    EXPECT_EQ(std::wstring(chosen), c.expected) << c.what;
  }
  // Falling back to the Downloads folder does not write it down as the user's choice.
  WritePrivateProfileStringW(L"soft", L"DriveUrlW2V", nullptr, config.c_str());
  wchar_t chosen[kFolderUnits];
  InitialDownloadFolder(L"", config.c_str(), chosen);
  wchar_t stored[8] = L"";
  EXPECT_EQ(GetPrivateProfileStringW(L"soft", L"DriveUrlW2V", L"", stored, 8, config.c_str()), 0u);
  ASSERT_TRUE(RememberDownloadFolder(config.c_str(), L"E:\\Picked"));
  wchar_t picked[64];
  GetPrivateProfileStringW(L"soft", L"DriveUrlW2V", L"", picked, 64, config.c_str());
  EXPECT_STREQ(picked, L"E:\\Picked");
}

TEST(DownloadFolderSetUp, MissingFoldersAreMadeWithTheirParents) {
  TempFolder folder;
  const std::wstring deep = folder.File(L"a\\b\\c");
  EXPECT_TRUE(EnsureFolderExists(deep.c_str()));
  EXPECT_NE(GetFileAttributesW(deep.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(EnsureFolderExists(deep.c_str()));
  const std::wstring file = folder.File(L"plain.txt");
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  EXPECT_FALSE(EnsureFolderExists(file.c_str())) << "a file stands where the folder would be";
  EXPECT_FALSE(EnsureFolderExists((file + L"\\below").c_str()));
  EXPECT_FALSE(EnsureFolderExists(L""));
}

TEST(OpenItemLocation, ExplorerSelectsTheFileInTheCurrentFolder) {
  struct Run {
    std::wstring verb, file, parameters;
    int show;
  };
  std::vector<Run> runs;
  SetShellRunner(
      [&runs](const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int show) {
        runs.push_back(Run{verb, file, parameters, show});
      });
  const struct {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* extension;
    const wchar_t* parameters;
  } cases[] = {
      {L"D:\\Games", L"Alpha", L".rar", L"/select,\"D:\\Games\\Alpha.rar\""},
      {L"D:\\My Games, old", L"Alpha, Beta", L".exe",
       L"/select,\"D:\\My Games, old\\Alpha, Beta.exe\""},
      {L"D:\\", L"经典合集", L".zip", L"/select,\"D:\\经典合集.zip\""},
  };
  for (const auto& c : cases) {
    PackageItem item;
    item.name = c.name;
    item.extension = c.extension;
    OpenItemLocation(c.folder, item);
  }
  SetShellRunner(nullptr);
  ASSERT_EQ(runs.size(), 3u);
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].verb, L"open");
    EXPECT_EQ(runs[i].file, L"explorer.exe");
    EXPECT_EQ(runs[i].parameters, cases[i].parameters);
    EXPECT_EQ(runs[i].show, SW_SHOWDEFAULT);
  }
}

}  // namespace
