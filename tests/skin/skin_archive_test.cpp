// The skin archive as the build packs it: every layout present and well-formed, every picture
// a layout names present and in its size, the names the code looks up present once, and
// entries found whatever the letter case of the request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "skin_zip.h"
#include "zip_archive.h"

namespace {

struct Layout {
  const char* file;
  const char* root;
};
constexpr Layout kLayouts[] = {
    {"MainWnd.xml", "Window"},       {"DownloadList.xml", "Window"}, {"MessageWnd.xml", "Window"},
    {"VipHelp.xml", "Window"},       {"Menu.xml", "Window"},         {"fonts.xml", "Fonts"},
    {"ErrorReporter.xml", "Window"},
};

struct Picture {
  const char* file;
  uint32_t width;
  uint32_t height;
};
constexpr Picture kPictures[] = {
    {"images/ic_bg.png", 1000, 450},  {"img/MenuCloseBtn.png", 20, 54},
    {"img/btnInstall.png", 369, 216}, {"images/option.png", 15, 30},
    {"images/ic_gift1.png", 920, 16}, {"images/banner.png", 880, 30},
    {"img/OnlineHelp.png", 72, 216},  {"images/vscrollbar/vc.png", 10, 350},
    {"images/program.png", 180, 35},  {"img/MenuMinClose.png", 22, 66},
};

// The windows name it as their shadow picture, and the archive leaves it out so that the kit
// draws its own shadow.
const std::string kAbsentShadow = "images/bk_shadow.png";
const std::set<std::string> kWindowsNamingTheShadow = {"MainWnd.xml", "MessageWnd.xml",
                                                       "VipHelp.xml"};

// Attributes whose value is a picture in the archive.
constexpr const char* kPictureAttributes[] = {"image", "states", "check-image", "fill-image",
                                              "shadow-image"};

uint32_t Read32BigEndian(const std::vector<unsigned char>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
         bytes[at + 3];
}

uint32_t Read16(const unsigned char* at) {
  return at[0] | at[1] << 8;
}

uint32_t Read32(const unsigned char* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

class SkinArchive : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(archive_.Open(kSkinZip, sizeof kSkinZip)); }

  ::testing::AssertionResult Load(const std::string& file, pugi::xml_document* document) {
    std::vector<unsigned char> bytes;
    if (!archive_.Read(file, &bytes)) return ::testing::AssertionFailure() << file << " missing";
    const pugi::xml_parse_result parsed = document->load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
      return ::testing::AssertionFailure()
             << file << ": " << parsed.description() << " at byte " << parsed.offset;
    }
    return ::testing::AssertionSuccess();
  }

  ZipArchive archive_;
};

TEST_F(SkinArchive, HoldsEveryLayoutAsWellFormedXml) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.file);
    pugi::xml_document document;
    ASSERT_TRUE(Load(layout.file, &document));
    EXPECT_STREQ(document.document_element().name(), layout.root);
  }
}

TEST_F(SkinArchive, HoldsExactlyThePicturesTheLayoutsNameButTheShadow) {
  std::set<std::string> named;
  std::set<std::string> namingTheShadow;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.file);
    pugi::xml_document document;
    ASSERT_TRUE(Load(layout.file, &document));
    for (const pugi::xpath_node found : document.select_nodes("//*")) {
      const pugi::xml_node node = found.node();
      for (const char* attribute : kPictureAttributes) {
        const std::string value = node.attribute(attribute).value();
        if (value.empty()) continue;
        if (value == kAbsentShadow) {
          namingTheShadow.insert(layout.file);
        } else {
          EXPECT_TRUE(archive_.Contains(value)) << value;
          named.insert(value);
        }
      }
      if (std::string(node.name()) == "Include") {
        EXPECT_TRUE(archive_.Contains(node.attribute("source").value()))
            << node.attribute("source").value();
      }
    }
  }
  EXPECT_FALSE(archive_.Contains(kAbsentShadow));
  EXPECT_EQ(namingTheShadow, kWindowsNamingTheShadow);
  std::set<std::string> pictures;
  for (const Picture& picture : kPictures) pictures.insert(picture.file);
  EXPECT_EQ(named, pictures);
}

TEST_F(SkinArchive, PicturesHaveTheirSizes) {
  const std::vector<unsigned char> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.file);
    std::vector<unsigned char> png;
    ASSERT_TRUE(archive_.Read(picture.file, &png));
    ASSERT_GE(png.size(), 24u);
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(Read32BigEndian(png, 16), picture.width);
    EXPECT_EQ(Read32BigEndian(png, 20), picture.height);
  }
}

// The names the code finds with FindControl; each must be in its layout once, or the code
// would take the wrong control or none.
TEST_F(SkinArchive, LayoutsHoldEachControlTheCodeLooksUpOnce) {
  const std::map<std::string, std::vector<std::string>> names = {
      {"MainWnd.xml",
       {"closeBtn", "tab_layout", "btn_install", "option_license", "btn_agreement", "label_desc",
        "label_progress", "progress", "gameHelpPlay", "downloadlist", "savePathGame",
        "btnChangePath", "btnMenu"}},
      {"DownloadList.xml",
       {"downLoadList", "GameName", "GameName1", "GameStopLoad", "GameStop", "GameSuspend",
        "LoadContinue", "GameOperation", "GameEndLoad", "GameFolder", "GameLoadFail", "LoadFail",
        "GameStartLoad", "GameLoad", "voiceStatusIng", "progress"}},
      {"MessageWnd.xml", {"title", "VerExit", "titleTips1", "titleTips2", "titleTips3", "know"}},
      {"VipHelp.xml", {"title", "closebtn", "VipText2", "VipHelpText"}},
      {"Menu.xml", {"menu_element_account_info", "relationKefu", "openRemoteTool", "Open360"}},
      {"ErrorReporter.xml",
       {"dumpPath", "logPath", "btnOpenFolder", "btnCopySummary", "btnClose", "closeBtn"}},
  };
  for (const auto& [file, wanted] : names) {
    SCOPED_TRACE(file);
    pugi::xml_document document;
    ASSERT_TRUE(Load(file, &document));
    std::map<std::string, int> count;
    for (const pugi::xpath_node found : document.select_nodes("//*[@name]")) {
      ++count[found.node().attribute("name").value()];
    }
    for (const std::string& name : wanted) EXPECT_EQ(count[name], 1) << name;
  }
}

// The client embeds the archive as is: every entry deflated, under a forward-slash path, and
// nothing but files (no folder entries, no drawing scripts). Lookups ignore letter case, so no
// two names may differ in case alone.
TEST_F(SkinArchive, EntriesAreDeflatedFilesUnderForwardSlashPaths) {
  const unsigned char* zip = kSkinZip;
  const size_t size = sizeof kSkinZip;
  ASSERT_GE(size, 22u);
  const unsigned char* end = zip + size - 22;  // the archive carries no comment
  ASSERT_EQ(Read32(end), 0x06054b50u);
  const uint32_t count = Read16(end + 10);
  EXPECT_EQ(count, archive_.EntryCount());
  const unsigned char* entry = zip + Read32(end + 16);
  std::set<std::string> folded;
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_LE(entry + 46, end);
    ASSERT_EQ(Read32(entry), 0x02014b50u);
    const std::string name(reinterpret_cast<const char*>(entry + 46), Read16(entry + 28));
    SCOPED_TRACE(name);
    EXPECT_EQ(Read16(entry + 10), 8u);
    EXPECT_EQ(name.find('\\'), std::string::npos);
    EXPECT_NE(name.back(), '/');
    EXPECT_NE(name.rfind("art/", 0), 0u);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(folded.insert(lower).second);
    entry += 46 + Read16(entry + 28) + Read16(entry + 30) + Read16(entry + 32);
  }
}

TEST_F(SkinArchive, FindsEntriesWhateverTheLetterCase) {
  // Request as the code spells it, and the entry's own name.
  const std::pair<const char*, const char*> cases[] = {
      {"DownLoadList.xml", "DownloadList.xml"},
      {"MAINWND.XML", "MainWnd.xml"},
      {"Images/VScrollBar/VC.png", "images/vscrollbar/vc.png"},
      {"IMG/btninstall.PNG", "img/btnInstall.png"},
  };
  for (const auto& [asked, entry] : cases) {
    SCOPED_TRACE(asked);
    std::vector<unsigned char> byRequest;
    std::vector<unsigned char> byEntry;
    ASSERT_TRUE(archive_.Read(asked, &byRequest));
    ASSERT_TRUE(archive_.Read(entry, &byEntry));
    EXPECT_FALSE(byRequest.empty());
    EXPECT_EQ(byRequest, byEntry);
  }
}

}  // namespace
