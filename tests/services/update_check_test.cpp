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

class UpdateCheck : public ServicesTest {
 protected:
  TempFolder folder;
  ClientContext context{folder.File(L"client.exe").c_str()};
  std::string stub = ReadFileBytes(ProgramFolder() + L"updater_stub.exe");
  std::string oldUpdater = stub + "old updater";
  std::string newUpdater = stub + "new updater";
  std::wstring updaterPath = folder.File(L"AutoUpdater.exe");
  std::wstring recordPath = folder.File(L"updater_record.txt");

  void SetUp() override {
    ServicesTest::SetUp();
    ASSERT_FALSE(stub.empty());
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

  // Serves the new updater and returns its url as the reply lists it: "/" and the file, since
  // the baseurl loses its trailing "/".
  std::string ServeNewUpdater() {
    const std::string file = Unique("AutoUpdater.exe");
    EXPECT_TRUE(WriteServedFile(file, newUpdater));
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
  EXPECT_EQ(ReadFileBytes(recordPath), "gameTools.ini\n");
  EXPECT_EQ(ReadFileBytes(updaterPath), oldUpdater);
}

TEST_F(UpdateCheck, ListedUpdaterIsReplacedAndStarted) {
  for (const char* spelling : {"AutoUpdater.exe", "autoupdater.exe"}) {
    DeleteFileW(recordPath.c_str());
    ASSERT_TRUE(WriteFileBytes(updaterPath, oldUpdater));
    ASSERT_TRUE(Check(Listing(spelling, ServeNewUpdater(), Hex(CrcOf(newUpdater)))));
    EXPECT_EQ(ReadFileBytes(updaterPath), newUpdater) << spelling;
    EXPECT_EQ(ReadFileBytes(recordPath), "gameTools.ini\n");
    ExpectNoTemporaryFiles();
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
