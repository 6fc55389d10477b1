#include "http_transport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crc32.h"
#include "demo_bytes.h"
#include "vendor_server_fixture.h"

namespace {

constexpr char kSmallFile[] = "patch_tool.exe";
constexpr long long kSmallSize = 12 * 1024 + 9;

std::string DemoFile(const std::string& name, long long size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  FillDemoBytes(name, 0, bytes.data(), bytes.size());
  return bytes;
}

// The body, or "<fail>" when HttpGet fails.
std::string Get(const std::string& url) {
  char* body = nullptr;
  int length = -1;
  if (!HttpGet(url.c_str(), &body, &length)) return "<fail>";
  std::string text(body, length);
  EXPECT_EQ(body[length], '\0');
  free(body);
  return text;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "<missing>";
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

using HttpTransport = VendorServerTest;

TEST_F(HttpTransport, BaseUrlThatDoesNotFitIsRefusedWhole) {
  UseBase();
  const std::string before = ProtocolServerContext().BaseUrl;
  const std::string tooLong = "https://127.0.0.1/" + std::string(238, 'a');  // 256 characters
  EXPECT_NE(SetServerBaseUrl(tooLong.c_str()), 0);
  EXPECT_EQ(std::string(ProtocolServerContext().BaseUrl), before);
  EXPECT_EQ(SetServerBaseUrl(tooLong.substr(1).c_str()), 0);
  EXPECT_EQ(std::string(ProtocolServerContext().BaseUrl), tooLong.substr(1));
}

TEST_F(HttpTransport, OnlyStatus200Succeeds) {
  UseBase();
  EXPECT_EQ(Get(Base() + "files/" + kSmallFile), DemoFile(kSmallFile, kSmallSize));
  EXPECT_EQ(Get(Base("empty=1") + "files/" + kSmallFile), "");
  for (const char* status : {"204", "301", "302", "404", "500"}) {
    EXPECT_EQ(Get(Base(std::string("status=") + status) + "files/" + kSmallFile), "<fail>")
        << status;
  }
}

// No sender decides how much the client holds in memory: a reply past 8 MiB fails, and so does
// a file past 64 MiB. The demo's maps (5 MiB) and full game (40 MiB) lie on either side.
TEST_F(HttpTransport, BodiesAreBounded) {
  UseBase();
  EXPECT_EQ(Get(Base() + "files/classic_maps.rar").size(), 5u * 1024 * 1024 + 7);
  EXPECT_EQ(Get(Base() + "files/expansion_120_full.zip"), "<fail>");
  const std::string path = "bounded_" + tag_ + ".bin";
  EXPECT_EQ(HttpGetToFile((Base() + "files/expansion_120_full.zip").c_str(), path.c_str(), 0), 1);
  remove(path.c_str());
}

TEST_F(HttpTransport, RelativeUrlsAreAppendedToTheBaseUnchanged) {
  UseBase();
  EXPECT_EQ(Get(std::string("files/") + kSmallFile).size(), static_cast<size_t>(kSmallSize));
  EXPECT_EQ(Get("/files/patch_tool.exe"), "<fail>") << "a leading slash makes a double slash";
  // Anything that holds an address is taken as absolute, even in a query value.
  EXPECT_EQ(Get(std::string("files/") + kSmallFile + "?next=http://127.0.0.1/"), "<fail>");
  const Json::Value logged = Logged();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0]["path"].asString(), "/k/tag=" + tag_ + "/files/patch_tool.exe");
  EXPECT_EQ(logged[1]["path"].asString(), "/k/tag=" + tag_ + "//files/patch_tool.exe");
  // Only the reply's own bytes: a coded one would reach the envelope check as noise.
  EXPECT_EQ(logged[0]["acceptEncoding"].asString(), "identity");
}

TEST_F(HttpTransport, ServerWithAnUntrustedCertificateIsRefused) {
  UseBase();
  EXPECT_EQ(Get(untrusted_ + "files/" + kSmallFile), "<fail>");
  EXPECT_NE(Get(server_ + "files/" + kSmallFile), "<fail>");
}

TEST_F(HttpTransport, OnlyHttpAndHttpsAreSpoken) {
  UseBase();
  EXPECT_EQ(Get("file:///etc/hostname?x=https://a"), "<fail>");
  EXPECT_EQ(Get("ftp://127.0.0.1/x?http://a"), "<fail>");
}

TEST_F(HttpTransport, GetToFileChecksTheCrcBeforeWriting) {
  UseBase();
  const std::string url = Base() + "files/" + kSmallFile;
  const std::string content = DemoFile(kSmallFile, kSmallSize);
  const unsigned crc = Crc32(content.data(), static_cast<unsigned>(content.size()));
  const std::string path = "http_get_to_file_" + tag_ + ".bin";

  ASSERT_EQ(HttpGetToFile(url.c_str(), path.c_str(), crc), 1);
  EXPECT_EQ(ReadAll(path), content);

  FILE* file = fopen(path.c_str(), "wb");
  fputs("keep me", file);
  fclose(file);
  EXPECT_EQ(HttpGetToFile(url.c_str(), path.c_str(), crc + 1), 0);
  EXPECT_EQ(ReadAll(path), "keep me") << "a wrong CRC touches no file";

  ASSERT_EQ(HttpGetToFile(url.c_str(), path.c_str(), 0), 1) << "CRC 0 means no check";
  EXPECT_EQ(ReadAll(path), content);
  EXPECT_EQ(HttpGetToFile((Base("status=404") + "files/x").c_str(), path.c_str(), 0), 0);
  remove(path.c_str());
}

}  // namespace
