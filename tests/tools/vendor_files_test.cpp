// The running test vendor server (started by the harness) as download tests will use it: byte
// ranges, HEAD, the misbehaviour knobs, and requests it must refuse.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "demo_bytes.h"

namespace {

constexpr char kFile[] = "classic_readme.txt";
constexpr long long kSize = 4 * 1024 + 1;

struct Reply {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
  std::string headers;
};

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

Reply Fetch(const std::string& path, const char* range = nullptr, bool head = false) {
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
  if (head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  reply.result = curl_easy_perform(easy);
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(easy);
  return reply;
}

std::string Demo(long long offset, long long length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  FillDemoBytes(kFile, offset, bytes.data(), bytes.size());
  return bytes;
}

TEST(VendorFiles, RangesAndHead) {
  Reply part = Fetch(std::string("files/") + kFile, "10-19");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, Demo(10, 10));
  EXPECT_NE(part.headers.find("Content-Range: bytes 10-19/4097"), std::string::npos)
      << part.headers;

  Reply beyond = Fetch(std::string("files/") + kFile, "5000-");
  EXPECT_EQ(beyond.status, 416);
  EXPECT_NE(beyond.headers.find("Content-Range: bytes */4097"), std::string::npos);

  Reply whole = Fetch(std::string("k/norange=1/files/") + kFile, "10-19");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, Demo(0, kSize));

  Reply head = Fetch(std::string("files/") + kFile, nullptr, true);
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_NE(head.headers.find("Content-Length: 4097"), std::string::npos);
  EXPECT_NE(head.headers.find("ETag: "), std::string::npos);
}

TEST(VendorFiles, DropCutsTheConnectionAfterTheGivenBytes) {
  Reply dropped = Fetch(std::string("k/drop=1000/files/") + kFile);
  EXPECT_NE(dropped.result, CURLE_OK);
  EXPECT_EQ(dropped.body, Demo(0, 1000));
}

TEST(VendorFiles, RefusesWhatTheClientNeverSends) {
  EXPECT_EQ(Fetch("common/gameInfoData?v_=AAAA").status, 400) << "an envelope without a nonce";
  EXPECT_EQ(Fetch("common/gameInfoData").status, 400);
  EXPECT_EQ(Fetch("client/queryversion?v_=AAAA").status, 404) << "the client sends two slashes";
  EXPECT_EQ(Fetch("files/..%2Fgameinfodata.json").status, 404);
  EXPECT_EQ(Fetch("k/bogus=1/files/x").status, 400);
}

}  // namespace
