#include "publisher_signature.h"

#include <gtest/gtest.h>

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

TEST(PublisherSignature, CheckedFileCannotBeWrittenUntilReleasedButCanBeMoved) {
  TempFolder folder;
  const std::wstring path = folder.File(L"AutoUpdater.exe");
  const std::wstring moved = folder.File(L"moved.exe");
  ASSERT_TRUE(WriteFileBytes(path, Fixture(L"updater_new_publisher.exe")));
  {
    const CheckedFile checked = CheckPublisherSignature(path.c_str(), kUpdaterPublisherKeySha256);
    ASSERT_TRUE(checked);
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_TRUE(MoveFileExW(path.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING));
  }
  EXPECT_TRUE(WriteFileBytes(moved, "released"));
}

}  // namespace
