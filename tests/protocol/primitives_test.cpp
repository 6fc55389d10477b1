#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

#include "crc32.h"
#include "nonce.h"
#include "rsa_public.h"
#include "server_envelope.h"
#include "test_keys.h"
#include "text_replace.h"

namespace {

TEST(Crc32, StandardCheckValues) {
  EXPECT_EQ(Crc32("", 0), 0x00000000u);
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("x=1&nonce=42", 12), 0xCBF21BE6u);
}

TEST(ReplaceAll, Cases) {
  const struct {
    const char *text, *search, *replacement, *expected;
  } cases[] = {
      // Removal starts over, so occurrences that a removal joins go too.
      {"aabb", "ab", "", ""},
      {"abab", "ab", "x", "xx"},
      // A replacement is never searched again.
      {"aaa", "a", "aa", "aaaaaa"},
      {"", "a", "b", ""},
      {"abc", "", "x", "abc"},
      {"abc", "d", "x", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected) << c.text;
  }
}

TEST(EscapeBase64ForUrl, EscapesPlusEqualsAndSlash) {
  EXPECT_EQ(EscapeBase64ForUrl("ab+/cd=="), "ab%2B%2Fcd%3D%3D");
  EXPECT_EQ(EscapeBase64ForUrl("AQAAABkJGcmpLLzc"), "AQAAABkJGcmpLLzc");
}

TEST(RsaPublicEncrypt, NeedsRoomForTheWholeBlock) {
  const unsigned char input[4] = {1, 2, 3, 4};
  unsigned char out[256];
  int length = 127;
  EXPECT_FALSE(RsaPublicEncrypt(kVendorPublicKey, input, 4, out, &length));
  EXPECT_EQ(length, 127);
  length = 256;
  ASSERT_TRUE(RsaPublicEncrypt(kVendorPublicKey, input, 4, out, &length));
  EXPECT_EQ(length, 128);
  // Only the private key's holder reads it back: PKCS#1 v1.5 type 2.
  std::string plain;
  ASSERT_TRUE(RsaPrivateDecrypt(kVendorPrivateKey, std::string(out, out + 128), &plain));
  EXPECT_EQ(plain, std::string("\x01\x02\x03\x04", 4));
}

TEST(RsaPublicDecrypt, RecoversWhatThePrivateKeyWrapped) {
  std::string block;
  ASSERT_TRUE(RsaPrivateWrap(kVendorPrivateKey, "\xB7\x3A\x84\x7C", &block));
  ASSERT_EQ(block.size(), 128u);
  unsigned char out[128];
  int length = 128;
  ASSERT_TRUE(RsaPublicDecrypt(
      kVendorPublicKey, reinterpret_cast<const unsigned char*>(block.data()), 128, out, &length));
  EXPECT_EQ(std::string(out, out + length), "\xB7\x3A\x84\x7C");

  block[60] ^= 0x01;
  length = 128;
  EXPECT_FALSE(RsaPublicDecrypt(
      kVendorPublicKey, reinterpret_cast<const unsigned char*>(block.data()), 128, out, &length));
  EXPECT_EQ(length, 128) << "left unchanged on failure";
}

TEST(RsaPublic, RefusesKeysThatDoNotParseOrAreNotRsa) {
  EVP_PKEY* ec = EVP_EC_gen("P-256");
  ASSERT_NE(ec, nullptr);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, ec);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  const std::string ecPem(data, size);
  BIO_free(bio);
  EVP_PKEY_free(ec);

  const unsigned char input[4] = {1, 2, 3, 4};
  unsigned char out[256];
  for (const char* key : {"not a key", "", ecPem.c_str()}) {
    int length = 256;
    EXPECT_FALSE(RsaPublicEncrypt(key, input, 4, out, &length)) << key;
    EXPECT_FALSE(RsaPublicDecrypt(key, out, 128, out, &length)) << key;
  }
}

TEST(Nonce, TickThenRandomWithoutSeparator) {
  char nonce[kNonceSize];
  FormatNonce(123456, 789, nonce);
  EXPECT_STREQ(nonce, "123456789");
  FormatNonce(0x80000000u, 5, nonce);  // past 2^31 the tick reads as negative
  EXPECT_STREQ(nonce, "-21474836485");
  FormatNonce(0xFFFFFFFFu, 32767, nonce);
  EXPECT_STREQ(nonce, "-132767");
  MakeNonce(nonce);
  const std::string made = nonce;
  EXPECT_FALSE(made.empty());
  EXPECT_LE(made.size(), 16u);
  EXPECT_EQ(made.find_first_not_of("-0123456789"), std::string::npos) << made;
}

}  // namespace
