// Whether the user could write a folder without the client's elevation: judged on the folder's
// own security, against the unelevated token where there is one.
#include "user_access.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "denied_folder.h"
#include "temp_folder.h"

namespace {

TEST(UserCouldWriteIn, FoldersTheUserMayMakeFilesInOnly) {
  TempFolder root;
  const std::wstring denied = root.File(L"denied");
  ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
  ASSERT_TRUE(DenyMakingFilesIn(denied));
  ASSERT_TRUE(WriteFileBytes(root.File(L"file"), "x"));
  const struct {
    std::wstring folder;
    bool writable;
  } cases[] = {
      {root.Path(), true},
      {root.Path().substr(0, root.Path().size() - 1), true},
      {denied, false},
      {root.File(L"file"), false},
      {root.File(L"missing"), false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserCouldWriteIn(c.folder), c.writable) << Narrow(c.folder);
  }
}

}  // namespace
