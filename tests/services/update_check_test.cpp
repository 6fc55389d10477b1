#include "update_check.h"

#include <gtest/gtest.h>

#include <string>

#include "crc32.h"
#include "services_fixture.h"
#include "temp_folder.h"

namespace {

unsigned CrcOf(const std::string& bytes) {
  return Crc32(bytes.data(), static_cast<unsigned>(bytes.size()));
}

std::string Hex(unsigned value) {
  char text[16];
  snprintf(text, sizeof text, "%x", value);
  return text;
}

std::wstring MadeFolder(const std::wstring& path) {
  CreateDirectoryW(path.c_str(), nullptr);
  return path;
}

class UpdateCheck : public ServicesTest {
 protected:
  TempFolder root;
  // With a space, so an argument or folder handed over unquoted would fall apart.
  std::wstring folder = MadeFolder(root.File(L"client folder\\"));
  ClientContext context{(folder + L"client.exe").c_str()};
  // The stub updater with "old updater" or "new updater" after it, signed by the publisher the
  // build pins.
  std::string oldUpdater = Fixture(L"updater_old_publisher.exe");
  std::string newUpdater = Fixture(L"updater_new_publisher.exe");
  std::wstring updaterPath = folder + L"AutoUpdater.exe";
  std::wstring recordPath = folder + L"updater_record.txt";

  void SetUp() override {
    ServicesTest::SetUp();
    ASSERT_FALSE(oldUpdater.empty());
    ASSERT_FALSE(newUpdater.empty());
    context.SoftId = 150;
    context.Version = 1011;
  }

  // A reply of version 1012 listing files (a JSON array text), served under a doc knob; runs
  // the check and returns whether the updater was started.
  bool Check(const std::string& files, int version = 1012, const std::string& baseurl = "",
             const std::string& knobs = "") {
    const std::string name = Unique("version" + std::to_string(++documents_));
    const std::string base = baseurl.empty() ? Base() + "files/" : baseurl;
    const std::string document = R"({"status":"SUCCESS","version":)" + std::to_string(version) +
                                 R"(,"baseurl":")" + base + R"(","files":)" + files + "}";
    EXPECT_TRUE(WriteDocument(name, document));
    UseBase("doc=" + name + (knobs.empty() ? "" : "," + knobs));
    CheckForUpdate(context);
    // The updater is started, not waited for.
    for (int i = 0; i < 60 && !FileExists(recordPath); ++i) Sleep(50);
    return FileExists(recordPath);
  }

  std::string Listing(const std::string& name, const std::string& url, const std::string& crc) {
    return R"([{"name":")" + name + R"(","url":")" + url + R"(","crc32":")" + crc + R"("}])";
  }

  static std::string Fixture(const wchar_t* name) { return ReadFileBytes(ProgramFolder() + name); }

  // What a started updater records: the client's folder as its current folder and the full
  // path of the configuration file as its one argument.
  std::string StartedRecord() const {
    return Narrow(folder.substr(0, folder.size() - 1)) + "\n" + Narrow(context.ConfigPath) + "\n";
  }

  // Serves a copy (the new updater unless given) and returns its url as the reply lists it:
  // "/" and the file, since the baseurl loses its trailing "/".
  std::string ServeNewUpdater(const std::string& copy = std::string()) {
    const std::string file = Unique("AutoUpdater.exe");
    EXPECT_TRUE(WriteServedFile(file, copy.empty() ? newUpdater : copy));
    return "/" + file;
  }

  void ExpectNoTemporaryFiles() {
    EXPECT_FALSE(FileExists(updaterPath + L"_willdel"));
    EXPECT_FALSE(FileExists(updaterPath + L"_backup"));
  }

 private:
  int documents_ = 0;
};

TEST_F(UpdateCheck, SameVersionDoesNothing) {
  ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
  EXPECT_FALSE(Check("[]", 1011));
  EXPECT_FALSE(Check("[]", 7));
}

TEST_F(UpdateCheck, NewerVersionWithoutUpdaterEntryStartsTheExistingUpdater) {
  ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
  // A spelling that differs only in letter case is not the updater.
  ASSERT_TRUE(Check(Listing("AUTOUPDATER.EXE", ServeNewUpdater(), Hex(CrcOf(newUpdater)))));
  EXPECT_EQ(ReadFileBytes(recordPath), StartedRecord());
  EXPECT_EQ(ReadFileBytes(updaterPath), oldUpdater);
}

TEST_F(UpdateCheck, ListedUpdaterIsReplacedAndStarted) {
  for (const char* spelling : {"AutoUpdater.exe", "autoupdater.exe"}) {
    DeleteFileW(recordPath.c_str());
    ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
    ASSERT_TRUE(Check(Listing(spelling, ServeNewUpdater(), Hex(CrcOf(newUpdater)))));
    EXPECT_EQ(ReadFileBytes(updaterPath), newUpdater) << spelling;
    EXPECT_EQ(ReadFileBytes(recordPath), StartedRecord());
    ExpectNoTemporaryFiles();
  }
}

// The client runs elevated: whatever the reply and the download say, only a program the pinned
// publisher signed is moved into place or started.
TEST_F(UpdateCheck, CopyNotSignedByThePublisherKeepsTheOldUpdaterAndStartsNothing) {
  std::string changed = newUpdater;
  changed[changed.size() / 2] ^= 1;
  const struct {
    const char* what;
    std::string copy;
  } cases[] = {
      {"unsigned", Fixture(L"updater_new_unsigned.exe")},
      {"signed by another publisher of the trusted CA",
       Fixture(L"updater_new_other_publisher.exe")},
      {"signed by the publisher's name under an unknown CA",
       Fixture(L"updater_new_unknown_ca_publisher.exe")},
      {"one byte changed after signing", changed},
      {"signature cut off", newUpdater.substr(0, newUpdater.size() - 100)},
  };
  for (const auto& bad : cases) {
    ASSERT_GT(bad.copy.size(), 1000u) << bad.what;
    ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
    EXPECT_FALSE(Check(Listing("AutoUpdater.exe", ServeNewUpdater(bad.copy), Hex(CrcOf(bad.copy)))))
        << bad.what;
    EXPECT_EQ(ReadFileBytes(updaterPath), oldUpdater) << bad.what;
    ExpectNoTemporaryFiles();
  }
}

TEST_F(UpdateCheck, ExistingUpdaterNotSignedByThePublisherIsNotStarted) {
  for (const wchar_t* fixture : {L"updater_old_unsigned.exe", L"updater_old_other_publisher.exe"}) {
    ASSERT_TRUE(WriteFileBytes(updaterPath, Fixture(fixture)));
    EXPECT_FALSE(Check("[]")) << Narrow(fixture);
  }
}

TEST_F(UpdateCheck, CurrentUpdaterIsLeftAloneAndNotStarted) {
  ASSERT_TRUE(WriteFileBytes(updaterPath, newUpdater));
  EXPECT_FALSE(Check(Listing("AutoUpdater.exe", ServeNewUpdater(), Hex(CrcOf(newUpdater)))));
  const Json::Value logged = Logged();
  ASSERT_EQ(logged.size(), 1u) << "nothing downloaded";
  EXPECT_EQ(logged[0]["service"].asString(), "queryversion");
}

TEST_F(UpdateCheck, FailedDownloadKeepsTheOldUpdaterAndStartsNothing) {
  ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
  const std::string file = ServeNewUpdater();
  // A wrong CRC, then a server error for the file.
  EXPECT_FALSE(Check(Listing("AutoUpdater.exe", file, Hex(CrcOf(newUpdater) + 1))));
  EXPECT_FALSE(Check(Listing("AutoUpdater.exe", file, Hex(CrcOf(newUpdater))), 1012,
                     Base("status=404") + "files/"));
  EXPECT_EQ(ReadFileBytes(updaterPath), oldUpdater);
  ExpectNoTemporaryFiles();
}

TEST_F(UpdateCheck, MissingLocalUpdaterCannotBeMovedAside) {
  EXPECT_FALSE(Check(Listing("AutoUpdater.exe", ServeNewUpdater(), Hex(CrcOf(newUpdater)))));
  EXPECT_FALSE(FileExists(updaterPath));
  ExpectNoTemporaryFiles();
  const Json::Value logged = Logged();
  ASSERT_EQ(logged.size(), 2u) << "the download is made, then discarded";
}

TEST_F(UpdateCheck, CrcThatReadsAsZero) {
  // An existing updater differs from 0, so the download is written without a check.
  for (const char* crc : {"0", "not hex"}) {
    DeleteFileW(recordPath.c_str());
    ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
    ASSERT_TRUE(Check(Listing("AutoUpdater.exe", ServeNewUpdater(), crc))) << crc;
    EXPECT_EQ(ReadFileBytes(updaterPath), newUpdater);
  }
  // A missing updater counts as current: nothing downloaded or started.
  DeleteFileW(updaterPath.c_str());
  DeleteFileW(recordPath.c_str());
  EXPECT_FALSE(Check(Listing("AutoUpdater.exe", ServeNewUpdater(), "0")));
}

// A body in the clear that carries the failure marker was never checked against the vendor's
// key or the nonce: its version and files start nothing.
TEST_F(UpdateCheck, ReplyInTheClearWithTheFailureMarkerStartsNothing) {
  ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
  const std::string name = Unique("forged");
  ASSERT_TRUE(WriteDocument(
      name, R"({"s":{"status":"FAILED"},"status":"SUCCESS","version":2147483647,"baseurl":")" +
                Base() + R"(files/","files":)" +
                Listing("AutoUpdater.exe", ServeNewUpdater(), Hex(CrcOf(newUpdater))) + "}"));
  UseBase("plain=" + name);
  CheckForUpdate(context);
  for (int i = 0; i < 60 && !FileExists(recordPath); ++i) Sleep(50);
  EXPECT_FALSE(FileExists(recordPath));
  EXPECT_EQ(ReadFileBytes(updaterPath), oldUpdater);
  ExpectNoTemporaryFiles();
}

TEST_F(UpdateCheck, UpdaterOverPlainHttpIsRefused) {
  ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
  std::string plain = server_;
  plain.replace(0, 5, "http");
  EXPECT_FALSE(Check(Listing("AutoUpdater.exe", ServeNewUpdater(), Hex(CrcOf(newUpdater))), 1012,
                     plain + "files/"));
  EXPECT_EQ(ReadFileBytes(updaterPath), oldUpdater);
  EXPECT_EQ(Logged().size(), 1u) << "no download was attempted";
}

TEST(FileCrc32, WholeFileOrZero) {
  TempFolder folder;
  const std::wstring path = folder.File(L"data.bin");
  ASSERT_TRUE(WriteFileBytes(path, "123456789"));
  EXPECT_EQ(FileCrc32(Narrow(path).c_str()), 0xCBF43926u);
  ASSERT_TRUE(WriteFileBytes(path, ""));
  EXPECT_EQ(FileCrc32(Narrow(path).c_str()), 0u);
  EXPECT_EQ(FileCrc32(Narrow(folder.File(L"missing.bin")).c_str()), 0u);
}

}  // namespace
