#include "base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::vector<unsigned char> Decode(const std::string& text) {
  // Guard bytes past the documented maximum show any write beyond it.
  std::vector<unsigned char> out(3 * ((text.size() + 3) / 4) + 4, 0xAB);
  const int n = Base64Decode(text.data(), static_cast<int>(text.size()), out.data());
  for (size_t i = 3 * ((text.size() + 3) / 4); i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB);
  out.resize(n);
  return out;
}

TEST(Base64Encode, EncodesWithPaddingAndWritesNoTerminator) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {{"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
               {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {"\xfb\xff\xbf", "+/+/"}};
  for (const auto& c : cases) {
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    const auto data = Bytes(c.in);
    const int n = Base64Encode(data.data(), static_cast<int>(data.size()), buffer);
    EXPECT_EQ(std::string(buffer, n), c.out) << c.in;
    EXPECT_EQ(buffer[n], '#') << "wrote past the last character for " << c.in;
  }
}

TEST(Base64Decode, FollowsTheStoppingRules) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"YWJj", "abc"},
      {"YWJjZA==", "abcd"},
      {"YW=j", "a"},  // padding in the third position ends decoding, later text unread
      {"YQ", "a"},    // a short last group reads as padded, nothing past the end is read
      {"YWI", "ab"},
      {"YWJ!ZGVm", "ab"},  // an invalid fourth character ends the group after two bytes
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.in), Bytes(c.out)) << c.in;
}

TEST(Base64Decode, FirstTwoPositionsAreNotChecked) {
  // '!' maps to 255; only its low bits reach the first byte.
  EXPECT_EQ(Decode("!!"), std::vector<unsigned char>{0xFF});
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<unsigned char> data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<unsigned char>(i);
  for (size_t length : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}}) {
    std::string text(4 * ((length + 2) / 3), '\0');
    Base64Encode(data.data(), static_cast<int>(length), text.data());
    EXPECT_EQ(Decode(text), std::vector<unsigned char>(data.begin(), data.begin() + length));
  }
}

}  // namespace
