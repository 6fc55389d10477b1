#include "scramble.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScrambleBuffer, SwapsHalvesAndComplements) {
  std::vector<unsigned char> data = {0x61, 0x62, 0x63, 0xFF, 0x00, 0x0F};
  ScrambleBuffer(data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(data, (std::vector<unsigned char>{0xE9, 0xD9, 0xC9, 0x00, 0xFF, 0x0F}));
}

TEST(ScrambleBuffer, IsItsOwnInverse) {
  std::vector<unsigned char> data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<unsigned char>(i);
  const auto original = data;
  ScrambleBuffer(data.data(), 256);
  EXPECT_NE(data, original);
  ScrambleBuffer(data.data(), 256);
  EXPECT_EQ(data, original);
}

}  // namespace
