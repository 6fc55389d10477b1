// Drawing primitives over GDI+ shared by the controls: fills with round corners, frames,
// nine-grid pictures and aligned text.
#pragma once

#include <windows.h>

#include <string>

#include "ui_values.h"

namespace Gdiplus {
class Bitmap;
class Font;
class Graphics;
}  // namespace Gdiplus

namespace ui {

enum class Align { Near, Center, Far };

struct TextStyle {
  Gdiplus::Font* font = nullptr;
  uint32_t color = 0xFF000000;
  Align align = Align::Near;
  Align valign = Align::Center;
  bool multiline = false;
};

void FillArea(Gdiplus::Graphics& g, const RECT& rc, uint32_t argb, int radiusX, int radiusY);
void DrawFrame(Gdiplus::Graphics& g, const RECT& rc, uint32_t argb, int width, int radiusX,
               int radiusY);
// Draws source (a part of image; the whole image when hasSource is false) into dest. corners
// are in the picture's pixels and drawn scaled by scale, the rest stretched.
void DrawPicture(Gdiplus::Graphics& g, Gdiplus::Bitmap& image, const RECT& dest, bool hasSource,
                 const Edges& source, const Edges& corners, float scale);
void DrawTextIn(Gdiplus::Graphics& g, const std::wstring& text, const RECT& rc,
                const TextStyle& style);
// Width and height of text in style's font, on one line unless multiline within maxWidth.
SIZE MeasureText(Gdiplus::Graphics& g, const std::wstring& text, const TextStyle& style,
                 int maxWidth);

}  // namespace ui
