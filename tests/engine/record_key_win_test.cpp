#include "record_key.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "local_app_data.h"
#include "temp_folder.h"

namespace {

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Made once in the user's data folder and read back the same. A data folder the user moved
// through a link (the harness's prefix link, a junction to another drive on Windows) is followed
// where it leads; one that leads into a system folder gets no key, and nothing is made there.
TEST(RecordKey, LivesInTheDataFolderWhereItLedAndNeverInASystemFolder) {
  TempFolder root;
  {
    LocalAppDataRedirect record(root.Path());
    std::string first;
    ASSERT_TRUE(LoadEngineRecordKey(&first));
    EXPECT_EQ(first.size(), 32u);
    EXPECT_TRUE(Exists(root.File(L"Korvessa\\engine.key")));
    std::string again;
    ASSERT_TRUE(LoadEngineRecordKey(&again));
    EXPECT_EQ(again, first);
  }

  std::wstring base = root.Path();
  base.pop_back();
  const std::wstring name = base.substr(base.find_last_of(L'\\') + 1);
  const std::wstring target = L"C:\\korvessa-links-target\\" + name;
  ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
  {
    LocalAppDataRedirect record(L"C:\\korvessa-links\\into-elsewhere\\" + name);
    std::string key;
    EXPECT_TRUE(LoadEngineRecordKey(&key));
    EXPECT_TRUE(Exists(target + L"\\Korvessa\\engine.key")) << "made where the link leads";
    std::string again;
    EXPECT_TRUE(LoadEngineRecordKey(&again));
    EXPECT_EQ(again, key);
  }
  DeleteFileW((target + L"\\Korvessa\\engine.key").c_str());
  RemoveDirectoryW((target + L"\\Korvessa").c_str());
  RemoveDirectoryW(target.c_str());

  {
    LocalAppDataRedirect record(L"C:\\korvessa-links\\into-windows\\" + name);
    std::string key;
    EXPECT_FALSE(LoadEngineRecordKey(&key));
    EXPECT_FALSE(Exists(L"C:\\windows\\" + name)) << "a folder was made in a system folder";
  }
}

}  // namespace
