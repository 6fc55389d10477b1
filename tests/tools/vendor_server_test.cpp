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
  // The knob list ends at the first slash after it, and that slash belongs to the rest, so both
  // slashes survive.
  EXPECT_EQ(rest, "//client/queryversion");
  EXPECT_EQ(knobs.tag, "t1");
  EXPECT_EQ(knobs.status, 500);
  EXPECT_EQ(knobs.dropAfter, 10);
  EXPECT_EQ(knobs.replyFlags, 3u);
  EXPECT_EQ(knobs.document, "v2");

  ASSERT_TRUE(ParseKnobPath("/k/plain=forged_1/common/gameInfoData", &knobs, &rest, &error));
  EXPECT_EQ(knobs.plainDocument, "forged_1");
  // The same object held "v2" from the previous call, so this also shows that parsing resets the
  // fields it does not find.
  EXPECT_EQ(knobs.document, "");

  ASSERT_TRUE(ParseKnobPath("/files/a.zip", &knobs, &rest, &error));
  // A path without the knob prefix succeeds and is passed on unchanged.
  EXPECT_EQ(rest, "/files/a.zip");
  EXPECT_EQ(knobs.status, 0);

  // Among these are a status below the accepted range, flags beyond it, document names with dots
  // or slashes, and a knob list with no path after it.
  for (const char* bad :
       {"/k/status=abc/x", "/k/status=99/x", "/k/flags=8/x", "/k/what=1/x", "/k/doc=../secret/x",
        "/k/plain=../secret/x", "/k/plain=a.b/x", "/k/status=500"}) {
    EXPECT_FALSE(ParseKnobPath(bad, &knobs, &rest, &error)) << bad;
  }
}

TEST(ParseKnobPath, CdnKnobs) {
  using Nodes = Knobs::Nodes;
  // Each row lists every field, so a knob that disturbs another one is noticed. The rows include
  // accepted limits: grow up to 2 to the power of 40, and 1 to 1000 for trickle and silent.
  const struct {
    const char* list;
    Nodes nodes;
    bool variant;
    long long grow;
    bool noValidators, gzip;
    int trickle, silent;
  } cases[] = {
      {"tag=plain", Nodes::One, false, 0, false, false, 0, 0},
      {"nodes=same", Nodes::Same, false, 0, false, false, 0, 0},
      {"nodes=differ,variant=1", Nodes::Differ, true, 0, false, false, 0, 0},
      {"grow=1", Nodes::One, false, 1, false, false, 0, 0},
      {"grow=1099511627776,variant=1", Nodes::One, true, 1LL << 40, false, false, 0, 0},
      {"novalidators=1,gzip=1", Nodes::One, false, 0, true, true, 0, 0},
      {"trickle=1", Nodes::One, false, 0, false, false, 1, 0},
      {"silent=1000,trickle=3,nodes=same", Nodes::Same, false, 0, false, false, 3, 1000},
  };
  for (const auto& c : cases) {
    // A new object for each row, so fields the list does not name show their defaults.
    Knobs knobs;
    std::string rest;
    std::string error;
    ASSERT_TRUE(ParseKnobPath(std::string("/k/") + c.list + "/files/a.zip", &knobs, &rest, &error))
        << c.list << ": " << error;
    EXPECT_EQ(rest, "/files/a.zip") << c.list;
    EXPECT_EQ(knobs.nodes, c.nodes) << c.list;
    EXPECT_EQ(knobs.variant, c.variant) << c.list;
    EXPECT_EQ(knobs.grow, c.grow) << c.list;
    EXPECT_EQ(knobs.noValidators, c.noValidators) << c.list;
    EXPECT_EQ(knobs.gzip, c.gzip) << c.list;
    EXPECT_EQ(knobs.trickleEvery, c.trickle) << c.list;
    EXPECT_EQ(knobs.silentEvery, c.silent) << c.list;
  }
  Knobs slowNode;
  std::string slowRest, slowError;
  ASSERT_TRUE(
      ParseKnobPath("/k/trickle=3,tricklerate=1048576/x", &slowNode, &slowRest, &slowError));
  EXPECT_EQ(slowNode.trickleRate, 1048576);

  Knobs knobs;
  std::string rest;
  std::string error;
  // Several of these lie just outside the limits accepted above, such as 1099511627777 and 1001.
  // The switches take only 1, so even 0 is refused, and the twenty-digit number exceeds 64 bits
  // and must fail instead of wrapping.
  for (const char* bad : {"nodes=three", "nodes=", "nodes=1", "variant=0", "variant=2", "grow=0",
                          "grow=-5", "grow=1099511627777", "grow=99999999999999999999", "grow=1k",
                          "novalidators=0", "gzip=yes", "trickle=0", "trickle=-1", "trickle=1001",
                          "trickle=1.5", "tricklerate=0", "silent=0", "silent=x"}) {
    EXPECT_FALSE(ParseKnobPath(std::string("/k/") + bad + "/files/a.zip", &knobs, &rest, &error))
        << bad;
  }
}

TEST(ResolveByteRange, SingleRangesAgainstTheSize) {
  // All rows use a size of 100, so the last offset is 99. An end past it is clipped: 90-500 gives
  // 10 bytes. A suffix counts from the end: -30 starts at 70, and -300 is clipped to the whole
  // length but remains a Part. A start at 100, or a suffix of 0, selects nothing and is
  // Unsatisfiable. Reversed, multiple, malformed or foreign-unit ranges are ignored and give the
  // Whole file.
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
    // The offset and length are checked for every kind, so an Unsatisfiable range must report
    // zeros as well.
    EXPECT_EQ(range.offset, c.offset) << c.header;
    EXPECT_EQ(range.length, c.length) << c.header;
  }
}

}  // namespace
