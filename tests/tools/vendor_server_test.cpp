// The vendor server's own parsers: the knob path and the byte range.
#include <gtest/gtest.h>

#include <string>

#include "byte_range.h"
#include "knobs.h"

namespace {

TEST(ParseKnobPath, SplitsKnobsFromThePath) {
  Knobs knobs;
  std::string rest;
  std::string error;
  ASSERT_TRUE(ParseKnobPath("/k/tag=t1,status=500,drop=10,flags=3,doc=v2//client/queryversion",
                            &knobs, &rest, &error));
  EXPECT_EQ(rest, "//client/queryversion");
  EXPECT_EQ(knobs.tag, "t1");
  EXPECT_EQ(knobs.status, 500);
  EXPECT_EQ(knobs.dropAfter, 10);
  EXPECT_EQ(knobs.replyFlags, 3u);
  EXPECT_EQ(knobs.document, "v2");

  ASSERT_TRUE(ParseKnobPath("/k/plain=forged_1/common/gameInfoData", &knobs, &rest, &error));
  EXPECT_EQ(knobs.plainDocument, "forged_1");
  EXPECT_EQ(knobs.document, "");

  ASSERT_TRUE(ParseKnobPath("/files/a.zip", &knobs, &rest, &error));
  EXPECT_EQ(rest, "/files/a.zip");
  EXPECT_EQ(knobs.status, 0);

  for (const char* bad :
       {"/k/status=abc/x", "/k/status=99/x", "/k/flags=8/x", "/k/what=1/x", "/k/doc=../secret/x",
        "/k/plain=../secret/x", "/k/plain=a.b/x", "/k/status=500"}) {
    EXPECT_FALSE(ParseKnobPath(bad, &knobs, &rest, &error)) << bad;
  }
}

TEST(ResolveByteRange, SingleRangesAgainstTheSize) {
  const struct {
    const char* header;
    ByteRange::Kind kind;
    long long offset, length;
  } cases[] = {
      {"", ByteRange::Whole, 0, 100},
      {"bytes=0-9", ByteRange::Part, 0, 10},
      {"bytes=90-", ByteRange::Part, 90, 10},
      {"bytes=90-500", ByteRange::Part, 90, 10},
      {"bytes=-30", ByteRange::Part, 70, 30},
      {"bytes=-300", ByteRange::Part, 0, 100},
      {"bytes=100-", ByteRange::Unsatisfiable, 0, 0},
      {"bytes=-0", ByteRange::Unsatisfiable, 0, 0},
      {"bytes=5-1", ByteRange::Whole, 0, 100},
      {"bytes=0-1,5-6", ByteRange::Whole, 0, 100},
      {"items=0-1", ByteRange::Whole, 0, 100},
      {"bytes=a-b", ByteRange::Whole, 0, 100},
  };
  for (const auto& c : cases) {
    const ByteRange range = ResolveByteRange(c.header, 100);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    EXPECT_EQ(range.offset, c.offset) << c.header;
    EXPECT_EQ(range.length, c.length) << c.header;
  }
}

}  // namespace
