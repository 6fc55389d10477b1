// A download where the engine has no key to seal its resume records: the data folder is
// unavailable (a home whose ~/.local/share is a dangling link; on Windows a data folder that
// leads into a system folder through a link, which the rule for the user's folders refuses).
// Nothing can be kept, so nothing is: the download goes on and finishes, a pause is still a pause,
// and the snapshot says progress is not kept. In a process of its own, since the key, once found,
// is kept for the process.
#include <filesystem>
#include <string>

#include "engine_fixture.h"

#ifdef _WIN32
#include "local_app_data.h"
#else
#include <cstdlib>
#endif

namespace {

class NoRecordKey : public EngineCore {
 protected:
#ifdef _WIN32
  // The harness's prefix link: C:\korvessa-links\into-windows leads into the Windows folder.
  LocalAppDataRedirect dataFolder_{L"C:\\korvessa-links\\into-windows\\no-key"};
#else
  void SetUp() override {
    home_ =
        std::filesystem::temp_directory_path() / ("korvessa-no-key-" + std::to_string(getpid()));
    std::filesystem::create_directories(home_ / ".local");
    std::filesystem::create_symlink(home_ / "gone", home_ / ".local" / "share");
    setenv("HOME", home_.c_str(), 1);
    EngineCore::SetUp();
  }
  void TearDown() override {
    EngineCore::TearDown();
    std::error_code error;
    std::filesystem::remove_all(home_, error);
  }
  std::filesystem::path home_;
#endif
};

// Longer than the five seconds between records, and paused and started again on the way: the
// pause keeps nothing to resume from, so the start fetches from zero, and the file is whole.
TEST_F(NoRecordKey, ADownloadGoesOnAndFinishesWithoutResumeRecords) {
  const std::string url = Url(kLarge, "linkrate=6000000");
  const uint64_t task = StartAndWaitForBytes(url, 8 << 20);
  ASSERT_TRUE(engine_.PauseTask(task));
  const TaskProgress paused = WaitFor(task, {TASK_PAUSED, TASK_FAILED});
  ASSERT_EQ(paused.state, TASK_PAUSED) << paused.error;
  EXPECT_TRUE(paused.progressUnkept);
  EXPECT_FALSE(Exists(Path() + ".kvresume"));

  ASSERT_TRUE(engine_.StartTask(task));
  const TaskProgress done = WaitFor(task, {TASK_FINISHED, TASK_FAILED}, 60);
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kLarge)));
  ExpectOnlyTheFile();
  int fromZero = 0;
  for (const Json::Value& entry : Logged()) fromZero += entry.isMember("range") ? 0 : 1;
  EXPECT_EQ(fromZero, 2) << "the start after the pause began again";
}

}  // namespace
