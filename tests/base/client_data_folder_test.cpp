#include "client_data_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "denied_folder.h"
#include "local_app_data.h"
#include "temp_folder.h"

namespace {

std::wstring WindowsFolder() {
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows, length);
}

// The folder follows the user's known-folder record, not the variable, and a record set to a
// folder the client must not write as administrator, or one the user could not, gives none.
TEST(ClientDataFolder, FollowsTheKnownFolderAndRefusesSystemFolders) {
  TempFolder root;
  const std::wstring plain = root.File(L"\x7528\x6237 x");
  ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
  const std::wstring windows = WindowsFolder();
  ASSERT_FALSE(windows.empty());
  const std::wstring denied = root.File(L"not the user's");
  ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
  ASSERT_TRUE(DenyMakingFilesIn(denied));
  const struct {
    std::wstring record;
    std::wstring folder;
  } cases[] = {
      {plain, plain + L"\\Korvessa\\"},
      {plain + L"\\", plain + L"\\Korvessa\\"},
      {windows, L""},
      {windows + L"\\System32", L""},
      {L"C:\\Program Files", L""},
      {L"C:\\ProgramData", L""},
      // Leads into the Windows folder (the harness's link: a junction on Windows).
      {L"C:\\korvessa-links\\into-windows", L""},
      {root.File(L"missing"), L""},
      // One the user could not write without the client's elevation.
      {denied, L""},
  };
  wchar_t variable[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"LOCALAPPDATA", variable, MAX_PATH);
  SetEnvironmentVariableW(L"LOCALAPPDATA", plain.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.record));
    LocalAppDataRedirect record(c.record);
    EXPECT_EQ(ClientDataFolder(), c.folder);
    EXPECT_EQ(SupportLogFolder(), c.folder.empty() ? c.folder : c.folder + L"logs\\");
  }
  // With the record put back, the variable alone moves nothing.
  EXPECT_NE(ClientDataFolder(), plain + L"\\Korvessa\\");
  EXPECT_FALSE(ClientDataFolder().empty());
  SetEnvironmentVariableW(L"LOCALAPPDATA", variable);
}

}  // namespace
