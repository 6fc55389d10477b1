#include "request_envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "crc32.h"
#include "envelope_flags.h"
#include "protocol_fixture.h"
#include "server_envelope.h"
#include "text_replace.h"

namespace {

class RequestEnvelope : public ::testing::Test {
 protected:
  void SetUp() override { UseDevelopmentServer(); }

  std::string Build(unsigned flags, const std::string& pathAndQuery, int capacity = 5124) {
    std::string out(5200, '#');
    if (!BuildRequestUrl(flags, "42", pathAndQuery.c_str(), out.data(), capacity)) return "<fail>";
    return out.c_str();
  }
};

TEST_F(RequestEnvelope, WorkedExamples) {
  const struct {
    unsigned flags;
    const char* pathAndQuery;
    const char* url;
  } cases[] = {
      {2, "a/b?x=1", "a/b?v_=AgAAAOYb8st4PTEmbm9uY2U9NDI%3D"},
      {3, "a/b?x=1", "a/b?v_=AwAAAOYb8st4LOydGQkZyaksvNw%3D"},
      {1, "a/b", "a/b?v_=AQAAABkJGcmpLLzc"},
      {0, "a/b?", "a/b?v_=AAAAACZub25jZT00Mg%3D%3D"},  // "?" alone: the query is "&nonce=42"
  };
  for (const auto& c : cases) EXPECT_EQ(Build(c.flags, c.pathAndQuery), c.url) << c.flags;
}

TEST_F(RequestEnvelope, RsaFlagsCarryTheWrappedChecksumOnly) {
  for (unsigned flags : {4u, 7u}) {
    const std::string url = Build(flags, "common/gameInfoData?versionId=1011&softId=150");
    ASSERT_EQ(url.rfind("common/gameInfoData?v_=", 0), 0u) << url;
    const std::string base64 =
        ReplaceAll(ReplaceAll(ReplaceAll(url.substr(23), "%2B", "+"), "%3D", "="), "%2F", "/");
    const auto envelope = DecodeBase64(base64);
    const std::string query = "versionId=1011&softId=150&nonce=42";
    ASSERT_EQ(envelope.size(), 4 + 128 + query.size());
    EXPECT_EQ(envelope[0], flags);

    DecodedRequest decoded;
    std::string error;
    ASSERT_TRUE(DecodeRequestEnvelope(base64, kVendorPrivateKey, &decoded, &error)) << error;
    EXPECT_EQ(decoded.query, query);
    EXPECT_EQ(decoded.nonce, "42");
    const std::string payload(envelope.begin() + 132, envelope.end());
    EXPECT_EQ(payload == query, flags == 4u) << "scrambled exactly when bit 1 is set";
  }
}

TEST_F(RequestEnvelope, LimitsAndFailures) {
  EXPECT_NE(Build(2, std::string(1023, 'p')), "<fail>");
  EXPECT_EQ(Build(2, std::string(1024, 'p')), "<fail>");

  std::string out(64, '#');
  EXPECT_EQ(BuildRequestUrl(2, "42", nullptr, out.data(), 64), 0);
  // The base URL counts: 30 escaped characters + 3 for "a/b" + 23 for the base URL + 10.
  EXPECT_EQ(Build(2, "a/b?x=1", 65), "<fail>");
  EXPECT_NE(Build(2, "a/b?x=1", 66), "<fail>");

  strcpy(ProtocolServerContext().ServerKeyText, "not a key");
  EXPECT_EQ(BuildRequestUrl(7, "42", "a/b", out.data(), 64), 0);
  EXPECT_EQ(out, std::string(64, '#')) << "nothing written on failure";
  EXPECT_NE(Build(3, "a/b"), "<fail>") << "the key is needed for the RSA bit only";
}

TEST_F(RequestEnvelope, UsageReportQueryKeepsItsLeadingAmpersand) {
  const std::string url = Build(0, "/client/reportlog?&type=1");
  const auto envelope = DecodeBase64(ReplaceAll(url.substr(url.find("v_=") + 3), "%3D", "="));
  EXPECT_EQ(std::string(envelope.begin() + 4, envelope.end()), "&type=1&nonce=42");
}

}  // namespace
