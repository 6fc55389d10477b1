// The running test vendor server (started by the harness) as download tests will use it: byte
// ranges, HEAD, the misbehaviour knobs, and requests it must refuse.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <json/json.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "demo_bytes.h"

namespace {

constexpr char kFile[] = "classic_readme.txt";
// 4097 bytes, the total that the Content-Range and Content-Length checks spell out; the last byte
// is at position 4096.
constexpr long long kSize = 4 * 1024 + 1;

// What one request brought. A transfer that breaks off keeps the body bytes and headers that came
// before, which the drop and timeout tests compare.
struct Reply {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
  std::string headers;
};

// Serves body and headers alike, each with its own string as out. libcurl takes any return other
// than the number of bytes it handed over as a write error, so the full count goes back.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Makes one blocking request. path is appended to the server's address as it is; range is in
// libcurl's form, such as "10-19", without "bytes=". A timeoutMs of 0 sets no limit. A missing
// environment variable fails the test and returns a Reply whose status is 0.
Reply Fetch(const std::string& path, const char* range = nullptr, bool head = false,
            const char* header = nullptr, long timeoutMs = 0) {
  const char* server = getenv("KORVESSA_TEST_SERVER");
  const char* ca = getenv("KORVESSA_TEST_CA_FILE");
  Reply reply;
  if (!server || !ca) {
    ADD_FAILURE() << "run under tests/harness/run_all.sh, which starts the vendor servers";
    return reply;
  }
  CURL* easy = curl_easy_init();
  const std::string url = std::string(server) + path;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply.headers);
  if (range) curl_easy_setopt(easy, CURLOPT_RANGE, range);
  // Turns the request into a HEAD, so libcurl does not wait for the body that Content-Length
  // announces.
  if (head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  if (timeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_slist* headers = header ? curl_slist_append(nullptr, header) : nullptr;
  if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  reply.result = curl_easy_perform(easy);
  // libcurl keeps the list's pointer rather than a copy, so it is freed only after the transfer.
  // Null is accepted here.
  curl_slist_free_all(headers);
  // Read even when the transfer failed: a request that timed out after its headers still has its
  // status, which EveryKthResponseIsSlowOrSilent expects to be 200.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(easy);
  return reply;
}

// The bytes expected at a position of the file: Demo(10, 10) is what the range 10-19 must bring.
std::string Demo(long long offset, long long length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  FillDemoBytes(kFile, offset, bytes.data(), bytes.size());
  return bytes;
}

// Flips the same bits in each byte, so the result differs from the input at every position. This
// is the body expected of variant=1 and of the second node under nodes=differ.
std::string Xored(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(c ^ 0x5A);
  return bytes;
}

// The value of a response header, "" when it is missing.
std::string Header(const Reply& reply, const std::string& name) {
  // The leading line break ties the name to the start of a line, so it cannot match inside another
  // header's name or value. The same two characters are put before the headers so that the very
  // first line can match too. The comparison is case-sensitive.
  const std::string prefix = "\r\n" + name + ": ";
  const size_t at = ("\r\n" + reply.headers).find(prefix);
  if (at == std::string::npos) return "";
  // at counts from the two characters put in front, so they come off again. With "ETag: x" at the
  // very start, at is 0 and the prefix is 8 long, and the value starts at 6 in reply.headers.
  const size_t start = at + prefix.size() - 2;
  return reply.headers.substr(start, reply.headers.find("\r\n", start) - start);
}

// A tag of its own for each use, as the server counts a tag's responses for its whole life.
std::string NewTag(const char* name) {
  static int serial = 0;
  // The process id keeps test runs apart and the serial keeps calls apart, giving a tag such as
  // nodes-812-1.
  return std::string(name) + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

// Fetches and parses what the server recorded for tag, one entry per response in request order, so
// log[0] is the tag's first. Asking for the log adds no entry of its own. Text that is not JSON
// fails the test.
Json::Value Log(const std::string& tag) {
  Json::Value entries;
  std::string error;
  const std::string text = Fetch("_log?tag=" + tag).body;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &entries, &error)) << error;
  return entries;
}

TEST(VendorFiles, RangesAndHead) {
  // Both ends of a range are included, so 10-19 is ten bytes.
  Reply part = Fetch(std::string("files/") + kFile, "10-19");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, Demo(10, 10));
  EXPECT_NE(part.headers.find("Content-Range: bytes 10-19/4097"), std::string::npos)
      << part.headers;

  Reply beyond = Fetch(std::string("files/") + kFile, "5000-");
  EXPECT_EQ(beyond.status, 416);
  EXPECT_NE(beyond.headers.find("Content-Range: bytes */4097"), std::string::npos);

  // With norange=1 the server ignores the Range header and sends the whole file with 200, which a
  // client must not take for the part it asked for.
  Reply whole = Fetch(std::string("k/norange=1/files/") + kFile, "10-19");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, Demo(0, kSize));

  Reply head = Fetch(std::string("files/") + kFile, nullptr, true);
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_NE(head.headers.find("Content-Length: 4097"), std::string::npos);
  EXPECT_NE(head.headers.find("ETag: "), std::string::npos);
}

// Each knob's answer is the status it asks for and the one the log names, whether the request
// carries a Range or not: a Range inside the knob's own error text, or past it, must not turn
// the answer into a part of that text or a 416.
TEST(VendorFiles, KnobsAnswerWhatTheyLog) {
  const struct {
    const char* knobs;
    const char* file;
    long plain;
    long inside;  // Range: bytes=2-5, inside the file and inside a knob's error text
    long beyond;  // Range: bytes=5000-, past the end of both
  } cases[] = {
      {"", kFile, 200, 206, 416},
      {"status=500", kFile, 500, 500, 500},
      {"status=503", kFile, 503, 503, 503},
      {"status=404", kFile, 404, 404, 404},
      {"status=302", kFile, 302, 302, 302},
      {"status=200", kFile, 200, 200, 200},
      {"failfirst=1", kFile, 500, 500, 500},
      {"tohttp=1", kFile, 302, 302, 302},
      {"plain416=1", kFile, 416, 206, 416},
      {"norange=1", kFile, 200, 200, 200},
      {"", "no_such.bin", 404, 404, 404},
  };
  for (const auto& c : cases) {
    const std::pair<const char*, long> requests[] = {
        {nullptr, c.plain}, {"2-5", c.inside}, {"5000-", c.beyond}};
    for (const auto& [range, expected] : requests) {
      // A tag for each request keeps its log at one entry and lets failfirst=1 meet a first
      // response every time; under a shared tag the later ranges would no longer be first.
      const std::string tag = NewTag("honest");
      const std::string what = std::string(c.knobs) + " " + c.file + " " + (range ? range : "");
      // The comma joins the tag to a knob and is left out when there is none:
      // k/tag=T,status=500/files/... but k/tag=T/files/...
      const Reply reply =
          Fetch("k/tag=" + tag + (*c.knobs ? "," : "") + c.knobs + "/files/" + c.file, range);
      EXPECT_EQ(reply.status, expected) << what;
      const Json::Value log = Log(tag);
      ASSERT_EQ(log.size(), 1u) << what;
      EXPECT_EQ(log[0]["status"].asInt(), expected) << what;
      if (expected != 206 && expected != 416) {
        EXPECT_EQ(Header(reply, "Content-Range"), "") << what;
      }
      // The only range answered with 206 here is 2-5, four bytes from position 2.
      if (expected == 206) {
        EXPECT_EQ(reply.body, Demo(2, 4)) << what;
      }
      // status=200 is a forced answer like the other status knobs, so its body is not expected to
      // be the file.
      if (expected == 200 && std::string(c.knobs) != "status=200") {
        EXPECT_EQ(reply.body, Demo(0, kSize)) << what;
      }
    }
  }
}

TEST(VendorFiles, DropCutsTheConnectionAfterTheGivenBytes) {
  Reply dropped = Fetch(std::string("k/drop=1000/files/") + kFile);
  // The client must see the cut as an error, yet the bytes sent before it must be the file's own.
  EXPECT_NE(dropped.result, CURLE_OK);
  EXPECT_EQ(dropped.body, Demo(0, 1000));
}

// The server picks the node by counting a tag's responses, so three fetches under one tag meet
// nodes 0, 1 and 0. Node 0 has the validators of the plain file. Node 1 has its own ETag and
// Last-Modified in both modes, and other bytes only with nodes=differ.
TEST(VendorFiles, NodesTakeTurnsEachWithItsOwnValidators) {
  const Reply plain = Fetch(std::string("files/") + kFile);
  for (const char* nodes : {"same", "differ"}) {
    const std::string tag = NewTag("nodes");
    const std::string path = "k/tag=" + tag + ",nodes=" + nodes + "/files/" + kFile;
    const Reply first = Fetch(path);
    const Reply second = Fetch(path);
    const Reply third = Fetch(path);
    EXPECT_EQ(first.body, Demo(0, kSize)) << nodes;
    EXPECT_EQ(second.body, std::string(nodes) == "differ" ? Xored(Demo(0, kSize)) : Demo(0, kSize))
        << nodes;
    EXPECT_EQ(third.body, first.body) << nodes;
    EXPECT_EQ(Header(first, "ETag"), Header(plain, "ETag")) << nodes;
    EXPECT_NE(Header(second, "ETag"), Header(first, "ETag")) << nodes;
    EXPECT_NE(Header(second, "Last-Modified"), Header(first, "Last-Modified")) << nodes;
    EXPECT_EQ(Header(third, "ETag"), Header(first, "ETag")) << nodes;
    const Json::Value log = Log(tag);
    ASSERT_EQ(log.size(), 3u) << nodes;
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(log[i].isMember("node")) << nodes << i;
      EXPECT_EQ(log[i]["node"].asInt(), i % 2) << nodes << i;
    }
  }
}

TEST(VendorFiles, ReplacedAndLongerFiles) {
  const Reply plain = Fetch(std::string("files/") + kFile);
  const std::string name = kFile;
  std::string grown(100, '\0');
  // The added bytes are generated under a name of their own from position 0; they do not continue
  // the file's own sequence.
  FillDemoBytes(name + "+grow", 0, grown.data(), grown.size());
  const struct {
    const char* knobs;
    std::string served;
  } cases[] = {
      {"variant=1", Xored(Demo(0, kSize))},
      {"grow=100", Demo(0, kSize) + grown},
      {"grow=100,variant=1", Xored(Demo(0, kSize) + grown)},
  };
  // The sizes served are 4097, 4197 and 4197. With both knobs the flipped bits cover the added
  // bytes too. Each case must also change both validators, so that a client can tell the file is
  // no longer the plain one.
  for (const auto& c : cases) {
    const std::string path = std::string("k/") + c.knobs + "/files/" + kFile;
    const std::string size = std::to_string(c.served.size());
    const Reply whole = Fetch(path);
    EXPECT_EQ(whole.status, 200) << c.knobs;
    EXPECT_EQ(whole.body, c.served) << c.knobs;
    EXPECT_EQ(Header(whole, "Content-Length"), size) << c.knobs;
    EXPECT_NE(Header(whole, "ETag"), Header(plain, "ETag")) << c.knobs;
    EXPECT_NE(Header(whole, "Last-Modified"), Header(plain, "Last-Modified")) << c.knobs;

    // With grow=100 this is 197 bytes, labelled bytes 4000-4196/4197.
    const Reply tail = Fetch(path, "4000-");
    EXPECT_EQ(tail.status, 206) << c.knobs;
    EXPECT_EQ(tail.body, c.served.substr(4000)) << c.knobs;
    EXPECT_EQ(Header(tail, "Content-Range"),
              "bytes 4000-" + std::to_string(c.served.size() - 1) + "/" + size)
        << c.knobs;

    // The size itself is the first position past the end, so this is the smallest start that must
    // give 416. The temporary string lives until Fetch has returned.
    const Reply beyond = Fetch(path, (size + "-").c_str());
    EXPECT_EQ(beyond.status, 416) << c.knobs;
    EXPECT_EQ(Header(beyond, "Content-Range"), "bytes */" + size) << c.knobs;
  }
}

TEST(VendorFiles, NoValidatorsFromADownloadScript) {
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would not compile.
  for (const char* range : {static_cast<const char*>(nullptr), "10-19"}) {
    const Reply reply = Fetch(std::string("k/novalidators=1/files/") + kFile, range);
    EXPECT_EQ(reply.status, range ? 206 : 200);
    EXPECT_EQ(reply.body, range ? Demo(10, 10) : Demo(0, kSize));
    EXPECT_EQ(Header(reply, "ETag"), "") << reply.headers;
    EXPECT_EQ(Header(reply, "Last-Modified"), "") << reply.headers;
  }
}

// The gzip knob only adds the label: the body stays uncompressed, even for a client that accepts
// identity alone. Fetch never asks libcurl to decode, so the bytes compared are those that were
// sent.
TEST(VendorFiles, GzipLabelOnTheBytesAsTheyAre) {
  const std::string tag = NewTag("gzip");
  const std::string path = "k/tag=" + tag + ",gzip=1/files/" + kFile;
  const struct {
    const char* range;
    const char* header;
    long status;
    const char* encoding;
    std::string body;
  } cases[] = {
      {nullptr, "Accept-Encoding: gzip", 200, "gzip", Demo(0, kSize)},
      {"10-19", "Accept-Encoding: identity", 206, "gzip", Demo(10, 10)},
      {"5000-", nullptr, 416, "", ""},
  };
  for (const auto& c : cases) {
    const Reply reply = Fetch(path, c.range, false, c.header);
    EXPECT_EQ(reply.status, c.status) << c.status;
    EXPECT_EQ(Header(reply, "Content-Encoding"), c.encoding) << c.status;
    if (c.status != 416) {
      EXPECT_EQ(reply.body, c.body) << c.status;
    }
  }
  const Json::Value log = Log(tag);
  // All three requests share the tag, so the entries stand in the order of the cases.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["acceptEncoding"], "gzip");
  EXPECT_EQ(log[1]["acceptEncoding"], "identity");
  // libcurl sends no Accept-Encoding unless told to, and the third case gives no header.
  EXPECT_FALSE(log[2].isMember("acceptEncoding"));
  EXPECT_FALSE(log[0].isMember("node"));
}

TEST(VendorFiles, EveryKthResponseIsSlowOrSilent) {
  // Only the second response of each is held back. At 1 KiB/s the 4 KiB file cannot be done in
  // half a second, however fast the machine; a slow machine only cuts it shorter.
  const struct {
    const char* knob;
    bool headersOnly;
  } cases[] = {{"trickle=2", false}, {"silent=2", true}};
  for (const auto& c : cases) {
    // One tag serves all three fetches, because the count that picks every second response is kept
    // per tag; the first and third must arrive whole.
    const std::string path = "k/tag=" + NewTag("kth") + "," + c.knob + "/files/" + kFile;
    const Reply first = Fetch(path);
    EXPECT_EQ(first.result, CURLE_OK) << c.knob;
    EXPECT_EQ(first.body, Demo(0, kSize)) << c.knob;
    const Reply second = Fetch(path, nullptr, false, nullptr, 500);
    EXPECT_EQ(second.result, CURLE_OPERATION_TIMEDOUT) << c.knob;
    EXPECT_EQ(second.status, 200) << c.knob;
    EXPECT_EQ(Header(second, "Content-Length"), std::to_string(kSize)) << c.knob;
    EXPECT_LT(second.body.size(), static_cast<size_t>(kSize)) << c.knob;
    // How much arrives before the timeout varies, so whatever came is compared with a start of the
    // file of the same length.
    EXPECT_EQ(second.body, Demo(0, static_cast<long long>(second.body.size()))) << c.knob;
    if (c.headersOnly) {
      EXPECT_EQ(second.body, "") << c.knob;
    }
    const Reply third = Fetch(path);
    EXPECT_EQ(third.body, Demo(0, kSize)) << c.knob;
  }
}

TEST(VendorFiles, ABurstSendsTheFirstSecondsWorthAtOnce) {
  // At 2 KiB/s, half a second of pacing from the first byte brings about 1 KiB, however fast the
  // machine; with the burst the first 2 KiB are there at once.
  const struct {
    const char* knobs;
    bool burst;
  } cases[] = {{"rate=2048", false}, {"rate=2048,burst=1", true}};
  // At 2048 bytes a second the 4097 bytes need longer than the 500 ms allowed, even with the first
  // 2048 sent at once, so both cases must time out.
  for (const auto& c : cases) {
    const Reply reply =
        Fetch(std::string("k/") + c.knobs + "/files/" + kFile, nullptr, false, nullptr, 500);
    EXPECT_EQ(reply.result, CURLE_OPERATION_TIMEDOUT) << c.knobs;
    EXPECT_EQ(reply.body, Demo(0, static_cast<long long>(reply.body.size()))) << c.knobs;
    if (c.burst) {
      EXPECT_GE(reply.body.size(), 2048u) << c.knobs;
    } else {
      EXPECT_LT(reply.body.size(), 2048u) << c.knobs;
    }
  }
}

TEST(VendorFiles, RefusesWhatTheClientNeverSends) {
  EXPECT_EQ(Fetch("common/gameInfoData?v_=AAAA").status, 400) << "an envelope without a nonce";
  EXPECT_EQ(Fetch("common/gameInfoData").status, 400);
  EXPECT_EQ(Fetch("client/queryversion?v_=AAAA").status, 404) << "the client sends two slashes";
  // %2F is an encoded slash, so the decoded name would be ../gameinfodata.json, outside files/.
  EXPECT_EQ(Fetch("files/..%2Fgameinfodata.json").status, 404);
  // An unknown knob is refused rather than ignored, so a misspelt one shows up as a 400 instead of
  // a plain download.
  EXPECT_EQ(Fetch("k/bogus=1/files/x").status, 400);
}

}  // namespace
