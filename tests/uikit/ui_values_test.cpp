/*
 * Checks the parsers that turn attribute text into colours, edges, pairs, integers and booleans,
 * and the arithmetic that fits lengths to a DPI. Most tests run a table of texts or sizes through
 * one function and compare the result with the expected one. The tests share no state and can run
 * in any order. The fitted DPI is checked with ScaleForDpi itself, so the two functions must agree
 * on rounding.
 */
#include "ui_values.h"

#include <gtest/gtest.h>

namespace {

// A prefix, # or 0x, is required. Eight digits carry their own alpha, while six get FF: 0xFF0000
// is opaque red, 0xFFFF0000, and its leading FF is not taken as alpha.
TEST(UiValuesTest, Colors) {
  struct Case {
    const wchar_t* text;
    bool ok;
    uint32_t argb;
  };
  const Case cases[] = {
      {L"#FF0C0D0F", true, 0xFF0C0D0F},
      {L"0xFFa7a9ab", true, 0xFFA7A9AB},
      {L"0xffffffff", true, 0xFFFFFFFF},
      {L"#347AEB", true, 0xFF347AEB},
      {L"#FF0000", true, 0xFFFF0000},
      {L"0xFF0000", true, 0xFFFF0000},
      {L"#12345", false, 0},
      {L"#GG000000", false, 0},
      {L"FF0C0D0F", false, 0},
      {L"#", false, 0},
      {L"0x", false, 0},
      {L"#FF0C0D0F0", false, 0},
  };
  for (const Case& c : cases) {
    // A marker that no row expects as its colour, so the test sees whether a refused text left the
    // output untouched.
    uint32_t argb = 0xDEADBEEF;
    EXPECT_EQ(ui::ParseColor(c.text, &argb), c.ok) << c.text;
    EXPECT_EQ(argb, c.ok ? c.argb : 0xDEADBEEF) << c.text;
  }
}

// Only values missing from the end are filled in. An empty place between commas or after the last
// one is an error, and so is an empty text.
TEST(UiValuesTest, EdgesTakeMissingTrailingValuesAsZero) {
  struct Case {
    const wchar_t* text;
    bool ok;
    ui::Edges edges;
  };
  const Case cases[] = {
      {L"40,135,40", true, {40, 135, 40, 0}},
      {L"8", true, {8, 0, 0, 0}},
      {L"25,1", true, {25, 1, 0, 0}},
      {L"0,4,0,4", true, {0, 4, 0, 4}},
      {L"-2, 3 ,4,5", true, {-2, 3, 4, 5}},
      {L"1,2,3,4,5", false, {}},
      {L"", false, {}},
      {L"1,,2", false, {}},
      {L"a,b", false, {}},
      {L"1,2,", false, {}},
  };
  for (const Case& c : cases) {
    // Starting from sevens shows whether zeros are really written: "8" must give 8,0,0,0 and not
    // 8,7,7,7.
    ui::Edges edges{7, 7, 7, 7};
    EXPECT_EQ(ui::ParseEdges(c.text, &edges), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(edges, c.edges) << c.text;
    }
  }
}

// A pair needs exactly two numbers; unlike edges, a missing one is not taken as zero.
TEST(UiValuesTest, PairsIntegersAndBooleans) {
  ui::Pair pair;
  EXPECT_TRUE(ui::ParsePair(L"970,10", &pair));
  EXPECT_EQ(pair.x, 970);
  EXPECT_EQ(pair.y, 10);
  EXPECT_FALSE(ui::ParsePair(L"970", &pair));
  EXPECT_FALSE(ui::ParsePair(L"1,2,3", &pair));

  int value = 0;
  EXPECT_TRUE(ui::ParseInt(L"-12", &value));
  EXPECT_EQ(value, -12);
  EXPECT_FALSE(ui::ParseInt(L"12px", &value));
  // Above 2147483647, the largest 32-bit int, so the text is refused instead of being clamped or
  // wrapped.
  EXPECT_FALSE(ui::ParseInt(L"9999999999", &value));

  bool flag = false;
  EXPECT_TRUE(ui::ParseBool(L"true", &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(ui::ParseBool(L"false", &flag));
  EXPECT_FALSE(flag);
  EXPECT_FALSE(ui::ParseBool(L"yes", &flag));
}

// The result is length * dpi / 96, rounded to nearest: 15 at 120 dpi is 18.75 and becomes 19.
TEST(UiValuesTest, ScalesLengthsForDpi) {
  EXPECT_EQ(ui::ScaleForDpi(1000, 96), 1000);
  EXPECT_EQ(ui::ScaleForDpi(1000, 144), 1500);
  EXPECT_EQ(ui::ScaleForDpi(800, 144), 1200);
  EXPECT_EQ(ui::ScaleForDpi(1, 144), 2);  // 1.5 rounds away from zero
  EXPECT_EQ(ui::ScaleForDpi(-1, 144), -2);
  EXPECT_EQ(ui::ScaleForDpi(15, 120), 19);
  EXPECT_EQ(ui::ScaleForDpi(0, 192), 0);
}

// A 1000 x 800 window on common screens: the taskbar takes the bottom 40 pixels.
TEST(UiValuesTest, FittedDpiShrinksAWindowJustEnoughForItsScreen) {
  // The wanted DPI, the usable area and the expected result. In the 1366 x 728 row, 87 gives a
  // height of 725, while 88 would give 733 and no longer fit.
  const struct {
    unsigned dpi;
    ui::Pair area;
    unsigned fitted;
  } cases[] = {
      {96, {1920, 1040}, 96},    // fits as it is
      {96, {1366, 728}, 87},     // a small laptop: 906 x 725
      {144, {1920, 1040}, 124},  // 150 %: 1292 x 1033 instead of 1500 x 1200
      {144, {2560, 1400}, 144},  // room for the whole scale
      {120, {1280, 984}, 118},   // 125 % on 1280 x 1024, where the height decides
      {192, {800, 560}, 67},     // a tiny area still gets a window
      {96, {10, 10}, 48},        // never below half size
      {96, {800, 2000}, 76},     // the width decides
  };
  for (const auto& c : cases) {
    const unsigned fitted = ui::FittedDpi(c.dpi, {1000, 800}, c.area);
    EXPECT_EQ(fitted, c.fitted) << c.dpi << " dpi in " << c.area.x << "x" << c.area.y;
    // At the floor of 48 the window is 500 x 400 and may be larger than its area, as in the 10 x
    // 10 row, so fitting is only required above it.
    if (fitted > 48) {
      EXPECT_LE(ui::ScaleForDpi(1000, fitted), c.area.x);
      EXPECT_LE(ui::ScaleForDpi(800, fitted), c.area.y);
      // One step more must overflow a side, unless the result is already the wanted DPI, which is
      // not exceeded even when there is room.
      EXPECT_TRUE(ui::ScaleForDpi(1000, fitted + 1) > c.area.x ||
                  ui::ScaleForDpi(800, fitted + 1) > c.area.y || fitted == c.dpi)
          << "the largest that fits";
    }
  }
}

}  // namespace
