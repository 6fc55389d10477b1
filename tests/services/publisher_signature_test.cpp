#include "publisher_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "deployment_settings.h"
#include "temp_folder.h"

namespace {

std::string Fixture(const wchar_t* name) {
  return ReadFileBytes(ProgramFolder() + name);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(PublisherSignature, OnlyTheFileSignedByThePinnedPublisherPasses) {
  const std::string signedCopy = Fixture(L"updater_new_publisher.exe");
  ASSERT_GT(signedCopy.size(), 1000u);
  std::string changed = signedCopy;
  changed[changed.size() / 2] ^= 1;
  std::string otherPin = kUpdaterPublisherKeySha256;
  otherPin[0] = otherPin[0] == '0' ? '1' : '0';
  const struct {
    const char* what;
    std::string bytes;
    std::string pin;
    bool trusted;
  } cases[] = {
      {"signed by the pinned publisher", signedCopy, kUpdaterPublisherKeySha256, true},
      {"pin in capitals", signedCopy, Upper(kUpdaterPublisherKeySha256), true},
      {"another pin", signedCopy, otherPin, false},
      {"pin cut short", signedCopy, std::string(kUpdaterPublisherKeySha256).substr(1), false},
      {"unsigned", Fixture(L"updater_new_unsigned.exe"), kUpdaterPublisherKeySha256, false},
      {"another publisher under the trusted CA", Fixture(L"updater_new_other_publisher.exe"),
       kUpdaterPublisherKeySha256, false},
      // Same subject as the publisher, so only the chain check can tell it apart when the
      // pin is the unknown key's.
      {"the publisher's name under an unknown CA, pinned to its key",
       Fixture(L"updater_new_unknown_ca_publisher.exe"), UNKNOWN_CA_PUBLISHER_KEY_SHA256, false},
      {"one byte changed after signing", changed, kUpdaterPublisherKeySha256, false},
      {"signature cut off", signedCopy.substr(0, signedCopy.size() - 100),
       kUpdaterPublisherKeySha256, false},
      {"empty file", "", kUpdaterPublisherKeySha256, false},
  };
  TempFolder folder;
  int index = 0;
  for (const auto& test : cases) {
    const std::wstring path = folder.File(L"program" + std::to_wstring(++index) + L".exe");
    ASSERT_TRUE(WriteFileBytes(path, test.bytes)) << test.what;
    EXPECT_EQ(static_cast<bool>(CheckPublisherSignature(path.c_str(), test.pin)), test.trusted)
        << test.what;
  }
  EXPECT_FALSE(
      CheckPublisherSignature(folder.File(L"missing.exe").c_str(), kUpdaterPublisherKeySha256));
}

// Between the check and the start, nobody may put another program under the checked name: not
// by writing it, not by moving it away or deleting it and putting another in its place. Running
// it stays possible, since that is what the check is for.
TEST(PublisherSignature, CheckedFileIsLockedAgainstChangeButRunsUntilReleased) {
  TempFolder folder;
  const std::wstring path = folder.File(L"AutoUpdater.exe");
  const std::wstring other = folder.File(L"other.exe");
  const std::wstring moved = folder.File(L"moved.exe");
  const std::string signedCopy = Fixture(L"updater_new_publisher.exe");
  ASSERT_TRUE(WriteFileBytes(path, signedCopy));
  ASSERT_TRUE(WriteFileBytes(other, Fixture(L"updater_new_unsigned.exe")));
  const auto openFor = [&](DWORD access) {
    HANDLE file =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  };
  const struct {
    const char* what;
    std::function<bool()> attempt;
  } changes[] = {
      {"rename it away", [&] { return MoveFileExW(path.c_str(), moved.c_str(), 0) != FALSE; }},
      {"move another file over it",
       [&] {
         return MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
       }},
      {"delete it", [&] { return DeleteFileW(path.c_str()) != FALSE; }},
      {"open it for writing", [&] { return openFor(GENERIC_WRITE); }},
      {"open it for deletion", [&] { return openFor(DELETE); }},
  };
  {
    const CheckedFile checked = CheckPublisherSignature(path.c_str(), kUpdaterPublisherKeySha256);
    ASSERT_TRUE(checked);
    for (const auto& change : changes) EXPECT_FALSE(change.attempt()) << change.what;
    EXPECT_TRUE(ReadFileBytes(path) == signedCopy) << "the checked bytes stay in place";

    std::wstring line = L"\"" + path + L"\" locked";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, folder.Path().c_str(), &startup, &process))
        << GetLastError();
    WaitForSingleObject(process.hProcess, 30000);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_NE(ReadFileBytes(folder.File(L"updater_record.txt")).find("locked\n"),
              std::string::npos);
  }
  for (const auto& change : changes) {
    ASSERT_TRUE(WriteFileBytes(path, signedCopy));
    ASSERT_TRUE(WriteFileBytes(other, "other"));
    EXPECT_TRUE(change.attempt()) << change.what << " once released";
    MoveFileExW(moved.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
}

}  // namespace
