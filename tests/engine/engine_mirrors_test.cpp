// Real mirrors through the engine: nodes that name the same bytes differently or hold other
// files, a file replaced between two runs, a new address for the same file, coded bodies, slow
// and silent nodes, a proxy that cannot reach the server. Every case ends with one whole
// version of the file, byte for byte, or a clean failure; never a mix.
#include <cstdio>
#include <cstring>

#include "engine_fixture.h"

namespace {

// What a node with the variant knob serves: another file of the same size.
std::string Variant(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(c ^ 0x5A);
  return bytes;
}

// The file the grow knob serves: extra bytes of their own after the real end.
std::string Grown(const DemoFile& file, size_t extra) {
  std::string tail(extra, '\0');
  FillDemoBytes(std::string(file.name) + "+grow", 0, tail.data(), tail.size());
  return DemoBytes(file) + tail;
}

class Mirrors : public EngineCore {
 protected:
  // What a user's pause and a restart of the client leave behind: a part of at least bytes
  // and its record.
  void LeaveAPart(const std::string& url, int64_t bytes, const std::string& name) {
    const uint64_t task = StartAndWaitForBytes(url, bytes, name);
    ASSERT_TRUE(engine_.PauseTask(task));
    WaitFor(task, {TASK_PAUSED});
    ASSERT_TRUE(engine_.DeleteTask(task));
    ASSERT_TRUE(Exists(Path(name) + ".kvpart"));
  }

  // Seconds a download of url takes to finish, or -1.
  double Timed(const std::string& url, const std::string& name) {
    const auto started = std::chrono::steady_clock::now();
    const TaskProgress done = Download(url, name, 120);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(done.state, TASK_FINISHED) << done.error;
    EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(DemoBytes(kLarge)));
    return done.state == TASK_FINISHED ? took.count() : -1;
  }
};

// Each node with its own ETag and Last-Modified for the same bytes: the bytes where an answer
// overlaps the part show it is the same file, so connections to both nodes are used, and drops
// and a pause in the middle resume instead of starting over.
TEST_F(Mirrors, TwoNodesWithTheSameBytesAndTheirOwnValidators) {
  Serve(kCapped);
  const TaskProgress done = Download(Url(kCapped, "nodes=same,rate=1000000"), "rated.bin");
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(Sha256(ReadAll(Path("rated.bin"))), Sha256(DemoBytes(kCapped)));
  EXPECT_GE(done.connections, 2) << "both nodes serve it";

  const std::string tag = tag_ + "-drops";
  const std::string url = TaggedUrl(tag, kLarge, "nodes=same,drop=6000000,rate=8000000");
  const uint64_t task = engine_.CreateTask(Target(url, "drops.bin"));
  ASSERT_TRUE(engine_.StartTask(task));
  TaskProgress progress;
  while (engine_.Query(task, &progress) && progress.received < (10 << 20) &&
         progress.state != TASK_FINISHED && progress.state != TASK_FAILED) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(engine_.PauseTask(task));
  WaitFor(task, {TASK_PAUSED});
  ASSERT_TRUE(engine_.StartTask(task));
  const TaskProgress resumed = WaitFor(task, {TASK_FINISHED, TASK_FAILED}, 120);
  ASSERT_EQ(resumed.state, TASK_FINISHED) << resumed.error;
  EXPECT_EQ(Sha256(ReadAll(Path("drops.bin"))), Sha256(DemoBytes(kLarge)));
  int fromZero = 0;
  for (const Json::Value& entry : Logged(tag)) fromZero += entry.isMember("range") ? 0 : 1;
  EXPECT_EQ(fromZero, 1) << "only the first request asks for the whole file";
}

// One node holds another file of the same size: the download ends as one of the two, whole, or
// fails as a file that keeps changing.
TEST_F(Mirrors, TwoNodesWithDifferentFilesNeverMix) {
  const std::string plain = Sha256(DemoBytes(kLarge));
  const std::string other = Sha256(Variant(DemoBytes(kLarge)));
  for (const char* knobs : {"nodes=differ,rate=4000000", "nodes=differ,drop=3000000"}) {
    SCOPED_TRACE(knobs);
    const std::string name = std::string(knobs).substr(13, 4) + ".bin";
    const TaskProgress done = Download(Url(kLarge, knobs), name, 120);
    if (done.state == TASK_FINISHED) {
      const std::string got = Sha256(ReadAll(Path(name)));
      EXPECT_TRUE(got == plain || got == other) << "a mix of the two files";
    } else {
      EXPECT_EQ(done.state, TASK_FAILED);
      EXPECT_EQ(done.error, TASK_ERROR_FILE_CHANGED);
      EXPECT_FALSE(Exists(Path(name)));
    }
  }
}

// A part left by an earlier run, then a second run at another address (each run's knobs are in
// its address): the new file whole, never appended to the old one's bytes; the same file
// resumes.
TEST_F(Mirrors, AFileReplacedBetweenTwoRunsOrAtANewAddress) {
  const std::string plain = DemoBytes(kLarge);
  const struct {
    const char* first;
    const char* second;
    std::string expected;
    bool resumed;
  } cases[] = {
      {"", "variant=1", Variant(plain), false},  // same size, other validators
      {"novalidators=1", "novalidators=1,variant=1", Variant(plain), false},
      {"", "grow=100000", Grown(kLarge, 100000), false},
      {"novalidators=1", "novalidators=1,grow=1000", Grown(kLarge, 1000), false},
      {"novalidators=1", "novalidators=1", plain, true},  // without validators, the bytes tell
      {"", "", plain, true},                              // a new signed address for the same file
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    const std::string name = "case" + std::to_string(++index) + ".bin";
    const std::string firstKnobs = std::string(c.first) + (*c.first ? "," : "") + "rate=8000000";
    LeaveAPart(TaggedUrl(tag_ + "-a" + std::to_string(index), kLarge, firstKnobs), 4 << 20, name);
    const std::string tag = tag_ + "-b" + std::to_string(index);
    const TaskProgress done = Download(TaggedUrl(tag, kLarge, c.second), name, 120);
    ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
    EXPECT_EQ(Sha256(ReadAll(Path(name))), Sha256(c.expected));
    ExpectOnlyTheFile(name);
    bool fromZero = false;
    for (const Json::Value& entry : Logged(tag)) {
      fromZero |= !entry.isMember("range") || entry["range"].asString().rfind("bytes=0-", 0) == 0;
    }
    EXPECT_EQ(fromZero, !c.resumed) << Logged(tag).toStyledString();
  }
}

// Only the file's own bytes are asked for; a coded body is refused with its own reason, on a
// whole answer and on a resumed one, and never saved as the file.
TEST_F(Mirrors, ACodedBodyIsNeverSavedAsTheFile) {
  const TaskProgress whole = Download(Url(kMedium, "gzip=1"), "whole.bin");
  EXPECT_EQ(whole.state, TASK_FAILED);
  EXPECT_EQ(whole.error, TASK_ERROR_CODED_BODY);
  EXPECT_FALSE(Exists(Path("whole.bin")));
  const Json::Value logged = Logged();
  ASSERT_GE(logged.size(), 1u);
  EXPECT_EQ(logged[0]["acceptEncoding"].asString(), "identity");

  LeaveAPart(TaggedUrl(tag_ + "-a", kLarge, "rate=8000000"), 2 << 20, "part.bin");
  const TaskProgress resumed = Download(TaggedUrl(tag_ + "-b", kLarge, "gzip=1"), "part.bin");
  EXPECT_EQ(resumed.state, TASK_FAILED);
  EXPECT_EQ(resumed.error, TASK_ERROR_CODED_BODY);
  EXPECT_FALSE(Exists(Path("part.bin")));
  // The part stays, and a server that sends the bytes as they are finishes it.
  ASSERT_EQ(Download(TaggedUrl(tag_ + "-c", kLarge), "part.bin").state, TASK_FINISHED);
  EXPECT_EQ(Sha256(ReadAll(Path("part.bin"))), Sha256(DemoBytes(kLarge)));
}

// Every third answer trickles at 1 KiB/s, or sends nothing after its head: the other
// connections take its range on, and the download finishes. The times are printed beside the
// healthy one's; the bench compares them.
TEST_F(Mirrors, ASlowOrSilentNodeHoldsNothingHostage) {
  const double healthy = Timed(Url(kLarge, "rate=4000000"), "healthy.bin");
  for (const char* knobs : {"trickle=3,rate=4000000", "silent=3,rate=4000000"}) {
    SCOPED_TRACE(knobs);
    const std::string kind(knobs, static_cast<size_t>(strchr(knobs, '=') - knobs));
    const double took = Timed(TaggedUrl(tag_ + "-" + kind, kLarge, knobs), kind + ".bin");
    printf("[ timing ] %s: %.1f s, healthy %.1f s\n", knobs, took, healthy);
  }
}

// A proxy whose way to the server is down answers the tunnel 502: the task waits as for the
// network, then finishes once the proxy gets through.
TEST_F(Mirrors, AProxyThatCannotReachTheServerIsAnOutage) {
  TcpRelay proxy(ServerPort());
  ASSERT_NE(proxy.Port(), 0);
  proxy.ActAsProxy(3);
  engine_.SetProxy("http://127.0.0.1:" + std::to_string(proxy.Port()));
  const uint64_t task = engine_.CreateTask(Target(Url(kMedium)));
  ASSERT_TRUE(engine_.StartTask(task));
  WaitFor(task, {TASK_CONNECTING, TASK_DOWNLOADING});
  EXPECT_TRUE(WaitForTheNetworkWait(task));
  const TaskProgress done = WaitFor(task, {TASK_FINISHED, TASK_FAILED});
  ASSERT_EQ(done.state, TASK_FINISHED) << done.error;
  EXPECT_EQ(Sha256(ReadAll(Path())), Sha256(DemoBytes(kMedium)));
  EXPECT_EQ(proxy.Refused(), 3);
}

}  // namespace
