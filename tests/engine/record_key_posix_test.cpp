#include "record_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A new account's home has no ~/.local: the key is made there all the same, once, and read
// back the same.
TEST(RecordKey, IsMadeInAHomeWithoutItsFoldersAndReadBack) {
  char pattern[] = "/tmp/korvessa-home-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  const char* before = getenv("HOME");
  const bool hadHome = before != nullptr;
  const std::string saved = hadHome ? before : "";
  setenv("HOME", home.c_str(), 1);
  std::string first, again;
  const bool made = LoadEngineRecordKey(&first);
  const bool read = LoadEngineRecordKey(&again);
  struct stat info {};
  const bool stored = stat((home + "/.local/share/korvessa/engine.key").c_str(), &info) == 0;
  if (hadHome) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  std::filesystem::remove_all(home);
  ASSERT_TRUE(made);
  EXPECT_EQ(first.size(), 32u);
  ASSERT_TRUE(read);
  EXPECT_EQ(again, first);
  EXPECT_TRUE(stored);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the key is the user's alone";
}

}  // namespace
