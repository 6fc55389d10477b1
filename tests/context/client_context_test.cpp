/*
 * Checks how a ClientContext derives its paths from the executable's path and how
 * LoadConfiguration fills it from the ini file beside that executable. Most configuration tests
 * write an ini, load it, then compare both the fields in memory and the file as read back through
 * the Windows profile functions, because loading also repairs the file. A fake identity replaces
 * the real identifier code, so tests can tell whether an identifier was checked, made or left
 * alone. Where one test covers several starts or cases, each gets a new context, since only the
 * file should carry values from one to the next.
 */
#include "client_context.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>

#include "executable_folder.h"
#include "temp_folder.h"

namespace {

// Accepts exactly one identifier and hands out a fixed new one, counting the calls.
class FakeIdentity : public ClientIdentity {
 public:
  // Both identifiers are 16 characters long, the length MakeClientId below copies without looking
  // at the string's size. A replacement text must not be shorter.
  std::string accepted = "AcceptedId012345";
  std::string made = "MadeNewId-_67890";
  mutable int checks = 0;
  mutable int makes = 0;

  bool CheckClientId(const char* text) const override {
    ++checks;
    return accepted == text;
  }
  // Refuses a buffer below 16 bytes without touching it. A zero follows the text only when the
  // capacity is above 16; at exactly 16 the result has no terminator.
  int MakeClientId(char* out, int capacity) const override {
    ++makes;
    if (capacity < 16) return 0;
    ZeroMemory(out, capacity);
    CopyMemory(out, made.data(), 16);
    return 1;
  }
};

// The default "<missing>" tells an absent key from one that is present but empty, which would read
// as "".
std::wstring ReadValue(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t value[1024] = {};
  GetPrivateProfileStringW(section, key, L"<missing>", value, 1024, file.c_str());
  return value;
}

// The order of the members matters: each initializer uses those above it, so folder has to come
// before exe and ini, and exe before context.
class Configuration : public ::testing::Test {
 protected:
  TempFolder folder;
  std::wstring exe = folder.File(L"client.exe");
  std::wstring ini = folder.File(L"gameTools.ini");
  ClientContext context{exe.c_str()};
  FakeIdentity identity;

  // A failed ASSERT here leaves only this helper; the test itself goes on and ends up marked as
  // failed.
  void WriteIni(const std::string& text) { ASSERT_TRUE(WriteFileBytes(ini, text)); }
};

TEST(ClientContextConstruction, PathsSitNextToTheExecutable) {
  ClientContext context(L"C:\\Games\\Korvessa\\client.exe");
  EXPECT_STREQ(context.ConfigPath, L"C:\\Games\\Korvessa\\gameTools.ini");
  EXPECT_STREQ(context.UpdaterPath, L"C:\\Games\\Korvessa\\AutoUpdater.exe");
  EXPECT_EQ(context.ListedType, 4);
  EXPECT_EQ(context.MainWindowHandle.load(), nullptr);
  // Constructing a context does not load anything: the identifier stays empty until
  // LoadConfiguration runs.
  EXPECT_EQ(context.BaseUrl[0], '\0');
  EXPECT_EQ(context.Uuid[0], '\0');
}

TEST(ClientContextConstruction, GlobalContextUsesTheRunningProgramsFolder) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring expected(self);
  // The + 1 keeps the backslash, so "C:\\X\\tests.exe" becomes "C:\\X\\gameTools.ini".
  expected = expected.substr(0, expected.rfind(L'\\') + 1) + L"gameTools.ini";
  EXPECT_EQ(std::wstring(g_ClientContext.ConfigPath), expected);
}

// A folder is used as it is while "gameList.dat.saving" still fits beside it in 256 units; a
// deeper one through its short form, and where it has none (it does not exist here) the paths
// stay empty.
TEST(ClientContextConstruction, PathsThatDoNotFitAreLeftEmpty) {
  // "C:\\" takes three units and the closing backslash one, hence the 4: the folder comes to
  // exactly kLongestFolder, backslash included. The overlong case below subtracts 3 and so lies
  // one unit past the limit.
  const std::wstring fits = L"C:\\" + std::wstring(kLongestFolder - 4, L'a') + L"\\";
  ASSERT_EQ(fits.size(), kLongestFolder);
  ClientContext fitting((fits + L"client.exe").c_str());
  EXPECT_EQ(std::wstring(fitting.ConfigPath), fits + L"gameTools.ini");
  EXPECT_EQ(std::wstring(fitting.UpdaterPath), fits + L"AutoUpdater.exe");
  const std::wstring tooLong = L"C:\\" + std::wstring(kLongestFolder - 3, L'a') + L"\\client.exe";
  ClientContext overlong(tooLong.c_str());
  EXPECT_STREQ(overlong.ConfigPath, L"");
  EXPECT_STREQ(overlong.UpdaterPath, L"");
}

TEST(ClientContextConstruction, ServerKeyIsTheConfiguredRsaPublicKey) {
  const std::string key = g_ClientContext.ServerKeyText;
  // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
  // with" test.
  EXPECT_EQ(key.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u) << key;
  EXPECT_NE(key.find("-----END PUBLIC KEY-----"), std::string::npos);
  // The BIO reads straight from key's memory without copying it, so key has to outlive it.
  BIO* bio = BIO_new_mem_buf(key.data(), static_cast<int>(key.size()));
  EVP_PKEY* parsed = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(EVP_PKEY_base_id(parsed), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_bits(parsed), 1024);
  EVP_PKEY_free(parsed);
  BIO_free(bio);
}

TEST_F(Configuration, FirstStartWritesEveryDefault) {
  ASSERT_TRUE(context.LoadConfiguration(identity));
  EXPECT_EQ(context.SoftId, 150);
  EXPECT_EQ(context.Version, 1011);
  EXPECT_STREQ(context.Uuid, "MadeNewId-_67890");
  EXPECT_STREQ(context.SavedDownloadFolder, L"");
  EXPECT_EQ(identity.checks, 0) << "an empty identifier is not worth checking";
  EXPECT_EQ(ReadValue(ini, L"soft", L"id"), L"150");
  EXPECT_EQ(ReadValue(ini, L"soft", L"version"), L"1011");
  EXPECT_EQ(ReadValue(ini, L"soft", L"showVersion"), L"1.0.1.1");
  EXPECT_EQ(ReadValue(ini, L"config", L"uuid"), L"MadeNewId-_67890");
  // Values without a default are not made up: these two keys stay absent instead of being written
  // empty.
  EXPECT_EQ(ReadValue(ini, L"soft", L"DriveUrlW2V"), L"<missing>");
  EXPECT_EQ(ReadValue(ini, L"soft", L"channel"), L"<missing>");
}

// The same text goes into both keys. 7 is kept for both, while 0, -3, a word and an empty value
// all end as 150 and 1011, in the fields and in the file.
TEST_F(Configuration, NumbersBelowOneAreReplacedAndWrittenBack) {
  const struct {
    const char* stored;
    int id;
    int version;
  } cases[] = {
      {"0", 150, 1011}, {"-3", 150, 1011}, {"7", 7, 7}, {"abc", 150, 1011}, {"", 150, 1011}};
  for (const auto& c : cases) {
    WriteIni(std::string("[soft]\r\nid=") + c.stored + "\r\nversion=" + c.stored + "\r\n");
    ClientContext fresh(exe.c_str());
    fresh.LoadConfiguration(identity);
    EXPECT_EQ(fresh.SoftId, c.id) << c.stored;
    EXPECT_EQ(fresh.Version, c.version) << c.stored;
    EXPECT_EQ(ReadValue(ini, L"soft", L"id"), std::to_wstring(c.id)) << c.stored;
    EXPECT_EQ(ReadValue(ini, L"soft", L"version"), std::to_wstring(c.version)) << c.stored;
  }
}

TEST_F(Configuration, ShowVersionIsRewrittenAndOtherKeysStay) {
  WriteIni("[soft]\r\nid=9\r\nshowVersion=9.9.9\r\nchannel=37\r\nfuture=kept\r\n");
  context.LoadConfiguration(identity);
  EXPECT_EQ(ReadValue(ini, L"soft", L"showVersion"), L"1.0.1.1");
  EXPECT_EQ(ReadValue(ini, L"soft", L"id"), L"9");
  EXPECT_EQ(ReadValue(ini, L"soft", L"channel"), L"37");
  EXPECT_EQ(ReadValue(ini, L"soft", L"future"), L"kept");
}

TEST_F(Configuration, DownloadFolderIsReadAndCutToFit) {
  const std::string longFolder = "D:\\" + std::string(300, 'x');
  WriteIni("[soft]\r\nDriveUrlW2V=" + longFolder + "\r\n");
  context.LoadConfiguration(identity);
  // The stored folder has 3 + 300 = 303 characters; 259 remain, which with the closing zero makes
  // MAX_PATH.
  EXPECT_EQ(std::wstring(context.SavedDownloadFolder), Widen(longFolder.substr(0, 259)));

  WriteIni("[soft]\r\nDriveUrlW2V=D:\\Games\r\n");
  ClientContext fresh(exe.c_str());
  fresh.LoadConfiguration(identity);
  EXPECT_STREQ(fresh.SavedDownloadFolder, L"D:\\Games");
}

TEST_F(Configuration, AcceptedIdentifierStaysAcrossStarts) {
  WriteIni("[config]\r\nuuid=AcceptedId012345\r\n");
  // The second start reads what the first one left behind, so a load that damaged the stored
  // identifier would show up here.
  for (int start = 0; start < 2; ++start) {
    ClientContext fresh(exe.c_str());
    fresh.LoadConfiguration(identity);
    EXPECT_STREQ(fresh.Uuid, "AcceptedId012345");
  }
  EXPECT_EQ(identity.makes, 0);
  EXPECT_EQ(ReadValue(ini, L"config", L"uuid"), L"AcceptedId012345");
}

TEST_F(Configuration, RefusedOrOverlongIdentifierIsReplacedAndRewritten) {
  const struct {
    const char* stored;
    int checks;
  } cases[] = {
      {"ForeignId0123456", 1},      // refused by the checker
      {"AcceptedId0123456789", 0},  // 20 characters cannot fit the field, so never checked
  };
  for (const auto& c : cases) {
    // The fake is shared by all cases, so its count has to start again for each.
    identity.checks = 0;
    WriteIni(std::string("[config]\r\nuuid=") + c.stored + "\r\n");
    ClientContext fresh(exe.c_str());
    fresh.LoadConfiguration(identity);
    EXPECT_STREQ(fresh.Uuid, "MadeNewId-_67890") << c.stored;
    EXPECT_EQ(identity.checks, c.checks) << c.stored;
    EXPECT_EQ(ReadValue(ini, L"config", L"uuid"), L"MadeNewId-_67890") << c.stored;
  }
}

TEST(ConfigurationWithoutPath, DefaultsStandAndNothingIsWritten) {
  // The folder alone has 254 units with its backslash, and the 19 of "gameList.dat.saving" bring
  // it to 273, over the 256 allowed, so the context has no configuration path.
  const std::wstring tooLong = L"C:\\" + std::wstring(250, L'a') + L"\\client.exe";
  ClientContext context(tooLong.c_str());
  FakeIdentity identity;
  ASSERT_TRUE(context.LoadConfiguration(identity));
  EXPECT_EQ(context.SoftId, 150);
  EXPECT_EQ(context.Version, 1011);
  EXPECT_STREQ(context.Uuid, "MadeNewId-_67890");
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  // The profile functions place a file named without a folder in the Windows directory, so that is
  // where a stray write would land.
  EXPECT_FALSE(FileExists(std::wstring(windows) + L"\\gameTools.ini"));
}

}  // namespace
