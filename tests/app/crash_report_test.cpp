// What the crash reporter reads and tells: the exception of a minidump, its argument, and the
// summary a user copies for support.
#include "crash_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

template <typename T>
void Put(std::string* bytes, size_t offset, T value) {
  if (bytes->size() < offset + sizeof(T)) bytes->resize(offset + sizeof(T));
  std::memcpy(bytes->data() + offset, &value, sizeof(T));
}

// A minidump with a thread-list stream, then an exception stream at exceptionAt.
std::string Minidump(uint32_t code, uint64_t address, uint32_t exceptionAt = 64,
                     uint32_t exceptionSize = 168) {
  std::string bytes(exceptionAt + 168, '\0');
  Put<uint32_t>(&bytes, 0, 0x504D444D);
  Put<uint32_t>(&bytes, 4, 0xA793);
  Put<uint32_t>(&bytes, 8, 2);    // streams
  Put<uint32_t>(&bytes, 12, 32);  // directory
  Put<uint32_t>(&bytes, 20, 1800000000);
  Put<uint32_t>(&bytes, 32, 3);  // thread list, elsewhere
  Put<uint32_t>(&bytes, 36, 4);
  Put<uint32_t>(&bytes, 40, 56);
  Put<uint32_t>(&bytes, 44, 6);  // the exception stream
  Put<uint32_t>(&bytes, 48, exceptionSize);
  Put<uint32_t>(&bytes, 52, exceptionAt);
  Put<uint32_t>(&bytes, exceptionAt, 0x1234);  // thread id
  Put<uint32_t>(&bytes, exceptionAt + 8, code);
  Put<uint64_t>(&bytes, exceptionAt + 24, address);
  return bytes;
}

TEST(CrashReport, ReadsTheExceptionOfAMinidump) {
  DumpException read;
  ASSERT_TRUE(ReadDumpException(Minidump(0xC0000005, 0x140001A2B), &read));
  EXPECT_EQ(read.code, 0xC0000005u);
  EXPECT_EQ(read.address, 0x140001A2Bull);
  EXPECT_EQ(read.writtenAt, 1800000000u);
}

TEST(CrashReport, DumpsThatAreNotWholeGiveNoException) {
  std::string wrongSignature = Minidump(1, 2);
  wrongSignature[0] = 'X';
  std::string noException = Minidump(1, 2);
  Put<uint32_t>(&noException, 44, 7);
  std::string streamsPastTheEnd = Minidump(1, 2);
  Put<uint32_t>(&streamsPastTheEnd, 8, 0xFFFFFFFF);
  Put<uint32_t>(&streamsPastTheEnd, 44, 7);
  std::string streamPastTheEnd = Minidump(1, 2);
  Put<uint32_t>(&streamPastTheEnd, 52, 0xFFFFFFF0);
  const std::string cases[] = {
      "",
      "MDMP",
      wrongSignature,
      noException,
      streamsPastTheEnd,
      streamPastTheEnd,
      Minidump(1, 2, 64).substr(0, 64 + 100),  // cut inside the stream
      Minidump(1, 2, 64, 16),                  // a stream too small for the record
  };
  for (const std::string& bytes : cases) {
    DumpException read;
    EXPECT_FALSE(ReadDumpException(bytes, &read)) << bytes.size() << " bytes";
  }
}

TEST(CrashReport, TheDumpPathIsTheAbsoluteDmpFileAfterTheFirstComma) {
  const struct {
    const wchar_t* argument;
    const wchar_t* path;
  } cases[] = {
      {L"quillfent.ini,C:\\Users\\A B\\Korvessa\\CrashDumps\\Client_1-2_3-4-5.dmp",
       L"C:\\Users\\A B\\Korvessa\\CrashDumps\\Client_1-2_3-4-5.dmp"},
      {L"quillfent.ini,C:\\dumps,with comma\\x.DMP", L"C:\\dumps,with comma\\x.DMP"},
      {L"quillfent.ini,Client_1-2_3-4-5.dmp", L""},  // relative: no telling where
      {L"quillfent.ini,\\\\server\\share\\x.dmp", L""},
      {L"quillfent.ini,C:\\Windows\\notepad.exe", L""},
      {L"C:\\x.dmp", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DumpPathFromArgument(c.argument), c.path);
  }
}

TEST(CrashReport, TheSummaryNamesVersionTimeExceptionFilesAndTheLogsLastLines) {
  CrashFacts facts;
  facts.version = "1.0.1.0";
  facts.time = "2026-12-16 19:40:12";
  facts.hasException = true;
  facts.exception.code = 0xC0000005;
  facts.exception.address = 0x140001A2B;
  facts.dumpPath = "C:\\Users\\a\\AppData\\Local\\Korvessa\\CrashDumps\\Client_12-16_19-40-12.dmp";
  facts.logPath = "C:\\Users\\a\\AppData\\Local\\Korvessa\\logs\\korvessa.log";
  facts.logTail = {"2026-12-16 19:40:01.000 [start] Korvessa version 1011",
                   "2026-12-16 19:40:11.500 [download] maps.rar started from vendor.test"};
  const std::string summary = FormatCrashSummary(facts);
  for (const char* part :
       {"1.0.1.0", "2026-12-16 19:40:12", "0xC0000005", "0x0000000140001A2B",
        "Client_12-16_19-40-12.dmp", "logs\\korvessa.log", "[start] Korvessa version 1011",
        "maps.rar started from vendor.test\r\n"}) {
    EXPECT_NE(summary.find(part), std::string::npos) << part << "\n" << summary;
  }

  CrashFacts bare;
  bare.version = "1.0.1.0";
  const std::string without = FormatCrashSummary(bare);
  EXPECT_NE(without.find("问题记录未能读取"), std::string::npos) << without;
  EXPECT_NE(without.find("没有日志"), std::string::npos) << without;
}

}  // namespace
