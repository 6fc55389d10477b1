/*
 * Checks the zip reader on a small archive held in memory: what it reads, what it refuses and how
 * it behaves on cut input. The broken archives are made by changing or shortening copies of the
 * sample. Open judges the structure of the whole, while damage to a single entry shows only when
 * that entry is read.
 */
#include "zip_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin_sample_zip.h"

namespace {

// Each call gives a fresh copy, so a test can patch bytes without changing the sample for the
// others.
std::vector<unsigned char> Sample() {
  return std::vector<unsigned char>(std::begin(kSkinSampleZip), std::end(kSkinSampleZip));
}

std::string Text(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Offset of the first local header whose name is name.
size_t LocalHeaderOf(const std::vector<unsigned char>& zip, const std::string& name) {
  // A local header has 30 fixed bytes before the name, and the bound keeps both inside the
  // archive. The name must match in letter case too. The archive's size is returned when nothing
  // matches.
  for (size_t at = 0; at + 30 + name.size() <= zip.size(); ++at) {
    if (zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 3 && zip[at + 3] == 4 &&
        std::string(zip.begin() + at + 30, zip.begin() + at + 30 + name.size()) == name) {
      return at;
    }
  }
  return zip.size();
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesWhateverTheLetterCase) {
  const auto zip = Sample();
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(zip.data(), zip.size()));
  EXPECT_EQ(archive.EntryCount(), 4u);
  std::vector<unsigned char> contents;
  ASSERT_TRUE(archive.Read("mainwnd.XML", &contents));
  EXPECT_EQ(Text(contents), R"(<Window size="1000,800"><VerticalLayout/></Window>)");
  ASSERT_TRUE(archive.Read("FONTS.xml", &contents));
  // Searching backwards from position 0 can match only at the start, so this tests the prefix
  // alone.
  EXPECT_EQ(Text(contents).rfind("<Font id=\"0\"", 0), 0u);
  ASSERT_TRUE(archive.Read("IMAGE/bg.png", &contents));
  // The picture entry holds the values 0 to 255 repeated 40 times, 10240 bytes in all. The ASSERT
  // in the loop stops at the first wrong byte.
  ASSERT_EQ(contents.size(), 256u * 40);
  for (size_t i = 0; i < contents.size(); ++i) ASSERT_EQ(contents[i], i % 256) << i;
  ASSERT_TRUE(archive.Read("empty.txt", &contents));
  // An empty entry is a success, and the picture bytes from the previous read must be gone from
  // the reused vector.
  EXPECT_TRUE(contents.empty());
  EXPECT_FALSE(archive.Read("missing.xml", &contents));
  // A folder that appears only as part of an entry's name is not an entry.
  EXPECT_FALSE(archive.Contains("image"));
}

TEST(ZipArchive, RefusesWhatItCannotTrust) {
  ZipArchive archive;
  std::vector<unsigned char> contents;
  const std::vector<unsigned char> notZip = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
  EXPECT_FALSE(archive.Open(notZip.data(), notZip.size()));
  EXPECT_FALSE(archive.Open(nullptr, 0));

  // A flipped byte inside deflated data fails the inflation or the CRC.
  auto damaged = Sample();
  // Skips the 30 header bytes and the 12 characters of the name, then goes 5 bytes further. XOR
  // with a nonzero value is certain to change the byte.
  damaged[LocalHeaderOf(damaged, "image/Bg.PNG") + 30 + 12 + 5] ^= 0x55;
  ASSERT_TRUE(archive.Open(damaged.data(), damaged.size()));
  EXPECT_FALSE(archive.Read("image/bg.png", &contents));
  EXPECT_TRUE(archive.Read("MainWnd.xml", &contents)) << "other entries stay readable";

  // Marked encrypted, or compressed with a method this reader lacks, in the central directory.
  for (const auto& patch : {std::pair<int, unsigned char>{8, 1}, {10, 12}}) {
    auto changed = Sample();
    size_t central = changed.size();
    // Finds the first central header. The test expects that entry to be MainWnd.xml, so the order
    // of entries in the sample matters.
    for (size_t at = 0; at + 4 <= changed.size(); ++at) {
      if (changed[at] == 'P' && changed[at + 1] == 'K' && changed[at + 2] == 1 &&
          changed[at + 3] == 2) {
        central = at;
        break;
      }
    }
    ASSERT_LT(central, changed.size());
    changed[central + patch.first] = patch.second;
    ASSERT_TRUE(archive.Open(changed.data(), changed.size()));
    EXPECT_FALSE(archive.Read("MainWnd.xml", &contents)) << patch.first;
  }
}

// Tries each length from 0 to one byte short. The results of Read are ignored, since only the
// memory accesses matter here.
TEST(ZipArchive, CutArchivesNeverReadPastTheirEnd) {
  const auto zip = Sample();
  ZipArchive archive;
  std::vector<unsigned char> contents;
  for (size_t size = 0; size < zip.size(); ++size) {
    // An exact-size copy lets the sanitizers see any read past the end.
    const std::vector<unsigned char> cut(zip.begin(), zip.begin() + size);
    if (archive.Open(cut.data(), cut.size())) {
      for (const char* name : {"MainWnd.xml", "fonts.xml", "image/Bg.PNG", "empty.txt"}) {
        archive.Read(name, &contents);
      }
    }
  }
  EXPECT_FALSE(archive.Open(zip.data(), zip.size() - 1)) << "the end record must close the file";
}

}  // namespace
