#include "support_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed with its files at the end.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
      path_ = fs::temp_directory_path() /
              ("korvessa-log-test-" + std::to_string(now) + "-" + std::to_string(counter++));
      if (fs::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file's lines without their CR LF; every line must have one.
std::vector<std::string> FileLines(const fs::path& path) {
  const std::string bytes = ReadBytes(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_TRUE(end > start && bytes[end - 1] == '\r') << "line without CR LF in " << path;
    lines.push_back(bytes.substr(start, end > start ? end - start - 1 : 0));
  }
  EXPECT_EQ(start, bytes.size()) << "unterminated last line in " << path;
  return lines;
}

struct Entry {
  std::string stamp;
  std::string category;
  std::string text;
};

Entry Parse(const std::string& line) {
  static const std::regex form(
      R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}) \[([^\]]*)\] (.*)$)");
  std::smatch match;
  if (!std::regex_match(line, match, form)) {
    ADD_FAILURE() << "not a log line: " << line;
    return {};
  }
  return {match[1], match[2], match[3]};
}

std::vector<std::string> Texts(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const std::string& line : lines) texts.push_back(Parse(line).text);
  return texts;
}

// The logs' own files, oldest first: korvessa.log.<n> down to korvessa.log.
std::vector<std::string> AllTexts(const fs::path& folder, int filesKept) {
  std::vector<std::string> texts;
  for (int number = filesKept - 1; number >= 0; --number) {
    const fs::path path =
        folder / (number == 0 ? "korvessa.log" : "korvessa.log." + std::to_string(number));
    const std::vector<std::string> some = Texts(FileLines(path));
    texts.insert(texts.end(), some.begin(), some.end());
  }
  return texts;
}

// Texts of one length, so that every line of the file has the same size.
std::string Numbered(int number) {
  char text[64];
  std::snprintf(text, sizeof text, "line %04d ........................................", number);
  return text;
}

// Local time as the test reads it, in the log's form.
std::string LocalStampNow() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  char stamp[40];
  const size_t length =
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&seconds));
  std::snprintf(stamp + length, sizeof stamp - length, ".%03d", static_cast<int>(ms % 1000));
  return stamp;
}

// A zone eight hours east of UTC for the test's duration, so local time and UTC differ wherever
// the test runs. Windows keeps the machine's zone.
class EastZone {
 public:
  EastZone() {
#ifndef _WIN32
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (old) oldZone_ = old;
    setenv("TZ", "CST-8", 1);
    tzset();
#endif
  }
  ~EastZone() {
#ifndef _WIN32
    if (hadZone_) {
      setenv("TZ", oldZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
#endif
  }

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

TEST(SupportLog, LinesLandInOrderWithLocalTimeAndCategory) {
  TempDir dir;
  const fs::path folder = dir.Path() / "Korvessa" / "logs";
  EastZone zone;
  const std::string before = LocalStampNow();
  SupportLog log(folder);
  log.Write("app", "start 1.0.11");
  log.Write("server", "common/gameInfoData 200 312 ms ok");
  log.Write("download", "end game.zip reason=done");
  log.Flush();
  const std::string after = LocalStampNow();

  const std::vector<std::string> lines = FileLines(folder / "korvessa.log");
  const Entry expected[] = {{"", "app", "start 1.0.11"},
                            {"", "server", "common/gameInfoData 200 312 ms ok"},
                            {"", "download", "end game.zip reason=done"}};
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Entry entry = Parse(lines[i]);
    EXPECT_EQ(entry.category, expected[i].category);
    EXPECT_EQ(entry.text, expected[i].text);
    // The stamps sort as text, so these bound the line's time between the test's two readings.
    EXPECT_LE(before, entry.stamp);
    EXPECT_LE(entry.stamp, after);
  }
}

// Two logs one after the other on the same folder, the first closed without Flush, with every
// number of files kept: the files hold an unbroken run of the newest lines, each rotated file is
// as full as the size allows and none is over it.
TEST(SupportLog, RotationKeepsTheNewestLinesInTheFilesKept) {
  constexpr std::uintmax_t kMaxSize = 300;
  constexpr int kLines = 40;
  for (const int kept : {1, 2, 3, 4}) {
    SCOPED_TRACE("files kept: " + std::to_string(kept));
    TempDir dir;
    {
      SupportLog first(dir.Path(), kMaxSize, kept);
      for (int i = 0; i < kLines / 2; ++i) first.Write("test", Numbered(i));
    }
    SupportLog second(dir.Path(), kMaxSize, kept);
    for (int i = kLines / 2; i < kLines; ++i) second.Write("test", Numbered(i));
    second.Flush();

    const size_t lineSize = FileLines(dir.Path() / "korvessa.log").at(0).size() + 2;
    const size_t perFile = kMaxSize / lineSize;
    ASSERT_GE(perFile, 2u);
    for (int number = 1; number < kept; ++number) {
      const fs::path rotated = dir.Path() / ("korvessa.log." + std::to_string(number));
      EXPECT_EQ(fs::file_size(rotated), perFile * lineSize) << rotated;
    }
    EXPECT_LE(fs::file_size(dir.Path() / "korvessa.log"), kMaxSize);
    EXPECT_FALSE(fs::exists(dir.Path() / ("korvessa.log." + std::to_string(kept))));
    EXPECT_FALSE(fs::exists(dir.Path() / "korvessa.log.rotating"));

    const size_t inCurrent = (kLines - 1) % perFile + 1;
    const std::vector<std::string> texts = AllTexts(dir.Path(), kept);
    ASSERT_EQ(texts.size(), inCurrent + perFile * (kept - 1));
    const int first = kLines - static_cast<int>(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i], Numbered(first + static_cast<int>(i)));
    }
  }
}

TEST(SupportLog, ControlCharactersCannotMakeAnotherLine) {
  const struct {
    std::string category;
    std::string text;
    std::string shownCategory;
    std::string shownText;
  } cases[] = {
      {"server", "a\nb", "server", "a b"},
      {"server", "ok\r\n2026-12-16 18:45:31.123 [server] forged", "server",
       "ok  2026-12-16 18:45:31.123 [server] forged"},
      {"server", "\r", "server", " "},
      {"ui", std::string("nul\0inside", 10), "ui", "nul inside"},
      {"ui", "\x1b[31mred\x1b[0m", "ui", " [31mred [0m"},
      {"ui", "tab\there\x7f", "ui", "tab here "},
      {"ui", "\x0b\x0c\x1c\x1d\x1e", "ui", "     "},
      {"se\nrver", "x", "se rver", "x"},
      // Bytes from 0x80 up stay: they belong to characters, or at worst are not controls.
      {"ui", "\xe4\xb8\xad\x85", "ui", "\xe4\xb8\xad\x85"},
  };
  TempDir dir;
  {
    SupportLog log(dir.Path());
    for (const auto& c : cases) log.Write(c.category, c.text);
  }
  const std::string bytes = ReadBytes(dir.Path() / "korvessa.log");
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool lineEnd = (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ||
                         (byte == '\n' && i > 0 && bytes[i - 1] == '\r');
    EXPECT_TRUE(lineEnd || (byte >= 0x20 && byte != 0x7F)) << "control byte at " << i;
  }
  const std::vector<std::string> lines = FileLines(dir.Path() / "korvessa.log");
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Entry entry = Parse(lines[i]);
    EXPECT_EQ(entry.category, cases[i].shownCategory) << "case " << i;
    EXPECT_EQ(entry.text, cases[i].shownText) << "case " << i;
  }
}

// "2026-12-16 18:45:31.123 [ui] " takes 29 bytes of a line.
TEST(SupportLog, LongLinesAreCutWholeCharactersFirst) {
  constexpr size_t kTextRoom = kSupportLogMaxLineBytes - 29;
  std::string chinese;
  for (int i = 0; i < 2000; ++i) chinese += "\xe4\xb8\xad";
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {std::string(kTextRoom, 'x'), std::string(kTextRoom, 'x')},
      {std::string(kTextRoom + 1, 'x'), std::string(kTextRoom - 3, 'x') + "..."},
      {std::string(5000, 'y') + "\nforged", std::string(kTextRoom - 3, 'y') + "..."},
      // 968 bytes of room before the ellipsis hold 322 whole characters and 2 bytes of one more.
      {chinese, chinese.substr(0, 322 * 3) + "..."},
  };
  TempDir dir;
  {
    SupportLog log(dir.Path());
    for (const auto& c : cases) log.Write("ui", c.text);
  }
  const std::vector<std::string> lines = FileLines(dir.Path() / "korvessa.log");
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), kSupportLogMaxLineBytes) << "case " << i;
    EXPECT_EQ(Parse(lines[i]).text, cases[i].shown) << "case " << i;
  }
}

TEST(RouteForLog, KeepsThePathOnly) {
  const struct {
    const char* address;
    const char* route;
  } cases[] = {
      {"common/gameInfoData?ci=AbCdEf%2B&v=1011", "common/gameInfoData"},
      {"/games/list#top", "/games/list"},
      {"/games/list?ci=x#top", "/games/list"},
      {"/games/list#top?ci=x", "/games/list"},
      {"/games/list", "/games/list"},
      {"https://vendor.example/api/check?ci=x", "https://vendor.example/api/check"},
      {"?ci=secret", ""},
      {"#?ci=secret", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RouteForLog(c.address), c.route) << c.address;
}

TEST(ProcessSupportLog, WritesOnlyWhileOpenAndToTheFolderLastOpened) {
  TempDir dir;
  const fs::path first = dir.Path() / "first";
  const fs::path second = dir.Path() / "second";
  LogLine("app", "before open");
  OpenProcessSupportLog(first);
  LogLine("app", "to the first");
  OpenProcessSupportLog(second);
  LogLine("app", "to the second");
  CloseProcessSupportLog();
  LogLine("app", "after close");
  CloseProcessSupportLog();

  EXPECT_EQ(Texts(FileLines(first / "korvessa.log")), std::vector<std::string>{"to the first"});
  EXPECT_EQ(Texts(FileLines(second / "korvessa.log")), std::vector<std::string>{"to the second"});
}

TEST(SupportLog, ManyThreadsLoseNothingAndNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 250;
  TempDir dir;
  {
    // Room for every line, so that only a fault can lose one.
    SupportLog log(dir.Path(), SupportLog::kDefaultMaxFileSize, 3, kThreads * kLinesEach);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, &go, t] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kLinesEach; ++i) {
          log.Write("t" + std::to_string(t), Numbered(i));
        }
      });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
  }
  std::vector<int> next(kThreads, 0);
  const std::vector<std::string> lines = FileLines(dir.Path() / "korvessa.log");
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  for (const std::string& line : lines) {
    const Entry entry = Parse(line);
    ASSERT_EQ(entry.category.size(), 2u) << line;
    const int t = entry.category[1] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(entry.text, Numbered(next[t]++)) << line;
  }
}

// What stands in the way, and how a user would clear it.
TEST(SupportLog, AnUnwritableFolderLosesLinesAndSaysSoOnceWritable) {
  const struct {
    const char* name;
    std::function<fs::path(const fs::path&)> block;
    std::function<void(const fs::path&)> clear;
  } cases[] = {
      {"a file where a parent folder should be",
       [](const fs::path& base) {
         WriteBytes(base / "blocker", "not a folder");
         return base / "blocker" / "logs";
       },
       [](const fs::path& base) { fs::remove(base / "blocker"); }},
      {"a folder where the log file should be",
       [](const fs::path& base) {
         fs::create_directories(base / "logs" / "korvessa.log");
         return base / "logs";
       },
       [](const fs::path& base) { fs::remove(base / "logs" / "korvessa.log"); }},
#ifndef _WIN32
      // Nothing is written through it; the log folder is made anew once the link is gone.
      {"a link where the log folder should be",
       [](const fs::path& base) {
         fs::create_directories(base / "elsewhere");
         fs::create_directory_symlink(base / "elsewhere", base / "logs");
         return base / "logs";
       },
       [](const fs::path& base) {
         fs::remove(base / "logs");
         EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
       }},
      // No log folder is made where the link leads, and both are made once it is gone.
      {"a link above the log folder",
       [](const fs::path& base) {
         fs::create_directories(base / "elsewhere");
         fs::create_directory_symlink(base / "elsewhere", base / "data");
         return base / "data" / "logs";
       },
       [](const fs::path& base) {
         fs::remove(base / "data");
         EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
       }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = c.block(dir.Path());
    SupportLog log(folder);
    EXPECT_NO_THROW({
      log.Write("app", "lost 1");
      log.Write("app", "lost 2");
      log.Flush();
    });
    c.clear(dir.Path());
    log.Write("app", "after");
    log.Flush();
    const std::vector<std::string> lines = FileLines(folder / "korvessa.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Parse(lines[0]).category, "log");
    EXPECT_EQ(Parse(lines[0]).text, "lines not written to the log file: 2");
    EXPECT_EQ(Parse(lines[1]).text, "after");
  }
}

#ifdef _WIN32
// The folder a link in the test prefix leads to (as the harness makes them: Wine cannot make a
// junction itself) gets nothing written through the link, and no log folder made in it.
TEST(SupportLog, WritesNothingThroughALinkedFolder) {
  for (const char* below : {"", "logs"}) {
    SCOPED_TRACE(below);
    const std::string name =
        "log-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const fs::path elsewhere = fs::path("C:\\korvessa-links-target") / name;
    ASSERT_TRUE(fs::create_directories(elsewhere));
    {
      SupportLog log(fs::path("C:\\korvessa-links\\into-elsewhere") / name / below);
      log.Write("app", "through a link");
      log.Flush();
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove_all(elsewhere);
  }
}
#endif

TEST(SupportLog, AFullQueueDropsTheNewestAndSaysHowMany) {
  TempDir dir;
  SupportLog log(dir.Path(), SupportLog::kDefaultMaxFileSize, 3, 4);
  log.HoldWriterForTest(true);
  for (int i = 0; i < 10; ++i) log.Write("q", Numbered(i));
  log.HoldWriterForTest(false);
  log.Flush();
  log.Write("q", "after");
  log.Flush();

  const std::vector<std::string> lines = FileLines(dir.Path() / "korvessa.log");
  ASSERT_EQ(lines.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Parse(lines[i]).text, Numbered(i));
  EXPECT_EQ(Parse(lines[4]).category, "log");
  EXPECT_EQ(Parse(lines[4]).text, "lines dropped, faster than the disk took them: 6");
  EXPECT_EQ(Parse(lines[5]).text, "after");
}

// korvessa.log.2 holds the oldest lines, .1 a full file, the current file two lines: the tail
// reaches into .1 and never into .2.
TEST(SupportLogTail, ReadsAcrossOneRotation) {
  constexpr std::uintmax_t kMaxSize = 300;
  TempDir dir;
  const size_t lineSize = std::string("2026-12-16 18:45:31.123 [tail] ").size() +
                          Numbered(0).size() + std::string("\r\n").size();
  const int perFile = static_cast<int>(kMaxSize / lineSize);
  const int total = 2 * perFile + 2;
  {
    SupportLog log(dir.Path(), kMaxSize);
    for (int i = 0; i < total; ++i) log.Write("tail", Numbered(i));
  }
  ASSERT_TRUE(fs::exists(dir.Path() / "korvessa.log.2"));

  const int reachable = perFile + 2;
  for (const int wanted : {0, 1, 2, 3, reachable, reachable + 1, 100}) {
    SCOPED_TRACE("lines: " + std::to_string(wanted));
    const int count = std::min(wanted, reachable);
    std::vector<std::string> expected;
    for (int i = total - count; i < total; ++i) expected.push_back(Numbered(i));
    EXPECT_EQ(Texts(SupportLogTail(dir.Path(), static_cast<size_t>(wanted))), expected);
  }
  EXPECT_TRUE(SupportLogTail(dir.Path() / "missing", 5).empty());
}

}  // namespace
