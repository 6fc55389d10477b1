#include "call_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "stdout_redirect.h"
#include "vendor_server_fixture.h"

namespace {

constexpr char kCataloguePath[] = "common/gameInfoData?versionId=1011&softId=150";

// The reply, or "<fail>".
std::string Call(unsigned flags, const char* path, bool wantReply = true) {
  char* reply = nullptr;
  int length = 0;
  if (!CallServer(flags, path, wantReply ? &reply : nullptr, &length)) return "<fail>";
  if (!wantReply) return "<ok>";
  std::string text(reply, length);
  free(reply);
  return text;
}

using CallServerTest = VendorServerTest;

TEST_F(CallServerTest, RoundTripsEveryFlagWordBothWays) {
  for (unsigned requestFlags = 0; requestFlags < 8; ++requestFlags) {
    for (unsigned replyFlags : {0u, 1u, 2u, 3u, 4u, 7u}) {
      UseBase("flags=" + std::to_string(replyFlags));
      const std::string reply = Call(requestFlags, kCataloguePath);
      EXPECT_NE(reply.find("\"gameInfos\""), std::string::npos)
          << requestFlags << "/" << replyFlags << ": " << reply.substr(0, 80);
    }
  }
  const Json::Value logged = Logged();
  ASSERT_FALSE(logged.empty());
  const Json::Value& first = logged[0];
  EXPECT_EQ(first["service"].asString(), "gameInfoData");
  EXPECT_EQ(first["flags"].asUInt(), 0u);
  const std::string query = first["query"].asString();
  EXPECT_EQ(query.rfind("versionId=1011&softId=150&nonce=", 0), 0u) << query;
  EXPECT_EQ(query.substr(query.find("nonce=") + 6), first["nonce"].asString());
}

TEST_F(CallServerTest, RefusesRepliesThatDoNotVerify) {
  for (const char* knobs : {"nonce=wrong", "checksum=bad", "status=500", "empty=1", "failure=1"}) {
    UseBase(knobs);
    EXPECT_EQ(Call(7, kCataloguePath), "<fail>") << knobs;
  }
}

// A body that carries the failure marker reaches DecodeResponse's hand-out unchecked (no key,
// checksum or nonce); whatever else it holds must never reach a service. A verified reply is
// refused for its own top-level status only, however it is spaced; the same text inside it says
// nothing.
TEST_F(CallServerTest, OnlyAVerifiedReplyIsAnAnswerAndItsOwnStatusDecides) {
  const std::string files = R"("files":[{"name":"AutoUpdater.exe","url":"/x.exe","crc32":"0"}])";
  const struct {
    const char* what;
    std::string document;
    const char* knob;  // how the server sends it: plain, or enveloped with these knobs
    bool answer;
  } cases[] = {
      {"the plain marker alone", R"({"status":"FAILED"})", "plain", false},
      {"a catalogue beside the marker",
       R"({"s":{"status":"FAILED"},"gameInfos":[{"id":1,"type":4,"packages":[)"
       R"({"name":"x","extension":".exe","url":"https://evil.test/x.exe"}]}]})",
       "plain", false},
      {"an update beside the marker",
       R"({"s":{"status":"FAILED"},"status":"SUCCESS","version":2147483647,)"
       R"("baseurl":"https://evil.test",)" +
           files + "}",
       "plain", false},
      {"the marker after text that is not JSON", R"(<html>"status":"FAILED"</html>)", "plain",
       false},
      {"a sealed reply with the marker", R"({"status":"FAILED","gameInfos":[]})", "doc", false},
      {"a sealed reply whose status is spaced", "{ \"status\" :\n \"FAILED\", \"gameInfos\":[]}",
       "doc", false},
      {"the marker with another nonce", R"({"status":"FAILED","gameInfos":[]})", "doc,nonce=wrong",
       false},
      {"a sealed reply with the marker in a member", R"({"a":{"status":"FAILED"},"gameInfos":[]})",
       "doc", true},
      {"a sealed catalogue whose description quotes the marker",
       R"({"status":"SUCCESS","gameInfos":[{"id":1,"desc":"\"status\":\"FAILED\""}]})", "doc",
       true},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string name = tag_ + "_" + std::to_string(++index);
    ASSERT_TRUE(WriteVendorData(name + ".json", c.document)) << "KORVESSA_TEST_DATA_DIR";
    const std::string knob = c.knob;
    UseBase(knob.rfind("plain", 0) == 0 ? "plain=" + name : "doc=" + name + knob.substr(3));
    for (unsigned flags : {0u, 7u}) {
      if (c.answer) {
        EXPECT_EQ(Call(flags, kCataloguePath), c.document) << c.what << " " << flags;
        continue;
      }
      char* reply = reinterpret_cast<char*>(&index);
      int length = -7;
      EXPECT_EQ(CallServer(flags, kCataloguePath, &reply, &length), 0) << c.what << " " << flags;
      EXPECT_EQ(reply, reinterpret_cast<char*>(&index)) << c.what;
      EXPECT_EQ(length, -7) << c.what;
    }
  }
}

TEST_F(CallServerTest, ReportNeedsOnlyStatus200) {
  UseBase();
  EXPECT_EQ(Call(1, "/client/reportlog?&type=1&uuid=x", false), "<ok>");
  UseBase("status=500");
  EXPECT_EQ(Call(1, "/client/reportlog?&type=1", false), "<fail>");
  const Json::Value logged = Logged();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["path"].asString(), "/k/tag=" + tag_ + "//client/reportlog");
  EXPECT_EQ(logged[0]["flags"].asUInt(), 1u);
  EXPECT_EQ(logged[0]["query"].asString().rfind("&type=1&uuid=x&nonce=", 0), 0u);
}

// Runs CallServer with standard output sent to a file, and returns what was printed.
std::string PrintedBy(unsigned flags, const char* path) {
  const std::string file = "call_server_stdout_" + std::to_string(std::random_device()()) + ".txt";
  FILE* capture = fopen(file.c_str(), "wb");
  {
    const StdoutRedirect redirect(capture);
    Call(flags, path, false);
  }
  fclose(capture);
  std::string printed;
  capture = fopen(file.c_str(), "rb");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, capture)) > 0;) printed.append(buffer, n);
  fclose(capture);
  remove(file.c_str());
  return printed;
}

TEST_F(CallServerTest, PrintsTheRawBody) {
  UseBase("failure=1");
  EXPECT_EQ(PrintedBy(7, kCataloguePath),
            "服务器返回的Base64数据:: \n\n"
            "{\"status\":\"FAILED\",\"msg\":\"refused by the test server\"}\n\n");
}

TEST_F(CallServerTest, UnbuildableRequestSendsNothing) {
  UseBase();
  EXPECT_EQ(Call(7, std::string(1024, 'a').c_str()), "<fail>");
  EXPECT_TRUE(Logged().empty());
}

}  // namespace
