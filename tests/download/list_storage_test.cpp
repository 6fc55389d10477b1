// The list file's storage, the download folder and its rule, and showing a file in Explorer, on
// Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "denied_folder.h"
#include "download_folder.h"
#include "folder_rule.h"
#include "list_file.h"
#include "list_storage.h"
#include "temp_folder.h"
#include "utf8.h"
#include "web_mark.h"

namespace {

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::wstring DownloadsFolder() {
  return KnownFolder(FOLDERID_Downloads);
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

// The list file holds its text in the code page of the user's Windows: on a Chinese system the
// names are stored as GBK bytes and come back as they were; a name the code page cannot hold
// does not come back unchanged.
TEST(ListStorage, ChineseNamesGoThroughTheChineseCodePageAndBack) {
  const LCID before = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(
      MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT)));
  wchar_t codePage[8] = L"";
  GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, codePage, 8);
  ASSERT_EQ(std::wstring(codePage), L"936");

  PackageItem maps;
  maps.name = L"经典对战地图包";
  maps.extension = L".rar";
  maps.sizeStr = L"5.0兆";
  maps.url = L"https://vendor.test/files/经典.rar";
  maps.status = ITEM_FINISHED;
  PackageItem korean;
  korean.name = L"지도";
  korean.extension = L".zip";
  TempFolder folder;
  const std::wstring path = folder.File(L"gameList.dat");
  ASSERT_TRUE(ReplaceFileSafely(path.c_str(), FormatDownloadList({&maps, &korean})));

  std::string bytes;
  ASSERT_TRUE(ReadSharedFile(path.c_str(), &bytes));
  // 经典 in GBK; no UTF-8 and no escapes.
  EXPECT_NE(bytes.find("\xBE\xAD\xB5\xE4"), std::string::npos);
  EXPECT_EQ(bytes.find("\\u"), std::string::npos);
  std::vector<PackageItem> read;
  ASSERT_TRUE(ParseDownloadList(bytes, &read));
  SetThreadLocale(before);
  ASSERT_GE(read.size(), 1u);
  EXPECT_EQ(read[0].name, maps.name);
  EXPECT_EQ(read[0].sizeStr, maps.sizeStr);
  EXPECT_EQ(read[0].url, maps.url);
  EXPECT_EQ(read[0].status, ITEM_FINISHED);
  EXPECT_TRUE(read.size() == 1 || read[1].name != korean.name);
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

// The list is written beside the program as administrator, in a folder anybody may write to:
// never through a folder that is a link (as the harness's links show one), a name that is a link,
// or a hard link, another name of a file elsewhere. What those lead to stays as it was.
TEST(ListStorage, ASaveGoesThroughNoLinkNorOntoAnotherName) {
  TempFolder folder;
  const std::wstring name =
      L"list-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  const std::wstring target = L"C:\\korvessa-links-target\\" + name;
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  const std::wstring theirs = folder.File(L"theirs.txt");
  ASSERT_TRUE(WriteFileBytes(theirs, "theirs"));
  ASSERT_TRUE(CreateHardLinkW(folder.File(L"gameList.dat").c_str(), theirs.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(L"C:\\korvessa-links-target\\linked.dat", "theirs"));
  const std::wstring refused[] = {
      L"C:\\korvessa-links\\into-elsewhere\\" + name + L"\\gameList.dat",
      L"C:\\korvessa-links\\linked.dat", folder.File(L"gameList.dat")};
  for (const std::wstring& path : refused) {
    EXPECT_FALSE(ReplaceFileSafely(path.c_str(), "new")) << Narrow(path);
    EXPECT_FALSE(FileExists(path + L".saving")) << Narrow(path);
  }
  EXPECT_FALSE(FileExists(target + L"\\gameList.dat"));
  EXPECT_EQ(ReadFileBytes(L"C:\\korvessa-links-target\\linked.dat"), "theirs");
  EXPECT_EQ(ReadFileBytes(theirs), "theirs");
  RemoveDirectoryW(target.c_str());
}

// Folders that are not the user's: shares (connecting hands them the user's credentials),
// devices, streams, relative paths, the Windows folder, the programs' folders, ProgramData and
// the system drive's root, also when a link leads there.
TEST(DownloadFolderRule, LocalAbsoluteFoldersOutsideTheSystemsFoldersOnly) {
  TempFolder folder;
  wchar_t windowsFolder[MAX_PATH];
  const std::wstring windows(windowsFolder, GetWindowsDirectoryW(windowsFolder, MAX_PATH));
  std::wstring lowerWindows = windows;
  CharLowerBuffW(lowerWindows.data(), static_cast<DWORD>(lowerWindows.size()));
  const std::wstring base = folder.Path().substr(0, folder.Path().size() - 1);
  // Junctions as Wine sees them: the harness makes them in the prefix, as Wine cannot.
  const std::wstring intoWindows = L"C:\\korvessa-links\\into-windows";
  const std::wstring intoElsewhere = L"C:\\korvessa-links\\into-elsewhere";
  const std::wstring intoPrograms = L"C:\\korvessa-links\\into-programs";
  const std::wstring programs = KnownFolder(FOLDERID_ProgramFiles);
  const std::wstring programsX86 = KnownFolder(FOLDERID_ProgramFilesX86);
  const std::wstring programData = KnownFolder(FOLDERID_ProgramData);
  ASSERT_FALSE(programs.empty() || programsX86.empty() || programData.empty());
  ASSERT_NE(GetFileAttributesW((intoWindows + L"\\system32").c_str()), INVALID_FILE_ATTRIBUTES)
      << "run under tests/harness/run_all.sh: it makes the links";
  std::wstring forward = folder.File(L"Games");
  std::replace(forward.begin(), forward.end(), L'\\', L'/');
  const std::wstring denied = folder.File(L"not the user's");
  ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
  ASSERT_TRUE(DenyMakingFilesIn(denied));
  const struct {
    std::wstring folder;
    bool allowed;
  } cases[] = {
      {base, true},
      {folder.File(L"Games"), true},
      {folder.File(L"not\\made\\yet"), true},
      {forward, true},
      {windows.substr(0, 3), false},  // the system drive's root
      {windows.substr(0, 3) + L"Games", true},
      {programs, false},
      {programs + L"\\Vendor\\not made", false},
      {programsX86 + L"\\Vendor", false},
      {programData + L"\\Vendor", false},
      {intoPrograms + L"\\Vendor", false},
      {intoElsewhere + L"\\Games", true},
      {L"\\\\server\\share\\Games", false},
      {L"//server/share/Games", false},
      {L"\\/server\\share", false},
      {L"\\\\?\\C:\\Games", false},
      {L"\\\\.\\C:\\Games", false},
      {L"\\\\.\\pipe\\Games", false},
      {L"\\\\?\\UNC\\server\\share", false},
      {L"C:Games", false},
      {L"Games", false},
      {L"\\Games", false},
      {L"", false},
      {folder.File(L"Games:stream"), false},
      {folder.File(L"Games\x01"), false},
      {L"C:\\" + std::wstring(300, L'x'), false},
      {windows, false},
      {lowerWindows + L"\\Temp", false},
      {windows + L"\\..\\" + windows.substr(3) + L"\\System32", false},
      {intoWindows, false},
      {intoWindows + L"\\Temp\\not made", false},
      // Where the user could not make a file without the client's elevation, nor one below it.
      {denied, false},
      {denied + L"\\not made", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllowedUserFolder(c.folder.c_str()), c.allowed) << Narrow(c.folder);
  }
  EXPECT_FALSE(IsAllowedUserFolder(nullptr));
}

TEST(DownloadFolderSetUp, SavedChoiceElseTheDownloadsFolder) {
  TempFolder folder;
  const std::wstring config = folder.File(L"gameTools.ini");
  const std::wstring longest = L"C:\\" + std::wstring(256, L'd');
  const std::wstring tooLong = L"C:\\" + std::wstring(300, L'x');
  const std::wstring games = folder.File(L"Games");
  const std::wstring denied = folder.File(L"not the user's");
  ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
  ASSERT_TRUE(DenyMakingFilesIn(denied));
  const struct {
    const char* what;
    std::wstring saved;
    std::wstring stored;  // what the configuration file holds
    std::wstring expected;
  } cases[] = {
      {"nothing saved", L"", L"", DownloadsFolder()},
      {"a saved choice", games, games, games},
      {"a share", L"\\\\server\\share", L"\\\\server\\share", DownloadsFolder()},
      {"a folder the user could not write", denied, denied, DownloadsFolder()},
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

// Right before a download, the folder is made with its parents, and only where downloads may go
// now: not through a link, not where the user could not write, not where a file stands.
TEST(DownloadFolderSetUp, MissingFoldersAreMadeWithTheirParentsWhereDownloadsMayGo) {
  TempFolder folder;
  const std::wstring deep = folder.File(L"a\\b\\c");
  EXPECT_TRUE(ReadyDownloadFolder(deep.c_str()));
  EXPECT_NE(GetFileAttributesW(deep.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(ReadyDownloadFolder(deep.c_str()));
  const std::wstring file = folder.File(L"plain.txt");
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  EXPECT_FALSE(ReadyDownloadFolder(file.c_str())) << "a file stands where the folder would be";
  EXPECT_FALSE(ReadyDownloadFolder((file + L"\\below").c_str()));
  EXPECT_FALSE(ReadyDownloadFolder(L""));
  const std::wstring denied = folder.File(L"denied");
  ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
  ASSERT_TRUE(DenyMakingFilesIn(denied));
  EXPECT_FALSE(ReadyDownloadFolder((denied + L"\\below").c_str()));
  EXPECT_EQ(GetFileAttributesW((denied + L"\\below").c_str()), INVALID_FILE_ATTRIBUTES);
  // Through a link (the harness's, where Wine shows a junction): nothing is made where it leads.
  const std::wstring name =
      L"ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  EXPECT_FALSE(
      ReadyDownloadFolder((L"C:\\korvessa-links\\into-elsewhere\\" + name + L"\\below").c_str()));
  EXPECT_EQ(GetFileAttributesW((L"C:\\korvessa-links-target\\" + name).c_str()),
            INVALID_FILE_ATTRIBUTES);
}

// The shell gets the item's path as one item, never a command line: no text of a name, however
// hostile, adds arguments or names another file.
TEST(OpenItemLocation, TheShellIsHandedTheFileInTheCurrentFolder) {
  std::vector<std::wstring> shown;
  SetItemShower([&shown](const std::wstring& path) { shown.push_back(path); });
  const struct {
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* extension;
    const wchar_t* path;
  } cases[] = {
      {L"D:\\Games", L"Alpha", L".rar", L"D:\\Games\\Alpha.rar"},
      {L"D:\\My Games, old", L"Alpha, Beta", L".exe", L"D:\\My Games, old\\Alpha, Beta.exe"},
      {L"D:\\", L"经典合集", L".zip", L"D:\\经典合集.zip"},
      {L"D:\\Games", L"x", L"\" /root,\"C:\\Users\\Public\\x.exe",
       L"D:\\Games\\x\" /root,\"C:\\Users\\Public\\x.exe"},
  };
  for (const auto& c : cases) {
    PackageItem item;
    item.name = c.name;
    item.extension = c.extension;
    OpenItemLocation(c.folder, item);
  }
  SetItemShower(nullptr);
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].path);
}

// What browsers write on a download, so that SmartScreen and antivirus treat the file as from the
// internet; addresses lose any user name and password they carried.
TEST(WebMark, FinishedFilesCarryTheInternetZoneWithTheirAddresses) {
  const struct {
    const wchar_t* host;
    const wchar_t* referrer;
    const char* text;
  } cases[] = {
      {L"https://mirror.example/files/setup.exe", L"https://vendor.example/api/",
       "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://vendor.example/api/\r\n"
       "HostUrl=https://mirror.example/files/setup.exe\r\n"},
      {L"https://user:secret@mirror.example:8443/a@b.zip", L"",
       "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://mirror.example:8443/a@b.zip\r\n"},
      {L"https://mirror.example/经典.rar", L"https://u@vendor.example/",
       "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://vendor.example/\r\n"
       "HostUrl=https://mirror.example/\xE7\xBB\x8F\xE5\x85\xB8.rar\r\n"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    EXPECT_EQ(ZoneIdentifierText(Utf8FromWide(c.host), Utf8FromWide(c.referrer)), c.text)
        << Narrow(c.host);
    // Where the system has no attachment services (Wine), the stream is written as browsers do,
    // where the volume keeps streams; on one that keeps none (Wine's drives, FAT) nothing is
    // written, and no file of the stream's name is left beside the file.
    const std::wstring file = folder.File(L"setup.exe");
    ASSERT_TRUE(WriteFileBytes(file, "MZ"));
    ASSERT_TRUE(MarkAsFromTheWeb(file, c.host, c.referrer));
    if (VolumeKeepsStreams(file)) {
      EXPECT_EQ(ReadFileBytes(file + L":Zone.Identifier"), c.text) << Narrow(c.host);
    } else {
      std::vector<std::wstring> names;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().wstring());
      }
      EXPECT_EQ(names, std::vector<std::wstring>{L"setup.exe"}) << Narrow(c.host);
    }
    EXPECT_EQ(ReadFileBytes(file), "MZ");
    DeleteFileW((file + L":Zone.Identifier").c_str());
  }
}

}  // namespace
