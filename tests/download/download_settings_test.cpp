// The [download] section of gameTools.ini as the client reads and keeps it: maxRunning written
// back when it is missing, not a number or out of range, and the speed limit kept for the next
// run.
#include "download_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "temp_folder.h"

namespace {

std::wstring Stored(const std::wstring& ini, const wchar_t* key) {
  wchar_t text[32] = L"";
  GetPrivateProfileStringW(L"download", key, L"(none)", text, 32, ini.c_str());
  return text;
}

TEST(DownloadSettings, MaxRunningIsWrittenBackAndTheSpeedLimitKept) {
  const struct {
    const char* file;
    int maxRunning;
  } cases[] = {
      {"[soft]\r\nid=150\r\n", 3},              // missing: the default, written back
      {"[download]\r\nmaxRunning=42\r\n", 3},   // out of range
      {"[download]\r\nmaxRunning=two\r\n", 3},  // not a number
      {"[download]\r\nmaxRunning=0\r\n", 0},    // no limit, as the user set it
      {"[download]\r\nmaxRunning=10\r\n", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder folder;
    const std::wstring ini = folder.File(L"gameTools.ini");
    ASSERT_TRUE(WriteFileBytes(ini, c.file));
    const DownloadSettings settings = LoadDownloadSettings(ini.c_str());
    EXPECT_EQ(settings.maxRunning, c.maxRunning);
    EXPECT_EQ(Stored(ini, L"maxRunning"), std::to_wstring(c.maxRunning));
    EXPECT_EQ(settings.speedLimitKiB, 0);

    RememberSpeedLimit(ini.c_str(), 512);
    EXPECT_EQ(LoadDownloadSettings(ini.c_str()).speedLimitKiB, 512) << "kept for the next run";
  }
}

}  // namespace
