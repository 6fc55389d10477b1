#include <gtest/gtest.h>

#include <string>

#include "catalogue.h"
#include "json_reads.h"
#include "version_reply.h"

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(ParseJsonReply(text.data(), static_cast<int>(text.size()), &root)) << text;
  return root;
}

TEST(JsonReads, NumbersTakeIntegersRealsAndBooleans) {
  const Json::Value root =
      Parse(R"({"i":-7,"r":-2.7,"t":true,"f":false,"s":"5","big":3000000000,"neg":-3000000000.5,)"
            R"("n":null,"a":[1],"o":{}})");
  const struct {
    const char* member;
    int value;
  } cases[] = {{"i", -7},  {"r", -2}, {"t", 1}, {"f", 0}, {"s", 0},      {"big", 0},
               {"neg", 0}, {"n", 0},  {"a", 0}, {"o", 0}, {"missing", 0}};
  for (const auto& c : cases) EXPECT_EQ(ReadInt(root, c.member), c.value) << c.member;
}

TEST(JsonReads, TextsTakeStringsOnlyUnlessLoose) {
  const Json::Value root = Parse(R"({"s":"abc","n":1011,"r":1.5,"b":true,"a":[],"z":null})");
  EXPECT_EQ(ReadText(root, "s"), L"abc");
  EXPECT_EQ(ReadText(root, "n"), L"");
  EXPECT_EQ(ReadText(root, "missing"), L"");
  EXPECT_EQ(ReadLooseText(root, "s"), "abc");
  EXPECT_EQ(ReadLooseText(root, "n"), "1011");
  EXPECT_EQ(ReadLooseText(root, "r"), "1.5");
  EXPECT_EQ(ReadLooseText(root, "b"), "true");
  EXPECT_EQ(ReadLooseText(root, "a"), "");
  EXPECT_EQ(ReadLooseText(root, "z"), "");
}

TEST(JsonReads, ParsesExactlyTheGivenLengthAndRefusesErrors) {
  Json::Value root;
  const std::string text = R"({"a":1}{"nonce":"42"})";
  EXPECT_TRUE(ParseJsonReply(text.data(), 7, &root));
  EXPECT_EQ(root["a"].asInt(), 1);
  // The default reader stops after the first value and takes what follows as no error.
  EXPECT_TRUE(ParseJsonReply(text.data(), static_cast<int>(text.size()), &root));
  EXPECT_FALSE(ParseJsonReply("not json", 8, &root));
  EXPECT_FALSE(ParseJsonReply("", 0, &root));
}

TEST(ParseCatalogueReply, KeepsEveryEntryWhateverItsMembers) {
  const std::string reply = R"({"status":"SUCCESS","gameInfos":[
      {"id":1,"name":"A","type":4,"size":"3MB","packages":[
          {"name":"a1","url":"https://h/a1.exe","size":123,"sizeStr":"1KB","extension":".exe"},
          {"name":7,"size":"12","extension":".rar"}]},
      {"id":1,"type":"4","size":99},
      {"id":2.9,"type":2,"packages":"none"},
      "not an object"]})";
  CatalogueEntries entries;
  ASSERT_TRUE(ParseCatalogueReply(reply.data(), static_cast<int>(reply.size()), &entries));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, L"A");
  EXPECT_EQ(entries[0].type, 4);
  EXPECT_EQ(entries[0].size, L"3MB");
  ASSERT_EQ(entries[0].packages.size(), 2u);
  const PackageItem& first = entries[0].packages[0];
  EXPECT_EQ(first.url, L"https://h/a1.exe");
  EXPECT_EQ(first.size, 123);
  EXPECT_EQ(first.sizeStr, L"1KB");
  EXPECT_EQ(first.extension, L".exe");
  EXPECT_EQ(first.status, ITEM_NOT_STARTED);
  EXPECT_TRUE(first.img.empty() && first.loadTime.empty());
  EXPECT_EQ(first.type, 0);
  EXPECT_EQ(entries[0].packages[1].name, L"") << "a number where a string belongs";
  EXPECT_EQ(entries[0].packages[1].size, 0) << "a string where a number belongs";
  EXPECT_EQ(entries[1].id, 1) << "a second entry with the same id stays";
  EXPECT_EQ(entries[1].type, 0);
  EXPECT_EQ(entries[1].size, L"");
  EXPECT_TRUE(entries[1].packages.empty());
  EXPECT_EQ(entries[2].id, 2);
  EXPECT_TRUE(entries[2].packages.empty());
  EXPECT_EQ(entries[3].id, 0);
}

// The name and extension become a file name and the url a request: text that a NUL would cut,
// that a control character would change, or a file name that climbs out of the download folder,
// names a device or shows as another, never reaches them, while the entry and its other
// packages stay.
TEST(ParseCatalogueReply, SkipsPackagesWithControlCharactersOrNamesThatAreNotPlain) {
  const struct {
    const char* member;
    const char* value;  // as JSON text, without the quotes
    bool kept;
  } cases[] = {
      {"extension", R"(.dll\u0000.exe)", false},
      {"extension", R"(.exe\u0000)", false},
      {"name", R"(setup\u0000evil)", false},
      {"url", R"(https://h/a.exe\u0000https://evil/x.exe)", false},
      {"name", R"(a\u0001b)", false},
      {"name", R"(a\u001fb)", false},
      {"extension", R"(.exe\r\n)", false},
      {"url", R"(https://h/a.exe\r\nHost: evil)", false},
      {"name", R"(a\tb)", false},
      {"url", R"(https://h/\u007f.exe)", false},
      {"name", R"(a\u0020b)", true},
      {"name", R"(经典\u00e9)", true},
      {"name", R"(a\u0080b)", true},
      {"url", R"(https://h/a b.exe)", true},
      {"name", R"(..\\victim)", false},
      {"name", R"(../victim2)", false},
      {"name", R"(..\\..\\Program Files\\Vendor\\svc)", false},
      {"name", R"(CON)", false},
      {"extension", R"(.exe.)", false},
      {"extension", R"(.exe:stream)", false},
      {"name", R"(AUTOUP~1)", true},  // a plain name; an 8.3 alias is judged where the file is
  };
  for (const auto& c : cases) {
    std::string package = R"({"name":"n","extension":".exe","url":"https://h/n.exe",)";
    package += std::string("\"") + c.member + "\":\"" + c.value + "\"}";
    const std::string reply = R"({"gameInfos":[{"id":1,"packages":[{"name":"before"},)" + package +
                              R"(,{"name":"after"}]}]})";
    CatalogueEntries entries;
    ASSERT_TRUE(ParseCatalogueReply(reply.data(), static_cast<int>(reply.size()), &entries))
        << reply;
    ASSERT_EQ(entries.size(), 1u) << reply;
    const std::vector<PackageItem>& packages = entries[0].packages;
    EXPECT_EQ(packages.size(), c.kept ? 3u : 2u) << reply;
    if (packages.size() < 2) continue;
    EXPECT_EQ(packages.front().name, L"before") << reply;
    EXPECT_EQ(packages.back().name, L"after") << reply;
  }
}

TEST(ParseCatalogueReply, EmptyOrNoCatalogue) {
  CatalogueEntries entries;
  for (const std::string reply : {R"({"gameInfos":[]})", R"({"status":"FAILED"})", "[1,2]"}) {
    EXPECT_TRUE(ParseCatalogueReply(reply.data(), static_cast<int>(reply.size()), &entries));
    EXPECT_TRUE(entries.empty()) << reply;
  }
  EXPECT_FALSE(ParseCatalogueReply("<html>", 6, &entries));
}

TEST(Catalogue, PublishedOnceAndNeverMoved) {
  Catalogue catalogue;
  EXPECT_TRUE(catalogue.Entries().empty());
  CatalogueEntries entries(2);
  entries[1].packages.resize(1);
  ASSERT_TRUE(catalogue.Publish(entries));
  const PackageItem* kept = &catalogue.Entries()[1].packages[0];
  EXPECT_FALSE(catalogue.Publish(CatalogueEntries(5)));
  EXPECT_EQ(catalogue.Entries().size(), 2u);
  EXPECT_EQ(&catalogue.Entries()[1].packages[0], kept);
}

TEST(VersionReply, UpdaterEntryAndAddress) {
  const std::string text = R"({"status":"SUCCESS","version":"1012","baseurl":"https://h/u/",
      "files":[{"name":"AUTOUPDATER.EXE","url":"x","crc32":"1"},
               {"name":"autoupdater.exe","url":"/a.exe","crc32":305419896},
               {"name":"AutoUpdater.exe","url":"b.exe","crc32":"2"}]})";
  VersionReply reply;
  ASSERT_TRUE(ParseVersionReply(text.data(), static_cast<int>(text.size()), &reply));
  EXPECT_EQ(reply.version, 0) << "a version in quotes is not a number";
  const UpdateFile* updater = FindUpdater(reply);
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->url, "/a.exe") << "only the first accepted spelling counts";
  EXPECT_EQ(updater->crc32, "305419896");
  EXPECT_EQ(UpdaterAddress(reply, *updater), "https://h/u/a.exe");
}

TEST(VersionReply, BaseUrlLosesOneTrailingSlash) {
  const struct {
    const char* baseurl;
    const char* url;
    const char* address;
  } cases[] = {
      {"https://h/u/", "/a.exe", "https://h/u/a.exe"},
      {"https://h/u//", "a.exe", "https://h/u/a.exe"},
      {"https://h/u", "/a.exe", "https://h/u/a.exe"},
      {"", "files/a.exe", "files/a.exe"},
  };
  for (const auto& c : cases) {
    VersionReply reply;
    reply.baseurl = c.baseurl;
    EXPECT_EQ(UpdaterAddress(reply, UpdateFile{"AutoUpdater.exe", c.url, "0"}), c.address)
        << c.baseurl;
  }
}

TEST(VersionReply, ExpectedCrcReadsHexLikeStrtoul) {
  const struct {
    const char* text;
    unsigned crc;
  } cases[] = {
      {"1a2B", 0x1A2B},    {"  0x1A", 0x1A},         {"0", 0}, {"zz", 0}, {"", 0}, {"12zz", 0x12},
      {"-1", 0xFFFFFFFFu}, {"123456789", 0x23456789}};
  for (const auto& c : cases) EXPECT_EQ(ExpectedCrc(c.text), c.crc) << c.text;
}

TEST(VersionReply, UpdaterComesOverHttpsOnly) {
  const struct {
    const char* address;
    const char* base;
    bool allowHttp;
    bool allowed;
  } cases[] = {
      {"https://h/a.exe", "https://b/", false, true},
      {"http://h/a.exe", "https://b/", false, false},
      {"http://h/a.exe", "https://b/", true, true},
      {"files/a.exe", "https://b/", false, true},
      {"files/a.exe", "http://b/", false, false},
      {"files/a.exe?next=https://x", "https://b/", false, false},
      // Without an http scheme the address is appended to the base, so it stays on https.
      {"ftp://h/a.exe", "https://b/", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllowedUpdaterAddress(c.address, c.base, c.allowHttp), c.allowed) << c.address;
  }
}

}  // namespace
