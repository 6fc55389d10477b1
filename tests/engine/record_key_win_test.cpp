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

// Made once in the user's data folder and read back the same; a data folder that leads
// elsewhere through a link (the harness's prefix link, a junction on Windows) gets no key and
// nothing made where it leads, so no record is written or trusted.
TEST(RecordKey, LivesInTheDataFolderAndNeverThroughALink) {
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
    EXPECT_FALSE(LoadEngineRecordKey(&key));
    EXPECT_FALSE(Exists(target + L"\\Korvessa")) << "a folder was made through the link";
  }
  RemoveDirectoryW((target + L"\\Korvessa").c_str());
  RemoveDirectoryW(target.c_str());
}

}  // namespace
