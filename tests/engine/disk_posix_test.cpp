// The POSIX file layer's renames last through a power cut: after each, the folder that holds the
// new name (and the one that lost the old name, when another) is synced, and synced after the
// rename, not before. Every fsync of this program comes here first: a sync of a folder notes the
// names the folder held at that moment, which is what the disk then keeps. renameat2 can be made
// to fail as on a file system without RENAME_NOREPLACE, so the fallback through a hard link is
// tested too.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "disk.h"

namespace {

std::mutex g_syncedLock;
// Each folder synced, with the names it held when it was.
std::vector<std::pair<std::string, std::set<std::string>>> g_synced;
std::atomic<bool> g_noRenameFlag{false};
std::atomic<int> g_refusedRenames{0};

std::set<std::string> NamesIn(int fd) {
  std::set<std::string> names;
  const int copy = dup(fd);
  DIR* folder = fdopendir(copy);
  if (folder == nullptr) return names;
  rewinddir(folder);
  while (const dirent* entry = readdir(folder)) names.insert(entry->d_name);
  closedir(folder);
  return names;
}

std::string PathOf(int fd) {
  char path[4096];
  const ssize_t length =
      readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto system = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    std::lock_guard<std::mutex> hold(g_syncedLock);
    g_synced.emplace_back(PathOf(fd), NamesIn(fd));
  }
  return system(fd);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) {
  static const auto system =
      reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(
          dlsym(RTLD_NEXT, "renameat2"));
  if (g_noRenameFlag) {
    ++g_refusedRenames;
    errno = EINVAL;
    return -1;
  }
  return system(fromFolder, from, toFolder, to, flags);
}

namespace {

namespace fs = std::filesystem;

class DiskPosix : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("disk_posix_test-" + std::to_string(getpid()));
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
    root_ = fs::canonical(root_);
    std::lock_guard<std::mutex> hold(g_syncedLock);
    g_synced.clear();
  }
  void TearDown() override {
    g_noRenameFlag = false;
    fs::remove_all(root_);
  }

  // Whether folder was synced at a moment when it held present and no longer held absent.
  static bool SyncedWith(const fs::path& folder, const std::string& present,
                         const std::string& absent) {
    std::lock_guard<std::mutex> hold(g_syncedLock);
    for (const auto& [path, names] : g_synced) {
      if (path == folder.string() && names.count(present) && !names.count(absent)) return true;
    }
    return false;
  }

  fs::path root_;
};

TEST_F(DiskPosix, ASafelyWrittenFileIsInItsSyncedFolder) {
  const fs::path record = root_ / "a" / "file.kvresume";
  ASSERT_TRUE(WriteFileSafely(record.u16string(), "record"));
  EXPECT_TRUE(SyncedWith(root_ / "a", "file.kvresume", "file.kvresume.tmp"));
}

TEST_F(DiskPosix, ARenamedFileIsInItsSyncedFolder) {
  const struct {
    const char* name;
    bool withoutRenameFlag;
    const char* toFolder;
  } cases[] = {
      {"renameat2 in one folder", false, "a"},
      {"a hard link in one folder", true, "a"},
      {"renameat2 into another folder", false, "b"},
      {"a hard link into another folder", true, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(g_syncedLock);
      g_synced.clear();
    }
    const fs::path from = root_ / "a" / "file.kvpart";
    const fs::path to = root_ / c.toFolder / "file.bin";
    std::ofstream(from) << "bytes";
    g_noRenameFlag = c.withoutRenameFlag;
    g_refusedRenames = 0;
    bool targetExists = true;
    ASSERT_TRUE(RenameWithoutReplacing(from.u16string(), to.u16string(), &targetExists));
    g_noRenameFlag = false;
    EXPECT_EQ(g_refusedRenames.load(), c.withoutRenameFlag ? 1 : 0) << "the way asked for";
    EXPECT_FALSE(targetExists);
    EXPECT_TRUE(SyncedWith(to.parent_path(), "file.bin", "file.kvpart"));
    EXPECT_TRUE(SyncedWith(from.parent_path(), ".", "file.kvpart"))
        << "the folder that lost the old name";
    fs::remove(to);
  }
}

}  // namespace
