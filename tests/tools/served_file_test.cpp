// What the CDN knobs serve in place of a file on disk: the bytes of any range and the
// validators of each kind of copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "demo_bytes.h"
#include "served_file.h"

namespace {

constexpr long long kDiskSize = 1000;
constexpr char kName[] = "pack.zip";

// Each test gets a real file of kDiskSize bytes, described by Make for the code under test.
// Expected builds the same copy independently in memory, so the two can be compared at any offset.
class ServedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "served_file_test.bin";
    disk_.resize(kDiskSize);
    // The label differs from the one Expected uses for the grown part, so the two parts come from
    // separately labelled data.
    FillDemoBytes("on disk", 0, disk_.data(), disk_.size());
    FILE* file = fopen(path_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(disk_.data(), 1, disk_.size(), file), disk_.size());
    fclose(file);
  }
  void TearDown() override { remove(path_.c_str()); }

  ServedFile Make(long long grow, bool xored, int node = 0) const {
    ServedFile file;
    file.path = path_;
    file.name = kName;
    file.diskSize = kDiskSize;
    file.modified = 1700000000;
    file.grow = grow;
    file.xored = xored;
    file.node = node;
    return file;
  }

  // The whole served file as the knobs define it.
  std::string Expected(long long grow, bool xored) const {
    std::string bytes = disk_;
    std::string extra(static_cast<size_t>(grow), '\0');
    // The grown part is filled from offset 0 of its own label, not from where the disk file ends.
    FillDemoBytes(std::string(kName) + "+grow", 0, extra.data(), extra.size());
    bytes += extra;
    if (xored) {
      // Runs after the extra bytes are appended, so the grown part is changed as well.
      for (char& c : bytes) c = static_cast<char>(c ^ 0x5A);
    }
    return bytes;
  }

  std::string path_;
  std::string disk_;
};

TEST_F(ServedFileTest, AnyRangeOfAnyCopy) {
  const struct {
    long long grow;
    bool xored;
  } copies[] = {{0, false}, {0, true}, {37, false}, {37, true}};
  for (const auto& copy : copies) {
    const ServedFile file = Make(copy.grow, copy.xored);
    const std::string whole = Expected(copy.grow, copy.xored);
    ASSERT_EQ(ServedSize(file), kDiskSize + copy.grow);
    // Ranges inside the file on disk, across its end, and wholly in the grown part.
    const struct {
      // With grow 37, the range from 990 takes 47 bytes: 10 from disk and 37 grown. With grow 0,
      // the range from 1000 is empty and must still succeed, although it starts at the very end.
      long long offset, length;
    } ranges[] = {{0, 1},
                  {0, ServedSize(file)},
                  {999, 1},
                  {500, ServedSize(file) - 500},
                  {990, copy.grow + 10},
                  {kDiskSize, copy.grow},
                  {ServedSize(file) - 1, 1}};
    for (const auto& range : ranges) {
      std::string out(static_cast<size_t>(range.length), '\0');
      ASSERT_TRUE(ReadServedBytes(file, range.offset, out.data(), out.size()))
          << copy.grow << " " << copy.xored << " at " << range.offset;
      EXPECT_EQ(out, whole.substr(range.offset, range.length))
          << copy.grow << " " << copy.xored << " at " << range.offset;
    }
    char byte = 0;
    // One byte at the end fails where an empty read there succeeds.
    EXPECT_FALSE(ReadServedBytes(file, ServedSize(file), &byte, 1));
    EXPECT_FALSE(ReadServedBytes(file, -1, &byte, 1));
    std::string past(20, '\0');
    // Only 10 of the 20 bytes exist, so the read must fail rather than return a short answer.
    EXPECT_FALSE(ReadServedBytes(file, ServedSize(file) - 10, past.data(), past.size()));
  }
  // The replaced file is not the original anywhere, byte by byte.
  std::string xored(kDiskSize, '\0');
  ASSERT_TRUE(ReadServedBytes(Make(0, true), 0, xored.data(), xored.size()));
  for (size_t i = 0; i < xored.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(xored[i] ^ disk_[i]), 0x5A) << i;
  }
}

TEST_F(ServedFileTest, MissingFileIsAFailureNotGeneratedBytes) {
  ServedFile file = Make(10, false);
  // The size fields still describe a full file, so only opening or reading it can reveal that it
  // is gone.
  file.path += ".gone";
  char bytes[4] = {};
  EXPECT_FALSE(ReadServedBytes(file, 0, bytes, sizeof bytes));
}

TEST_F(ServedFileTest, EachCopyHasItsOwnValidators) {
  // The plain file keeps the validators clients have already stored.
  std::string etag;
  std::string lastModified;
  ServedValidators(Make(0, false), 3, &etag, &lastModified);
  // The tag holds the size and modification time in hex, then the generation: 1000 is 3e8 and
  // 1700000000 is 6553f100.
  EXPECT_EQ(etag, "\"3e8-6553f100-3\"");
  // The modification time is 22:13:20; generation 3 moves it on by three seconds.
  EXPECT_EQ(lastModified, "Tue, 14 Nov 2023 22:13:23 GMT");

  std::vector<std::string> etags;
  std::vector<std::string> dates;
  // Two nodes, two variants, two sizes and two generations make 16 copies.
  for (int node : {0, 1}) {
    for (bool xored : {false, true}) {
      for (long long grow : {0LL, 37LL}) {
        for (int generation : {0, 1}) {
          ServedValidators(Make(grow, xored, node), generation, &etag, &lastModified);
          etags.push_back(etag);
          dates.push_back(lastModified);
        }
      }
    }
  }
  for (size_t i = 0; i < etags.size(); ++i) {
    for (size_t j = i + 1; j < etags.size(); ++j) {
      EXPECT_NE(etags[i], etags[j]) << i << " " << j;
      // HTTP dates have whole seconds, so every combination has to land on a different second, not
      // merely on a different tag.
      EXPECT_NE(dates[i], dates[j]) << i << " " << j;
    }
  }
}

}  // namespace
