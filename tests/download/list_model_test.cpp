// The download list's portable rules: which catalogue packages become rows, the list file's
// text both ways, and what a row's tooltip says.
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "catalogue_rows.h"
#include "download_settings.h"
#include "list_file.h"
#include "space_need.h"
#include "task_states.h"
#include "task_text.h"

namespace {

PackageItem Package(const std::wstring& name, const std::wstring& extension) {
  PackageItem item;
  item.name = name;
  item.extension = extension;
  item.url = L"https://vendor.test/files/" + name + extension;
  return item;
}

GameInfo Entry(int type, std::vector<PackageItem> packages) {
  GameInfo info;
  info.type = type;
  info.packages = std::move(packages);
  return info;
}

std::vector<std::wstring> RowNames(const CatalogueEntries& entries,
                                   const std::vector<std::wstring>& listNames = {}) {
  std::vector<std::wstring> names;
  for (const PackageRef& ref : CatalogueRows(entries, 4, listNames)) {
    names.push_back(entries[ref.entry].packages[ref.package].name);
  }
  return names;
}

using Names = std::vector<std::wstring>;

TEST(CatalogueRows, FirstEntryOffersEveryInstallerAndArchiveButTheMapPack) {
  const CatalogueEntries entries = {
      Entry(4, {Package(L"Alpha", L".exe"), Package(L"Notes", L".txt"),
                Package(kMapPackName, L".rar"), Package(L"Beta", L".ZIP")})};
  EXPECT_EQ(RowNames(entries), (Names{L"Alpha", L"Beta"}));
}

TEST(CatalogueRows, AllowRuleAcrossEntriesAndTypes) {
  const struct {
    const char* what;
    CatalogueEntries entries;
    Names rows;
  } cases[] = {
      {"a later entry stops after its first row",
       {Entry(4, {Package(L"Alpha", L".exe")}),
        Entry(4, {Package(L"Gamma", L".exe"), Package(L"Delta", L".rar")})},
       {L"Alpha", L"Gamma"}},
      {"a later entry stops at an earlier package that bears a row's name",
       {Entry(4, {Package(L"Alpha", L".exe")}),
        Entry(4, {Package(L"Alpha", L".txt"), Package(L"Delta", L".rar")})},
       {L"Alpha"}},
      {"a first qualifying package bearing a row's name still gets its row",
       {Entry(4, {Package(L"Alpha", L".exe")}),
        Entry(4, {Package(L"Alpha", L".zip"), Package(L"Delta", L".rar")})},
       {L"Alpha", L"Alpha"}},
      {"packages before the first qualifying one do not stop a later entry",
       {Entry(4, {Package(L"Alpha", L".exe")}),
        Entry(4,
              {Package(L"Readme", L".txt"), Package(L"Delta", L".rar"), Package(L"Eps", L".7z")})},
       {L"Alpha", L"Delta"}},
      {"other types give no rows, wherever they stand",
       {Entry(2, {Package(L"Alpha", L".exe")}), Entry(4, {Package(L"Beta", L".exe")}),
        Entry(3, {Package(L"Gamma", L".exe")})},
       {L"Beta"}},
      {"a first entry of another type still counts as the first",
       {Entry(1, {Package(L"Alpha", L".exe")}),
        Entry(4, {Package(L"Beta", L".exe"), Package(L"Gamma", L".exe")})},
       {L"Beta"}},
      {"the map pack never gets a row and does not stop an entry",
       {Entry(4, {Package(L"Alpha", L".exe")}),
        Entry(4, {Package(kMapPackName, L".rar"), Package(L"Beta", L".rar")})},
       {L"Alpha", L"Beta"}},
      {"an empty catalogue", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RowNames(c.entries), c.rows) << c.what;
}

TEST(CatalogueRows, NamesAlreadyInTheListStopALaterEntry) {
  const CatalogueEntries entries = {
      Entry(4, {Package(L"Alpha", L".exe")}),
      Entry(4, {Package(L"Kept", L".txt"), Package(L"Beta", L".exe")})};
  EXPECT_EQ(RowNames(entries, {L"Kept"}), (Names{L"Alpha"}));
}

PackageItem Full(const std::wstring& name, int status) {
  PackageItem item = Package(name, L".rar");
  item.size = 5242887;
  item.sizeStr = L"5.0MB";
  item.img = L"img/a.png";
  item.status = status;
  item.loadTime = L"2026-12-01";
  item.type = 7;
  return item;
}

TEST(ListFile, RoundTripKeepsEveryMemberAndTheOrder) {
  const std::vector<PackageItem> items = {Full(L"Classic pack", ITEM_FINISHED),
                                          Full(L"Beta", ITEM_STOPPED),
                                          Full(L"Gamma", ITEM_NOT_STARTED)};
  std::vector<const PackageItem*> pointers;
  for (const PackageItem& item : items) pointers.push_back(&item);
  std::vector<PackageItem> read;
  ASSERT_TRUE(ParseDownloadList(FormatDownloadList(pointers), &read));
  ASSERT_EQ(read.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(read[i].name, items[i].name);
    EXPECT_EQ(read[i].url, items[i].url);
    EXPECT_EQ(read[i].size, items[i].size);
    EXPECT_EQ(read[i].sizeStr, items[i].sizeStr);
    EXPECT_EQ(read[i].img, items[i].img);
    EXPECT_EQ(read[i].status, items[i].status);
    EXPECT_EQ(read[i].extension, items[i].extension);
    EXPECT_EQ(read[i].loadTime, items[i].loadTime);
    EXPECT_EQ(read[i].type, items[i].type);
  }
}

TEST(ListFile, DocumentShape) {
  const PackageItem item = Full(L"Alpha", ITEM_FINISHED);
  const std::string text = FormatDownloadList({&item});
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors));
  ASSERT_EQ(root.getMemberNames(), std::vector<std::string>{"array"});
  const Json::Value& element = root["array"][0];
  EXPECT_EQ(element.size(), 9u);
  for (const char* member : {"name", "url", "sizeStr", "img", "loadTime", "extension"}) {
    EXPECT_TRUE(element[member].isString()) << member;
  }
  for (const char* member : {"size", "status", "type"})
    EXPECT_TRUE(element[member].isInt()) << member;
  // Text beyond ASCII goes in as raw bytes, never as \u escapes.
  const PackageItem wide = Full(L"经典", ITEM_NOT_STARTED);
  EXPECT_EQ(FormatDownloadList({&wide}).find("\\u"), std::string::npos);
  // An empty list is null, not an empty array.
  std::vector<PackageItem> read = {Full(L"x", 0)};
  const std::string empty = FormatDownloadList({});
  EXPECT_NE(empty.find("null"), std::string::npos);
  ASSERT_TRUE(ParseDownloadList(empty, &read));
  EXPECT_TRUE(read.empty());
}

TEST(ListFile, HandEditedFilesGiveDefinedRows) {
  const struct {
    const char* text;
    bool json;
    size_t rows;
  } cases[] = {
      {"", false, 0},
      {"not json", false, 0},
      {"{\"array\": [", false, 0},
      {"[]", true, 0},
      {"{\"array\": {}}", true, 0},
      {"{\"array\": \"x\"}", true, 0},
      {"{\"array\": [1, \"two\", null, [], {\"name\": \"a\"}]}", true, 1},
      {"{\"array\": [{\"name\": \"a\", \"status\": \"2\", \"size\": 1e20}]}", true, 1},
      // Without a name there is no file to save the download as.
      {"{\"array\": [{}, {\"name\": 5, \"status\": 2}]}", true, 0},
  };
  for (const auto& c : cases) {
    std::vector<PackageItem> read;
    EXPECT_EQ(ParseDownloadList(c.text, &read), c.json) << c.text;
    EXPECT_EQ(read.size(), c.rows) << c.text;
    for (const PackageItem& item : read) {
      EXPECT_EQ(item.name, L"a");
      EXPECT_EQ(item.status, 0);
      EXPECT_EQ(item.size, 0);
    }
  }
}

// The download is saved as name + extension, and the extension goes on Explorer's command line
// when the user opens the download's place: a row whose name or extension is not a plain file
// name is not read at all, and the rows around it are.
TEST(ListFile, RowsWhoseFileNameIsNotPlainAreDropped) {
  using namespace std::string_literals;
  const struct {
    std::string name;
    std::string extension;
    bool kept;
  } cases[] = {
      {"经典版", ".exe", true},
      {"Alpha", "", true},
      {"Alpha.tar", ".gz", true},
      {"", ".exe", true},  // ".exe" is a plain name, if an odd one
      {"Alpha", "\" /root,\"C:\\Users\\Public\\x.exe", false},
      {"Alpha", ".exe\" /select,C:\\Windows", false},
      {"..\\..\\Startup\\x", ".exe", false},
      {"../x", ".exe", false},
      {"sub/x", ".exe", false},
      {"C:x", ".exe", false},
      {"\\\\server\\share\\x", ".exe", false},
      {"x", ".exe:stream", false},
      {"x", ".exe.", false},
      {"x", ".exe ", false},
      {"x", "..", false},
      {"x", "\\.exe", false},
      {"x", "a/b", false},
      {"con", "", false},
      {"NUL", ".txt", false},
      {"com1", ".exe", false},
      {"LPT9", ".zip", false},
      {"x", "CON", false},  // an extension is also a name on its own
      {"x\0"s, ".exe", false},
      {"x", ".dll\0.exe"s, false},
      {"x\x1f", ".exe", false},
      {"x\x7f", ".exe", false},
      {"x\t", ".exe", false},
      {"x|y", ".exe", false},
      {"x?", ".exe", false},
      {"x*", ".exe", false},
      {"<x>", ".exe", false},
      {"", "", false},
      {".", "", false},
      {"..", "", false},
  };
  for (const auto& c : cases) {
    Json::Value row(Json::objectValue);
    row["name"] = c.name;
    row["extension"] = c.extension;
    row["status"] = ITEM_FINISHED;
    Json::Value root(Json::objectValue);
    root["array"].append(Json::Value(Json::objectValue))["name"] = "before";
    root["array"].append(row);
    root["array"].append(Json::Value(Json::objectValue))["name"] = "after";
    Json::StreamWriterBuilder writer;
    writer["emitUTF8"] = true;
    const std::string text = Json::writeString(writer, root);
    std::vector<PackageItem> read;
    ASSERT_TRUE(ParseDownloadList(text, &read)) << text;
    EXPECT_EQ(read.size(), c.kept ? 3u : 2u) << text;
    if (read.size() != (c.kept ? 3u : 2u)) continue;
    EXPECT_EQ(read.front().name, L"before") << text;
    EXPECT_EQ(read.back().name, L"after") << text;
    if (c.kept) {
      EXPECT_EQ(read[1].status, ITEM_FINISHED) << text;
    }
  }
}

TEST(ListFile, RunningAndPausedDownloadsAreSavedAsStopped) {
  const int saved[][2] = {{0, 0}, {1, 4}, {2, 2}, {3, 4}, {4, 4}, {9, 9}};
  for (const auto& s : saved) EXPECT_EQ(SavedStatus(s[0]), s[1]) << s[0];
}

TEST(TaskText, ProgressSummaries) {
  const struct {
    int64_t received, total, speed;
    const wchar_t* text;
  } cases[] = {
      {1288490189, 3650722202, 3355443, L"3.2 MB/s · 1.2 GB / 3.4 GB · 剩余 12 分钟"},
      {0, 2048, 0, L"0 B/s · 0 B / 2.0 KB"},
      {512, -1, 100, L"100 B/s · 512 B"},
      {1000, 1050, 100, L"100 B/s · 1000 B / 1.0 KB · 剩余 1 秒"},
      {0, 7200LL * 1024 * 1024, 1024 * 1024, L"1.0 MB/s · 0 B / 7.0 GB · 剩余 2 小时 0 分钟"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeProgress(c.received, c.total, c.speed), c.text);
  }
}

TEST(TaskText, EveryProblemHasItsOwnReason) {
  std::vector<std::wstring> seen;
  for (int error = TASK_ERROR_BAD_URL; error <= TASK_ERROR_LAST; ++error) {
    seen.push_back(DescribeProblem(DownloadProblem::kEngineFailed, error));
  }
  for (DownloadProblem problem : {DownloadProblem::kNotCreated, DownloadProblem::kNotStarted,
                                  DownloadProblem::kFolderRefused, DownloadProblem::kFileBusy}) {
    seen.push_back(DescribeProblem(problem));
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].rfind(L"下载已停止：", 0), 0u) << i;
    for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
  }
  EXPECT_EQ(DescribeProblem(DownloadProblem::kEngineFailed, TASK_ERROR_DISK_FULL),
            L"下载已停止：磁盘空间不足");
}

TEST(SpaceNeed, EveryDownloadUnderWayCountsWithWhatItStillNeeds) {
  const int64_t GB = 1024LL * 1024 * 1024;
  const struct {
    DownloadSize mine;
    std::vector<DownloadSize> others;
    int64_t needed;
  } cases[] = {
      {{-1, 0, 4 * GB}, {}, 4 * GB},       // a new start: the catalogue's size
      {{3 * GB, GB, 4 * GB}, {}, 2 * GB},  // the server's size wins, less what is here
      {{-1, 0, GB},
       {{-1, 0, 2 * GB}, {5 * GB, 4 * GB, 0}},
       4 * GB},                           // a waiting one, a running one
      {{100, 150, 0}, {{-1, 10, 0}}, 0},  // more than announced needs nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpaceNeeded(c.mine, c.others), c.needed) << c.others.size() << " others";
  }
  EXPECT_EQ(DescribeNoSpace(4 * GB, 1288490189), L"磁盘空间不足：还需 4.0 GB，可用 1.2 GB");
}

TEST(TaskText, ASizeFromTheServerOrTheCatalogue) {
  EXPECT_EQ(DescribeSize(1288490189, L"1.1GB", 0), L"大小：1.2 GB");
  EXPECT_EQ(DescribeSize(-1, L"5.0MB", 5242887), L"大小：5.0MB");
  EXPECT_EQ(DescribeSize(-1, L"", 5242887), L"大小：5.0 MB");
  EXPECT_EQ(DescribeSize(-1, L"", 0), L"");
  EXPECT_EQ(DescribeResumable(2400000, 5242887), L"已下载 45%，重新下载将从此处继续");
  EXPECT_EQ(DescribeResumable(5242886, 5242887), L"已下载 99%，重新下载将从此处继续")
      << "not all there is not 100%";
  EXPECT_EQ(DescribeResumable(3 * 1024 * 1024, -1), L"已下载 3.0 MB，重新下载将从此处继续");
}

TEST(DownloadSettings, StoredValuesAndTheirDefaults) {
  const struct {
    bool present;
    int stored;
    int maxRunning;
    int speedLimit;
  } cases[] = {
      {false, 0, 3, 0},    {true, 0, 0, 0},   {true, 2, 2, 0},
      {true, 10, 10, 0},   {true, 11, 3, 0},  {true, -1, 3, 0},
      {true, 512, 3, 512}, {true, 300, 3, 0}, {true, 10240, 3, 10240},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaxRunningFrom(c.present, c.stored), c.maxRunning) << c.stored;
    EXPECT_EQ(SpeedLimitFrom(c.present, c.stored), c.speedLimit) << c.stored;
  }
  std::vector<std::wstring> texts;
  for (int kib : kSpeedChoicesKiB) {
    texts.push_back(SpeedLimitText(kib));
    int chosen = -1;
    EXPECT_TRUE(SpeedChoiceOf(L"speedLimit" + std::to_wstring(kib), &chosen));
    EXPECT_EQ(chosen, kib);
  }
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"不限速", L"256 KB/s", L"512 KB/s", L"1 MB/s",
                                              L"2 MB/s", L"5 MB/s", L"10 MB/s"}));
  int chosen = -1;
  EXPECT_FALSE(SpeedChoiceOf(L"speedLimit300", &chosen));
  EXPECT_FALSE(SpeedChoiceOf(L"btnSpeedLimit", &chosen));
}

}  // namespace
