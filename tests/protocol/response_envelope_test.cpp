#include "response_envelope.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <string>

#include "base64.h"
#include "envelope_flags.h"
#include "protocol_fixture.h"
#include "scramble.h"
#include "server_envelope.h"

namespace {

constexpr char kFailed[] = "<fail>";

// The reply text, or "<fail>"; also checks that failures hand nothing out. *verified, when
// given, is what DecodeResponse says of the reply's checks.
std::string Decode(const std::string& nonce, const std::string& body, bool* verified = nullptr) {
  char* reply = reinterpret_cast<char*>(1);
  int length = -7;
  if (!DecodeResponse(nonce.c_str(), body.c_str(), &reply, &length, verified)) {
    EXPECT_EQ(reply, reinterpret_cast<char*>(1));
    EXPECT_EQ(length, -7);
    return kFailed;
  }
  std::string text(reply, length);
  EXPECT_EQ(reply[length], '\0');
  free(reply);
  return text;
}

std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
               text.data());
  return text;
}

std::string OtherPrivateKey() {
  EVP_PKEY* key = EVP_RSA_gen(1024);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, size);
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

class ResponseEnvelope : public ::testing::Test {
 protected:
  void SetUp() override { UseDevelopmentServer(); }

  std::string Server(unsigned flags, const std::string& nonce, const std::string& document) {
    return EncodeResponseEnvelope(flags, nonce, document, kVendorPrivateKey);
  }
};

TEST_F(ResponseEnvelope, WorkedExamples) {
  EXPECT_EQ(Decode("42", "AgAAALc6hHx7ImEiOjF9eyJub25jZSI6IjQyIn0="), "{\"a\":1}");
  EXPECT_EQ(Decode("42", "AwAAALc6hHxI3endXOwoSN0ZCRnJqd1c3bzc3Sg="), "{\"a\":1}");
  EXPECT_EQ(Decode("43", "AgAAALc6hHx7ImEiOjF9eyJub25jZSI6IjQyIn0="), kFailed);
  EXPECT_EQ(Decode("43", "AwAAALc6hHxI3endXOwoSN0ZCRnJqd1c3bzc3Sg="), kFailed);
}

TEST_F(ResponseEnvelope, EveryFlagWordRoundTrips) {
  const std::string document = R"({"gameInfos":[{"name":"x","sub":{"k":1}}]})";
  for (unsigned flags = 0; flags < 8; ++flags) {
    EXPECT_EQ(Decode("-123456", Server(flags, "-123456", document)), document) << flags;
    EXPECT_EQ(Decode("-123457", Server(flags, "-123456", document)), kFailed) << flags;
  }
}

TEST_F(ResponseEnvelope, ChecksumsAreVerified) {
  for (unsigned flags : {2u, 3u, 4u, 7u}) {
    EXPECT_EQ(Decode("42", EncodeResponseEnvelope(flags, "42", "{}", kVendorPrivateKey, true)),
              kFailed)
        << flags;
  }
  // A checksum wrapped by another key does not unwrap with the vendor's public key.
  EXPECT_EQ(Decode("42", EncodeResponseEnvelope(4, "42", "{}", OtherPrivateKey())), kFailed);
}

// Handed back so that a reader sees why the server failed, and never called verified.
TEST_F(ResponseEnvelope, FailureMarker) {
  const std::string plain = R"({"status":"FAILED","msg":"no such soft"})";
  bool verified = true;
  EXPECT_EQ(Decode("42", plain, &verified), plain) << "a plain failure body passes untouched";
  EXPECT_FALSE(verified);
  // Inside an envelope it excuses a trailer with another nonce, but not a missing trailer.
  verified = true;
  EXPECT_EQ(Decode("42", Server(3, "99", plain), &verified), plain);
  EXPECT_FALSE(verified);
  EXPECT_EQ(Decode("42", Base64(std::string("\0\0\0\0", 4) + plain + "{\"x\":1}")), kFailed);
  verified = false;
  EXPECT_EQ(Decode("42", Server(3, "42", plain), &verified), plain);
  EXPECT_TRUE(verified) << "sealed with the nonce: its status is for the caller to read";
}

TEST_F(ResponseEnvelope, TrailerRules) {
  const std::string header("\0\0\0\0", 4);
  const struct {
    std::string payload;
    std::string reply;
  } cases[] = {
      {"{\"a\":1}{\"nonce\":\"42\"}\r\n", "{\"a\":1}"},  // text after the trailer is cut off
      {"{\"a\":{\"b\":[{}]}}{\"nonce\":\"42\"}", "{\"a\":{\"b\":[{}]}}"},
      {"[1,2]{\"nonce\":\"42\"}", "[1,2]"},
      {"no brace at all", kFailed},
      {"{\"a\":1}{\"nonce\": \"42\"}", kFailed},  // the trailer is matched as written
      {"{\"a\":1}{\"nonce\":\"421\"}", kFailed},
      {"{\"a\":1}{\"nonce\":\"4\"}", kFailed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode("42", Base64(header + c.payload)), c.reply) << c.payload;
}

TEST_F(ResponseEnvelope, MalformedEnvelopes) {
  const std::string payload = "{}{\"nonce\":\"42\"}";
  std::string scrambledFF = "\xFF";
  ScrambleBuffer(reinterpret_cast<unsigned char*>(scrambledFF.data()), 1);
  const struct {
    const char* title;
    std::string body;
  } cases[] = {
      {"empty body", ""},
      {"not base64", "!!!!"},
      {"shorter than a flag word", Base64("\x02\0\0")},
      {"RSA flag, fewer than 132 bytes",
       Base64(std::string("\x04\0\0\0", 4) + std::string(100, 'a'))},
      {"CRC flag, fewer than 8 bytes", Base64(std::string("\x02\0\0\0\x01\x02", 6))},
      {"zero byte in the payload", Base64(std::string("\0\0\0\0{}\0{\"nonce\":\"42\"}", 20))},
      // A plain 0xFF travels scrambled as a zero byte, which is refused as received.
      {"plain 0xFF in a scrambled payload",
       Base64(std::string("\x01\0\0\0", 4) + scrambledFF + payload)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode("42", c.body), kFailed) << c.title;
  EXPECT_EQ(Decode(std::string(100, '4'), Base64(std::string(4, '\0') + "{}{\"nonce\":\"" +
                                                 std::string(100, '4') + "\"}")),
            kFailed)
      << "a nonce too long for the trailer buffer never matches";
}

}  // namespace
