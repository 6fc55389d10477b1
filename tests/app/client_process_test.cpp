// The real Korvessa.exe, started from a folder of its own as a user starts it and driven from
// this process: one instance per session (also for two starts at the same moment), a clean
// close asked by another program, the starts that end without a window, a folder deeper than
// the system's paths, a skin missing a picture, its window as a screen reader reads it, and an
// environment that would have OpenSSL load a library or write the TLS secrets.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleacc.h>

#include <regex>
#include <string>
#include <vector>

#include "kit_test_support.h"
#include "list_file.h"
#include "local_app_data.h"
#include "openssl_configuration.h"
#include "temp_folder.h"
#include "window_messages.h"

namespace {

constexpr wchar_t kClass[] = L"_SoftMainWnd_";
constexpr wchar_t kTitle[] = L"Korvessa安装";
constexpr DWORD kStartMs = 30000;

class Client {
 public:
  explicit Client(const std::wstring& folder) {
    std::wstring command = L"\"" + folder + L"Korvessa.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                       &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
      id_ = info.dwProcessId;
    }
  }
  ~Client() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Started() const { return process_ != nullptr; }
  // The exit code, or STILL_ACTIVE when it did not end within ms.
  DWORD WaitForExit(DWORD ms) {
    if (WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_, &code);
    return code;
  }
  // The text of a message box it shows within ms, which is then closed with its OK button;
  // empty when none showed.
  std::wstring TakeMessage(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
      HWND box = nullptr;
      while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(box, &owner);
        if (owner != id_ || !IsWindowVisible(box)) continue;
        wchar_t text[256] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 256);  // a message box's text control
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return text;
      }
      if (WaitForSingleObject(process_, 100) == WAIT_OBJECT_0) return std::wstring();
    } while (GetTickCount() - start < ms);
    return std::wstring();
  }
  // Its main window once it is visible, or nullptr when none showed within ms (or it ended).
  HWND WaitForWindow(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
      HWND window = nullptr;
      while ((window = FindWindowExW(nullptr, window, kClass, kTitle)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == id_ && IsWindowVisible(window)) return window;
      }
      if (WaitForSingleObject(process_, 100) == WAIT_OBJECT_0) return nullptr;
    } while (GetTickCount() - start < ms);
    return nullptr;
  }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

int MainWindows() {
  int count = 0;
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, kClass, kTitle)) != nullptr) ++count;
  return count;
}

testing::AssertionResult DownloadTheFirstRow(HWND window, const std::wstring& file);

// A folder holding the client as a user unpacks it, its downloads going to a folder beside.
class ClientProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(true); }
  void Install(bool withEngine) { InstallInto(folder_.Path(), withEngine); }
  // folder ends with a backslash; it may be longer than MAX_PATH.
  void InstallInto(const std::wstring& folder, bool withEngine) {
    const std::wstring from = ProgramFolder();
    const std::wstring to = L"\\\\?\\" + folder;
    ASSERT_TRUE(CopyFileW((from + L"Korvessa.exe").c_str(), (to + L"Korvessa.exe").c_str(), FALSE));
    if (withEngine) {
      ASSERT_TRUE(CopyFileW((from + L"xldl.dll").c_str(), (to + L"xldl.dll").c_str(), FALSE));
    } else {
      DeleteFileW((to + L"xldl.dll").c_str());
    }
    CreateDirectoryW(folder_.File(L"downloads").c_str(), nullptr);
    const std::wstring settings = L"[soft]\r\nDriveUrlW2V=" + folder_.File(L"downloads") + L"\r\n";
    ASSERT_TRUE(WriteFileBytes(to + L"gameTools.ini", Narrow(settings)));
  }
  // A list file of one row.
  bool SaveRow(const std::wstring& folder, int status) {
    PackageItem row;
    row.name = L"Alpha";
    row.extension = L".rar";
    row.url = L"https://127.0.0.1:8443/files/classic_maps.rar";
    row.status = status;
    return WriteFileBytes(L"\\\\?\\" + folder + L"gameList.dat", FormatDownloadList({&row}));
  }

  // Starts the client, downloads its list's first row (Notes.rar) and closes it; log is then
  // its support log, kept in a data folder of this test's.
  void DownloadTheListsRow(std::string* log) {
    TempFolder appData;
    LocalAppDataRedirect dataFolder(appData.Path());
    Client client(folder_.Path());
    HWND window = client.WaitForWindow(kStartMs);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(DownloadTheFirstRow(window, folder_.File(L"downloads\\Notes.rar")));
    PostMessageW(window, WM_SAVE_AND_CLOSE, 0, 0);
    ASSERT_EQ(client.WaitForExit(kStartMs), 0u);
    *log = ReadFileBytes(appData.File(L"Korvessa\\logs\\korvessa.log"));
  }

  TempFolder folder_;
};

TEST_F(ClientProcessTest, ASecondStartBringsTheRunningWindowForwardAndEnds) {
  ASSERT_EQ(MainWindows(), 0) << "another client is running on this display";
  Client first(folder_.Path());
  HWND window = first.WaitForWindow(kStartMs);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_MINIMIZE);
  Sleep(300);
  ASSERT_TRUE(IsIconic(window));

  Client second(folder_.Path());
  EXPECT_EQ(second.WaitForExit(kStartMs), 0u);
  const DWORD start = GetTickCount();
  while (IsIconic(window) && GetTickCount() - start < 5000) Sleep(100);
  EXPECT_FALSE(IsIconic(window)) << "the running window came back";
  EXPECT_EQ(MainWindows(), 1);
}

TEST_F(ClientProcessTest, TwoStartsAtTheSameMomentOpenOneWindow) {
  ASSERT_EQ(MainWindows(), 0) << "another client is running on this display";
  Client one(folder_.Path());
  Client two(folder_.Path());
  ASSERT_TRUE(one.Started() && two.Started());
  // One of them hands over and ends; the other keeps its window.
  DWORD oneCode = STILL_ACTIVE;
  DWORD twoCode = STILL_ACTIVE;
  const DWORD start = GetTickCount();
  while (oneCode == STILL_ACTIVE && twoCode == STILL_ACTIVE && GetTickCount() - start < kStartMs) {
    oneCode = one.WaitForExit(100);
    twoCode = two.WaitForExit(100);
  }
  EXPECT_TRUE((oneCode == 0) != (twoCode == 0)) << oneCode << " " << twoCode;
  Client& running = oneCode == 0 ? two : one;
  EXPECT_NE(running.WaitForWindow(kStartMs), nullptr);
  Sleep(1000);
  EXPECT_EQ(MainWindows(), 1);
}

TEST_F(ClientProcessTest, AnotherProgramAsksItToSaveAndClose) {
  PackageItem paused;
  paused.name = L"Alpha";
  paused.extension = L".rar";
  paused.url = L"https://127.0.0.1:8443/files/classic_maps.rar";
  paused.status = ITEM_PAUSED;
  ASSERT_TRUE(WriteFileBytes(folder_.File(L"gameList.dat"), FormatDownloadList({&paused})));
  Client client(folder_.Path());
  HWND window = client.WaitForWindow(kStartMs);
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_SAVE_AND_CLOSE, 0, 0);
  EXPECT_EQ(client.WaitForExit(kStartMs), 0u);
  std::vector<PackageItem> read;
  ASSERT_TRUE(ParseDownloadList(ReadFileBytes(folder_.File(L"gameList.dat")), &read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].status, ITEM_STOPPED);
  EXPECT_FALSE(FileExists(folder_.File(L"gameList.dat.saving")));
}

// Every system DLL the client uses that Windows does not keep among its KnownDLLs, and those it
// loads by name: a copy of each is planted beside the program. Wine prefers its own copies; the
// harness's overrides make it look in the program's folder first, as Windows does. A child takes
// them from the host's environment, not from this process, so they are only checked here.
// Left out are the DLLs that Wine's own system DLLs bind without the process's restricted search,
// where Windows serves them from System32: shcore and version (imported by Wine's shlwapi and
// user32, KnownDLLs on Windows) and uxtheme (delay-loaded by Wine's comctl32).
TEST_F(ClientProcessTest, DllsPlantedBesideItAreNotLoaded) {
  const wchar_t* const kPlanted[] = {L"bcrypt",   L"comctl32", L"crypt32", L"dbghelp",  L"dwmapi",
                                     L"gdiplus",  L"iphlpapi", L"msimg32", L"oleacc",   L"secur32",
                                     L"userenv",  L"winhttp",  L"winmm",   L"wintrust", L"wtsapi32",
                                     L"msftedit", L"riched20"};
  wchar_t overrides[1024] = {};
  GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 1024);
  const bool underWine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  for (const wchar_t* name : kPlanted) {
    if (underWine) {
      ASSERT_NE(wcsstr(overrides, name), nullptr)
          << "run under tests/harness/run_all.sh: WINEDLLOVERRIDES lacks " << Narrow(name);
    }
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"planted_dll.dll").c_str(),
                          folder_.File(std::wstring(name) + L".dll").c_str(), FALSE));
  }
  Client client(folder_.Path());
  ASSERT_TRUE(client.Started());
  HWND window = client.WaitForWindow(kStartMs);
  ASSERT_NE(window, nullptr) << "the client did not start with the planted DLLs beside it";
  // The accessibility tree loads its library on demand.
  SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  for (const wchar_t* name : kPlanted) {
    EXPECT_FALSE(FileExists(folder_.File(std::wstring(name) + L".dll.loaded"))) << Narrow(name);
  }
}

// Unpacked deep inside the user's folders: the program starts, but its folder with the name of
// a file beside it is longer than the system's paths. Its list is read at the start and written
// back at the close. (A deeper folder still, where the program's own path is too long, cannot be
// started at all on a system without long paths.)
TEST_F(ClientProcessTest, InAFolderOf246CharactersItKeepsItsListAcrossRestarts) {
  std::wstring deep = folder_.Path();
  deep += std::wstring(246 - 1 - deep.size(), L'd') + L"\\";
  ASSERT_EQ(deep.size(), 246u);
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
  InstallInto(deep, true);
  // A paused row comes back stopped only when the list was read and written again.
  ASSERT_TRUE(SaveRow(deep, ITEM_PAUSED));
  for (int start = 0; start < 2; ++start) {
    Client client(deep);
    HWND window = client.WaitForWindow(kStartMs);
    ASSERT_NE(window, nullptr) << "start " << start;
    PostMessageW(window, WM_SAVE_AND_CLOSE, 0, 0);
    ASSERT_EQ(client.WaitForExit(kStartMs), 0u) << "start " << start;
    std::vector<PackageItem> read;
    ASSERT_TRUE(ParseDownloadList(ReadFileBytes(L"\\\\?\\" + deep + L"gameList.dat"), &read));
    ASSERT_EQ(read.size(), 1u) << "start " << start;
    EXPECT_EQ(read[0].status, ITEM_STOPPED) << "start " << start;
  }
  const std::string settings = ReadFileBytes(L"\\\\?\\" + deep + L"gameTools.ini");
  EXPECT_NE(settings.find("uuid="), std::string::npos) << settings;
  for (const wchar_t* stray : {L".saving", L"gameList.dat.saving"}) {
    EXPECT_FALSE(FileExists(L"\\\\?\\" + deep + stray)) << Narrow(stray);
    EXPECT_FALSE(FileExists(folder_.File(stray))) << Narrow(stray);
  }
}

// A skin archive without the download page's banner picture: the window opens all the same and
// the banner's place is left empty.
TEST_F(ClientProcessTest, ASkinWithoutOneOfItsPicturesStillOpens) {
  const std::string skin = ReadFileBytes(ProgramFolder() + L"skin_without_banner.zip");
  ASSERT_FALSE(skin.empty());
  ASSERT_EQ(skin.find("images/banner.png"), std::string::npos);
  const std::wstring exe = folder_.File(L"Korvessa.exe");
  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  ASSERT_TRUE(UpdateResourceW(update, L"ZIPRES", MAKEINTRESOURCEW(131),
                              MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
                              const_cast<char*>(skin.data()), static_cast<DWORD>(skin.size())));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));

  Client client(folder_.Path());
  HWND window = client.WaitForWindow(kStartMs);
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_SAVE_AND_CLOSE, 0, 0);
  EXPECT_EQ(client.WaitForExit(kStartMs), 0u);
}

// A screen reader in its own process reads the window: on the download page every object it
// finds has a name to say.
TEST_F(ClientProcessTest, AScreenReaderFindsANameForEveryControl) {
  ASSERT_TRUE(SaveRow(folder_.Path(), ITEM_FINISHED));
  Client client(folder_.Path());
  HWND window = client.WaitForWindow(kStartMs);
  ASSERT_NE(window, nullptr);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    AccessibleRef root = WindowAccessible(window);
    ASSERT_NE(root, nullptr);
    AccessibleRef install = FindAccessible(root.get(), L"快速安装", ROLE_SYSTEM_PUSHBUTTON);
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(AccDoDefaultAction(install.get()), S_OK);
    AccessibleRef list;
    const DWORD start = GetTickCount();
    while (list == nullptr && GetTickCount() - start < 10000) {
      Sleep(200);
      list = FindAccessible(root.get(), [](IAccessible* object) {
        return AccRole(object) == ROLE_SYSTEM_LIST &&
               (AccState(object) & STATE_SYSTEM_INVISIBLE) == 0;
      });
    }
    ASSERT_NE(list, nullptr) << "the download page did not show";
    EXPECT_EQ(AccName(list.get()), L"下载列表");
    auto isField = [](IAccessible* object) { return AccRole(object) == ROLE_SYSTEM_TEXT; };
    AccessibleRef field = FindAccessible(root.get(), isField);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(AccName(field.get()), L"下载位置");

    int objects = 0;
    std::vector<std::string> unnamed;
    FindAccessible(root.get(), [&](IAccessible* object) {
      if ((AccState(object) & STATE_SYSTEM_INVISIBLE) != 0) return false;
      ++objects;
      if (AccName(object).empty()) unnamed.push_back("role " + std::to_string(AccRole(object)));
      return false;
    });
    EXPECT_GE(objects, 8) << "the walk reached the page's controls";
    EXPECT_TRUE(unnamed.empty()) << testing::PrintToString(unnamed);
  }
  CoUninitialize();
  PostMessageW(window, WM_SAVE_AND_CLOSE, 0, 0);
  EXPECT_EQ(client.WaitForExit(kStartMs), 0u);
}

// Presses a button of the client's window (or of a window it owns) as a screen reader does.
bool Press(HWND window, const std::wstring& name) {
  AccessibleRef root = WindowAccessible(window);
  AccessibleRef button =
      root != nullptr ? FindAccessible(root.get(), name, ROLE_SYSTEM_PUSHBUTTON) : nullptr;
  return button != nullptr && AccDoDefaultAction(button.get()) == S_OK;
}

// Leads the client from its first page to its first row's download, past the notice: true when
// the row's file arrived as file.
testing::AssertionResult DownloadTheFirstRow(HWND window, const std::wstring& file) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Uninitialize {
    ~Uninitialize() { CoUninitialize(); }
  } uninitialize;
  if (!Press(window, L"快速安装")) return testing::AssertionFailure() << "no install button";
  Sleep(2500);
  if (!Press(window, L"开始下载")) return testing::AssertionFailure() << "no start button";
  HWND notice = nullptr;
  for (int i = 0; i < 50 && notice == nullptr; ++i) {
    Sleep(100);
    notice = FindWindowW(L"MessageWnd", nullptr);
  }
  if (notice == nullptr) return testing::AssertionFailure() << "no notice before the download";
  if (!Press(notice, L"我知道了")) return testing::AssertionFailure() << "no notice button";
  for (int i = 0; i < 50 && IsWindow(notice); ++i) Sleep(100);
  if (!Press(window, L"开始下载")) return testing::AssertionFailure() << "no start button";
  for (int i = 0; i < 300 && !FileExists(file); ++i) Sleep(100);
  Sleep(300);
  if (!FileExists(file)) return testing::AssertionFailure() << Narrow(file) << " never came";
  return testing::AssertionSuccess();
}

// A list of one row, Notes.rar, served by the test server under the tag.
testing::AssertionResult SaveServedRow(const std::wstring& folder, const std::string& tag) {
  const char* server = getenv("KORVESSA_TEST_SERVER");
  if (server == nullptr) return testing::AssertionFailure() << "run under tests/harness/run_all.sh";
  PackageItem notes;
  notes.name = L"Notes";
  notes.extension = L".rar";
  notes.url = Widen(std::string(server) + "k/tag=" + tag + "-" + std::to_string(GetTickCount()) +
                    "/files/classic_readme.txt");
  if (!WriteFileBytes(folder + L"gameList.dat", FormatDownloadList({&notes}))) {
    return testing::AssertionFailure() << "gameList.dat not written";
  }
  return testing::AssertionSuccess();
}

// Sets a variable that the programs this test starts inherit, and clears it again.
class InheritedVariable {
 public:
  InheritedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~InheritedVariable() { SetEnvironmentVariableW(name_, nullptr); }
  InheritedVariable(const InheritedVariable&) = delete;
  InheritedVariable& operator=(const InheritedVariable&) = delete;

 private:
  const wchar_t* name_;
};

// What any program of the user can put into the elevated client's environment (the user's
// variables in HKCU\Environment reach elevated processes too): an OpenSSL configuration whose
// provider is a library of theirs, and a file for the TLS secrets. The client and its engine
// library start OpenSSL, sign their requests and download over TLS as always; the library is
// never loaded and no key log is made.
TEST_F(ClientProcessTest, AnOpenSslConfigurationAndAKeyLogInItsEnvironmentAreIgnored) {
  ASSERT_TRUE(SaveServedRow(folder_.Path(), "environment"));
  TempFolder elsewhere;
  const std::wstring planted = elsewhere.File(L"provider.dll");
  ASSERT_TRUE(CopyFileW((ProgramFolder() + L"planted_dll.dll").c_str(), planted.c_str(), FALSE));
  ASSERT_TRUE(WriteFileBytes(elsewhere.File(L"openssl.cnf"), OpenSslConfigurationLoading(planted)));
  const std::wstring keys = elsewhere.File(L"keys.log");
  InheritedVariable conf(L"OPENSSL_CONF", elsewhere.File(L"openssl.cnf"));
  InheritedVariable keyLog(L"SSLKEYLOGFILE", keys);
  std::string log;
  ASSERT_NO_FATAL_FAILURE(DownloadTheListsRow(&log));
  // The client's own OpenSSL signed its calls (the catalogue's address is the build's, which no
  // test server holds, so the calls themselves fail): the configuration had its chance.
  EXPECT_NE(log.find("[server] common/gameInfoData "), std::string::npos) << log;
  EXPECT_FALSE(FileExists(planted + L".loaded"));
  EXPECT_FALSE(FileExists(keys));
}

// The support log of a run with a download: the start, the server calls by their routes, the
// download's start and end; never the client identifier or a query.
TEST_F(ClientProcessTest, ItsSupportLogTellsTheRunWithoutTheIdentifier) {
  ASSERT_TRUE(SaveServedRow(folder_.Path(), "log"));
  std::string log;
  ASSERT_NO_FATAL_FAILURE(DownloadTheListsRow(&log));
  EXPECT_NE(log.find("[start] Korvessa version 1011"), std::string::npos) << log;
  EXPECT_NE(log.find("[server] common/gameInfoData "), std::string::npos) << log;
  EXPECT_NE(log.find("[server] /client/reportlog "), std::string::npos) << log;
  EXPECT_NE(log.find("[download] Notes.rar started from 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("[download] Notes.rar finished, 4097 bytes"), std::string::npos) << log;
  // How long the start took, stage by stage, for a user's slow start.
  EXPECT_TRUE(std::regex_search(
      log, std::regex("\\[start-up\\] entry [0-9]+ ms after the process began, configuration "
                      "[0-9.]+ ms, engine library [0-9.]+ ms, window [0-9.]+ ms, first paint "
                      "[0-9.]+ ms, [0-9]+ ms in all\r\n")))
      << log;
  wchar_t uuid[64] = L"";
  GetPrivateProfileStringW(L"config", L"uuid", L"", uuid, 64,
                           folder_.File(L"gameTools.ini").c_str());
  ASSERT_EQ(wcslen(uuid), 16u);
  EXPECT_EQ(log.find(Narrow(uuid)), std::string::npos) << log;
  for (const char* secret : {"?", "v_=", "nonce", "softId=", "BEGIN PUBLIC KEY"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
  }
}

// Without its engine, or with one the publisher did not sign (a DLL exporting the same names,
// swapped in by anybody who may write to the folder), the client says so and ends; the swapped
// one never runs.
TEST_F(ClientProcessTest, WithoutItsOwnEngineLibraryItSaysSoAndEnds) {
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "a swapped library" : "no library");
    Install(false);
    if (swapped) {
      ASSERT_TRUE(CopyFileW((ProgramFolder() + L"planted_dll.dll").c_str(),
                            folder_.File(L"xldl.dll").c_str(), FALSE));
    }
    Client client(folder_.Path());
    EXPECT_EQ(client.TakeMessage(kStartMs), L"下载组件已损坏，请重新下载本程序");
    EXPECT_EQ(client.WaitForExit(kStartMs), 0u);
    EXPECT_EQ(MainWindows(), 0);
    EXPECT_FALSE(FileExists(folder_.File(L"xldl.dll.loaded")));
  }
}

TEST_F(ClientProcessTest, WithABrokenSkinItEndsWithoutAWindow) {
  const std::wstring exe = folder_.File(L"Korvessa.exe");
  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  char notAnArchive[] = "not a zip archive";
  ASSERT_TRUE(UpdateResourceW(update, L"ZIPRES", MAKEINTRESOURCEW(131),
                              MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), notAnArchive,
                              sizeof notAnArchive));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));

  Client client(folder_.Path());
  EXPECT_EQ(client.WaitForWindow(kStartMs), nullptr);
  EXPECT_EQ(client.WaitForExit(kStartMs), 0u);
}

}  // namespace
