#include "support_log_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// LOCALAPPDATA as a case sets it, put back afterwards for the other tests.
class ScopedLocalAppData {
 public:
  explicit ScopedLocalAppData(const wchar_t* value) {
    wchar_t old[32767];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 32767);
    hadValue_ = length > 0 && length < 32767;
    if (hadValue_) old_.assign(old, length);
    SetEnvironmentVariableW(L"LOCALAPPDATA", value);
  }
  ~ScopedLocalAppData() {
    SetEnvironmentVariableW(L"LOCALAPPDATA", hadValue_ ? old_.c_str() : nullptr);
  }
  ScopedLocalAppData(const ScopedLocalAppData&) = delete;
  ScopedLocalAppData& operator=(const ScopedLocalAppData&) = delete;

 private:
  bool hadValue_ = false;
  std::wstring old_;
};

TEST(SupportLogFolder, FollowsLocalAppData) {
  const std::wstring tooLong = L"C:\\" + std::wstring(MAX_PATH, L'a');
  const struct {
    const wchar_t* value;
    std::wstring folder;
  } cases[] = {
      {L"C:\\Users\\u\\AppData\\Local", L"C:\\Users\\u\\AppData\\Local\\Korvessa\\logs\\"},
      {L"C:\\Users\\u\\AppData\\Local\\", L"C:\\Users\\u\\AppData\\Local\\Korvessa\\logs\\"},
      {L"D:\\\x7528\x6237 x\\Local", L"D:\\\x7528\x6237 x\\Local\\Korvessa\\logs\\"},
      {L"", L""},
      {nullptr, L""},
      {tooLong.c_str(), L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    ScopedLocalAppData value(c.value);
    EXPECT_EQ(SupportLogFolder(), c.folder);
  }
}

}  // namespace
