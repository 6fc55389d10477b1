// Whether a path is what the system resolves it to: a table of links, spellings and lengths.
#include "reached_by_own_path.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(ReachedByItsOwnPath, LinksSpellingsAndLengths) {
  char pattern[] = "/tmp/korvessa-own-path-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  fs::create_directories(base + "/folder/inner");
  fs::create_directories(base + "/elsewhere/deeper");
  std::ofstream(base + "/folder/plain.ini") << "x";
  std::ofstream(base + "/elsewhere/theirs.ini") << "theirs";
  fs::create_symlink(base + "/elsewhere/theirs.ini", base + "/folder/linked.ini");
  fs::create_directory_symlink(base + "/elsewhere/deeper", base + "/folder/into-elsewhere");
  const std::string tooLong = base + "/" + std::string(5000, 'a');
  const struct {
    std::string path;
    bool reached;
  } cases[] = {
      {base + "/folder", true},
      {base + "/folder/plain.ini", true},
      {base + "/folder/", true},
      {base + "//folder/./inner", true},
      {base + "/folder/inner/..", true},
      {base + "/folder/linked.ini", false},
      {base + "/folder/into-elsewhere", false},
      {base + "/folder/into-elsewhere/", false},
      {base + "/elsewhere/deeper/../theirs.ini", true},
      // ".." after a link leads to the parent of where the link leads, not to "folder".
      {base + "/folder/into-elsewhere/../plain.ini", false},
      {base + "/folder/missing", false},
      {tooLong, false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ReachedByItsOwnPath(c.path.c_str()), c.reached) << c.path;

  // A relative path is taken from the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(base + "/folder");
  EXPECT_TRUE(ReachedByItsOwnPath("plain.ini"));
  EXPECT_TRUE(ReachedByItsOwnPath("./inner/../plain.ini"));
  EXPECT_FALSE(ReachedByItsOwnPath("linked.ini"));
  EXPECT_FALSE(ReachedByItsOwnPath("into-elsewhere"));
  fs::current_path(before);
  fs::remove_all(base);
}

}  // namespace
