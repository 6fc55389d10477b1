// Whether an open handle is what the path it was opened by names, through every spelling the
// callers use: prefixed or not, short names, letter case, separators, links, long paths.
#include "reached_by_own_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "handle_owners.h"
#include "temp_folder.h"

namespace {

const std::wstring kPrefix = L"\\\\?\\";

HANDLE OpenForAttributes(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct Answer {
  bool opened = false;
  bool reached = false;
  bool finalPathUnknown = false;
};

Answer Ask(const std::wstring& path) {
  Answer answer;
  HANDLE handle = OpenForAttributes(path);
  if (handle == INVALID_HANDLE_VALUE) return answer;
  answer.opened = true;
  answer.reached = ReachedByItsOwnPath(handle, path.c_str(), &answer.finalPathUnknown);
  CloseHandle(handle);
  return answer;
}

std::wstring Upper(std::wstring text) {
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::wstring ShortForm(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH];
  const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(shortPath, length) : std::wstring();
}

TEST(ReachedByItsOwnPath, EverySpellingOfAPlainPathAndNoLink) {
  TempFolder temp;
  const std::wstring folder = temp.File(L"A Folder With A Long Name");
  const std::wstring file = folder + L"\\plain file name.txt";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(file, "x"));
  // The harness's links, as a junction looks to Wine: a folder and a file leading elsewhere.
  const std::wstring target =
      L"C:\\korvessa-links-target\\own-path-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(target.c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(target + L"\\theirs.txt", "theirs"));
  // What the harness's file link leads to, made only where it is missing: the list file's tests
  // write it too and read it back.
  const std::wstring linkedTarget = L"C:\\korvessa-links-target\\linked.dat";
  if (!FileExists(linkedTarget)) {
    // Made new and left empty, so it never truncates one being read.
    const UniqueHandle made(
        CreateFileW(linkedTarget.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  }
  ASSERT_TRUE(FileExists(linkedTarget));
  const std::wstring intoElsewhere =
      L"C:\\korvessa-links\\into-elsewhere\\own-path-" + std::to_wstring(GetCurrentProcessId());
  std::wstring forward = file;
  for (wchar_t& c : forward) {
    if (c == L'\\') c = L'/';
  }
  const std::wstring shortFile = ShortForm(file);
  ASSERT_FALSE(shortFile.empty());

  const struct {
    const char* what;
    std::wstring path;
    bool reached;
  } cases[] = {
      {"plain folder", folder, true},
      {"plain file", file, true},
      {"folder with a trailing separator", folder + L"\\", true},
      {"prefixed folder", kPrefix + folder, true},
      {"prefixed folder with a trailing separator", kPrefix + folder + L"\\", true},
      {"prefixed file", kPrefix + file, true},
      {"letter case", Upper(file), true},
      {"letter case, prefixed", kPrefix + Upper(file), true},
      {"forward slashes", forward, true},
      {"short name", shortFile, true},
      // Wine's GetLongPathNameW hands a prefixed path back as it is given, short parts and all.
      {"short name, prefixed", kPrefix + shortFile, true},
      {"short name, prefixed, letter case", kPrefix + Upper(shortFile), true},
      {"drive root", L"C:\\", true},
      {"prefixed drive root", L"\\\\?\\C:\\", true},
      {"linked folder", intoElsewhere, false},
      {"linked folder, prefixed", kPrefix + intoElsewhere, false},
      {"linked folder, trailing separator", intoElsewhere + L"\\", false},
      {"file through a linked folder", intoElsewhere + L"\\theirs.txt", false},
      {"file through a linked folder, prefixed", kPrefix + intoElsewhere + L"\\theirs.txt", false},
      {"linked file", L"C:\\korvessa-links\\linked.dat", false},
      {"linked file, prefixed", L"\\\\?\\C:\\korvessa-links\\linked.dat", false},
      {"device form", L"\\\\.\\" + file, false},
  };
  for (const auto& c : cases) {
    const Answer answer = Ask(c.path);
    ASSERT_TRUE(answer.opened) << c.what;
    EXPECT_EQ(answer.reached, c.reached) << c.what;
    EXPECT_FALSE(answer.finalPathUnknown) << c.what;
  }
  DeleteFileW((target + L"\\theirs.txt").c_str());
  RemoveDirectoryW(target.c_str());
}

// Past MAX_PATH only the prefixed form opens. Windows tells the final path and the answer is
// yes; Wine tells none there, and says so, so a caller can judge the folder instead. Never is a
// long path taken for one that leads elsewhere, nor one through a link for its own.
TEST(ReachedByItsOwnPath, PathsLongerThanMaxPath) {
  TempFolder temp;
  const std::wstring name(60, L'd');
  std::vector<std::wstring> made;
  std::wstring deep = kPrefix + temp.Path() + L"top";
  ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  made.push_back(deep);
  while (deep.size() < MAX_PATH + 40) {
    deep += L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    made.push_back(deep);
  }
  const Answer own = Ask(deep);
  ASSERT_TRUE(own.opened);
  EXPECT_NE(own.reached, own.finalPathUnknown);
  const Answer upper = Ask(kPrefix + Upper(deep.substr(kPrefix.size())) + L"\\");
  ASSERT_TRUE(upper.opened);
  EXPECT_NE(upper.reached, upper.finalPathUnknown);

  const std::wstring target =
      L"C:\\korvessa-links-target\\own-path-long-" + std::to_wstring(GetCurrentProcessId());
  std::wstring through =
      kPrefix + L"C:\\korvessa-links\\into-elsewhere\\" + target.substr(target.rfind(L'\\') + 1);
  ASSERT_TRUE(CreateDirectoryW((kPrefix + target).c_str(), nullptr));
  std::vector<std::wstring> linked = {kPrefix + target};
  std::wstring real = kPrefix + target;
  while (through.size() < MAX_PATH + 40) {
    through += L"\\" + name;
    real += L"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    linked.push_back(real);
  }
  const Answer elsewhere = Ask(through);
  ASSERT_TRUE(elsewhere.opened);
  EXPECT_FALSE(elsewhere.reached);

  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(it->c_str());
  for (auto it = linked.rbegin(); it != linked.rend(); ++it) RemoveDirectoryW(it->c_str());
}

TEST(ReachedByItsOwnPath, NoPathOrAPathOfAnotherFile) {
  TempFolder temp;
  ASSERT_TRUE(WriteFileBytes(temp.File(L"one.txt"), "1"));
  ASSERT_TRUE(WriteFileBytes(temp.File(L"two.txt"), "2"));
  HANDLE handle = OpenForAttributes(temp.File(L"one.txt"));
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(ReachedByItsOwnPath(handle, temp.File(L"one.txt").c_str()));
  EXPECT_FALSE(ReachedByItsOwnPath(handle, temp.File(L"two.txt").c_str()));
  EXPECT_FALSE(ReachedByItsOwnPath(handle, temp.Path().c_str()));
  EXPECT_FALSE(ReachedByItsOwnPath(handle, L""));
  EXPECT_FALSE(ReachedByItsOwnPath(handle, nullptr));
  CloseHandle(handle);
}

}  // namespace
