#include "catalogue_worker.h"

#include <gtest/gtest.h>

#include "message_window.h"
#include "services_fixture.h"
#include "window_messages.h"

namespace {

class CatalogueWorker : public ServicesTest {
 protected:
  // The worker's settings: the protocol reads the process-wide context (bound at start-up),
  // the worker its own for the soft id and the main window.
  ClientContext context{L"C:\\client\\client.exe"};
  Catalogue catalogue;
  MessageWindow window{WM_CATALOGUE_READY, WM_CATALOGUE_RETRYING};
  // A worker that keeps asking would outlive the fixture it reads.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  void TearDown() override {
    SetEvent(stop);
    if (context.CatalogueThread != nullptr) {
      EXPECT_TRUE(WorkerEnded(30000));
    }
    CloseHandle(stop);
  }
  void Start() { StartCatalogueFetch(&catalogue, &context, stop); }
  bool WorkerEnded(DWORD milliseconds) const {
    return WaitForSingleObject(context.CatalogueThread, milliseconds) == WAIT_OBJECT_0;
  }
};

TEST_F(CatalogueWorker, PostsOnlyOnceTheWindowExistsWithTheWholeCatalogue) {
  UseBase();
  context.SoftId = 37;
  context.Version = 2000;
  Start();
  ASSERT_NE(context.CatalogueThread, nullptr);

  // The reply arrives before the window: the worker waits, and the catalogue is already whole.
  const DWORD giveUpAt = GetTickCount() + 20000;
  while (catalogue.Entries().empty() && GetTickCount() < giveUpAt) Sleep(20);
  EXPECT_TRUE(window.Pump(1000).empty());
  EXPECT_FALSE(WorkerEnded(0));
  EXPECT_EQ(catalogue.Entries().size(), 5u);

  context.MainWindowHandle.store(window.Handle());
  const auto& posted = window.Pump(5000);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, 1u);
  EXPECT_EQ(posted[0].lParam, 0);
  EXPECT_TRUE(WorkerEnded(5000));

  const Json::Value logged = Logged();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["flags"].asUInt(), 7u);
  const std::string query = logged[0]["query"].asString();
  EXPECT_EQ(query.rfind("versionId=1011&softId=37&nonce=", 0), 0u) << query;
}

TEST_F(CatalogueWorker, ReplyThatIsNotJsonPostsAnEmptyCatalogue) {
  ASSERT_TRUE(WriteDocument(Unique("notjson"), "<html>maintenance</html>"));
  UseBase("doc=" + Unique("notjson"));
  context.MainWindowHandle.store(window.Handle());
  Start();
  EXPECT_EQ(window.Pump(20000).size(), 1u);
  EXPECT_TRUE(catalogue.Entries().empty());
}

// A server that does not answer at first (a start before the network is up): the window hears
// once that the worker is trying again, then gets the catalogue when the server answers.
TEST_F(CatalogueWorker, AFailedRequestIsToldOnceAndAskedAgainUntilTheServerAnswers) {
  UseBase("failfirst=2");
  context.MainWindowHandle.store(window.Handle());
  const DWORD start = GetTickCount();
  Start();
  std::vector<MessageWindow::Posted> posted;
  while (posted.size() < 2 && GetTickCount() - start < 60000) posted = window.Pump(100, false);
  const DWORD took = GetTickCount() - start;
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_CATALOGUE_RETRYING));
  EXPECT_EQ(posted[1].message, static_cast<UINT>(WM_CATALOGUE_READY));
  EXPECT_EQ(catalogue.Entries().size(), 5u);
  EXPECT_EQ(Logged().size(), 3u);
  // Two waits, 5 s and then 10 s, lie between the three requests.
  EXPECT_GE(took, 14000u);
  EXPECT_TRUE(WorkerEnded(5000));
}

TEST_F(CatalogueWorker, AServerThatKeepsFailingLeavesTheCatalogueEmptyWhileTheWorkerAsksAgain) {
  UseBase("status=500");
  context.MainWindowHandle.store(window.Handle());
  Start();
  const auto& posted = window.Pump(3000, false);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_CATALOGUE_RETRYING));
  EXPECT_FALSE(WorkerEnded(0)) << "it asks again";
  EXPECT_TRUE(catalogue.Entries().empty());
}

// A body in the clear that carries the failure marker was never checked against the vendor's
// key or the nonce: nothing in it reaches the catalogue.
TEST_F(CatalogueWorker, ReplyInTheClearWithTheFailureMarkerGivesNothing) {
  ASSERT_TRUE(WriteDocument(Unique("forged"), R"({"s":{"status":"FAILED"},"gameInfos":[
      {"id":1,"type":4,"packages":[{"name":"x","extension":".exe","url":"https://h/x.exe"}]}]})"));
  UseBase("plain=" + Unique("forged"));
  context.MainWindowHandle.store(window.Handle());
  Start();
  const auto& posted = window.Pump(3000, false);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_CATALOGUE_RETRYING));
  EXPECT_TRUE(catalogue.Entries().empty());
}

TEST_F(CatalogueWorker, EntriesWithMissingOrMistypedMembersStay) {
  ASSERT_TRUE(WriteDocument(Unique("odd"), R"({"gameInfos":[{"id":"x","type":4},
      {"name":5,"packages":[{"name":"a","extension":".zip","url":"https://h/a.zip","size":"big"},
      {"url":"https://h/nameless.zip"}]}]})"));
  UseBase("doc=" + Unique("odd"));
  context.MainWindowHandle.store(window.Handle());
  Start();
  ASSERT_EQ(window.Pump(20000).size(), 1u);
  ASSERT_EQ(catalogue.Entries().size(), 2u);
  EXPECT_EQ(catalogue.Entries()[0].type, 4);
  // A package without a name has no file name to be saved as: it is no package.
  ASSERT_EQ(catalogue.Entries()[1].packages.size(), 1u);
  EXPECT_EQ(catalogue.Entries()[1].packages[0].url, L"https://h/a.zip");
  EXPECT_EQ(catalogue.Entries()[1].packages[0].size, 0);
}

}  // namespace
