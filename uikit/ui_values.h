// Parsers for the value forms of layout attributes (colours, edges, pairs, booleans) and the
// small geometry types the kit shares. Portable: no window system involved.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

struct Edges {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const Edges& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
};

struct Pair {
  int x = 0;
  int y = 0;
};

// "#AARRGGBB", "0xAARRGGBB" or "#RRGGBB" (opaque). False leaves *argb unchanged.
bool ParseColor(const std::wstring& text, uint32_t* argb);
// "l,t,r,b" with missing trailing values 0; at least one number, at most four.
bool ParseEdges(const std::wstring& text, Edges* edges);
// "x,y": exactly two numbers.
bool ParsePair(const std::wstring& text, Pair* pair);
// One decimal integer, optionally signed.
bool ParseInt(const std::wstring& text, int* value);
// "true" or "false".
bool ParseBool(const std::wstring& text, bool* value);

// Scales a length given at 96 dpi to dpi, rounding half away from zero.
int ScaleForDpi(int length, unsigned dpi);

// The largest dpi, at most dpi and at least half of 96, at which size (96-dpi units) fits in
// area (pixels): a window shrinks, keeping its proportions, until it fits its screen.
unsigned FittedDpi(unsigned dpi, Pair size, Pair area);

}  // namespace ui
