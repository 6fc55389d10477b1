// Which names the client may write by name as administrator: only a plain file of one name in a
// folder reached by its own path, or a name nothing has yet.
#include "plain_folder.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(PlainFileTarget, NoLinkOfAnyKindOnTheWay) {
  char pattern[] = "/tmp/korvessa-plain-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path base = pattern;
  fs::create_directories(base / "folder");
  fs::create_directories(base / "elsewhere");
  std::ofstream(base / "folder" / "plain.ini") << "x";
  std::ofstream(base / "elsewhere" / "theirs.ini") << "theirs";
  fs::create_symlink(base / "elsewhere" / "theirs.ini", base / "folder" / "linked.ini");
  fs::create_hard_link(base / "elsewhere" / "theirs.ini", base / "folder" / "hard.ini");
  fs::create_directory_symlink(base / "elsewhere", base / "into-elsewhere");
  fs::create_directories(base / "folder" / "a folder.ini");
  const struct {
    fs::path path;
    bool plain;
  } cases[] = {
      {base / "folder" / "plain.ini", true},
      {base / "folder" / "not there yet.ini", true},
      {base / "folder" / "linked.ini", false},
      {base / "folder" / "hard.ini", false},
      {base / "into-elsewhere" / "theirs.ini", false},
      {base / "into-elsewhere" / "not there yet.ini", false},
      {base / "missing" / "not there yet.ini", false},
      {base / "folder" / "a folder.ini", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileTarget(c.path), c.plain) << c.path;
  fs::remove_all(base);
}

}  // namespace
