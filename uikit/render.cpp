#include "render.h"

#include <algorithm>
#include "gdiplus_include.h"

namespace ui {
namespace {

Gdiplus::Color ColorOf(uint32_t argb) {
  return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb));
}

void AddRoundRect(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, float rx, float ry) {
  float dx = std::min(rx * 2, r.Width);
  float dy = std::min(ry * 2, r.Height);
  path.AddArc(r.X, r.Y, dx, dy, 180, 90);
  path.AddArc(r.X + r.Width - dx, r.Y, dx, dy, 270, 90);
  path.AddArc(r.X + r.Width - dx, r.Y + r.Height - dy, dx, dy, 0, 90);
  path.AddArc(r.X, r.Y + r.Height - dy, dx, dy, 90, 90);
  path.CloseFigure();
}

void ConfigureFormat(Gdiplus::StringFormat& format, const TextStyle& style) {
  auto alignment = [](Align a) {
    return a == Align::Near     ? Gdiplus::StringAlignmentNear
           : a == Align::Center ? Gdiplus::StringAlignmentCenter
                                : Gdiplus::StringAlignmentFar;
  };
  format.SetAlignment(alignment(style.align));
  format.SetLineAlignment(alignment(style.valign));
  int flags = Gdiplus::StringFormatFlagsMeasureTrailingSpaces;
  if (!style.multiline) flags |= Gdiplus::StringFormatFlagsNoWrap;
  format.SetFormatFlags(flags);
  format.SetTrimming(style.multiline ? Gdiplus::StringTrimmingWord
                                     : Gdiplus::StringTrimmingEllipsisCharacter);
}

}  // namespace

void FillArea(Gdiplus::Graphics& g, const RECT& rc, uint32_t argb, int radiusX, int radiusY) {
  if ((argb >> 24) == 0 || rc.right <= rc.left || rc.bottom <= rc.top) return;
  Gdiplus::SolidBrush brush(ColorOf(argb));
  if (radiusX <= 0 || radiusY <= 0) {
    g.FillRectangle(&brush, static_cast<INT>(rc.left), static_cast<INT>(rc.top),
                    static_cast<INT>(rc.right - rc.left), static_cast<INT>(rc.bottom - rc.top));
    return;
  }
  Gdiplus::GraphicsPath path;
  AddRoundRect(path,
               Gdiplus::RectF(static_cast<float>(rc.left), static_cast<float>(rc.top),
                              static_cast<float>(rc.right - rc.left),
                              static_cast<float>(rc.bottom - rc.top)),
               static_cast<float>(radiusX), static_cast<float>(radiusY));
  Gdiplus::SmoothingMode previous = g.GetSmoothingMode();
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  g.FillPath(&brush, &path);
  g.SetSmoothingMode(previous);
}

void DrawFrame(Gdiplus::Graphics& g, const RECT& rc, uint32_t argb, int width, int radiusX,
               int radiusY) {
  if ((argb >> 24) == 0 || width <= 0) return;
  if (radiusX <= 0 || radiusY <= 0) {
    // Four filled bands land on whole pixels; a pen's line would straddle two of them.
    FillArea(g, RECT{rc.left, rc.top, rc.right, rc.top + width}, argb, 0, 0);
    FillArea(g, RECT{rc.left, rc.bottom - width, rc.right, rc.bottom}, argb, 0, 0);
    FillArea(g, RECT{rc.left, rc.top + width, rc.left + width, rc.bottom - width}, argb, 0, 0);
    FillArea(g, RECT{rc.right - width, rc.top + width, rc.right, rc.bottom - width}, argb, 0, 0);
    return;
  }
  Gdiplus::Pen pen(ColorOf(argb), static_cast<Gdiplus::REAL>(width));
  // With no pixel offset a pixel's centre is its integer coordinate: the pen's middle runs
  // through the outermost pixels that belong to the control, never past its right or bottom.
  float inset = (width - 1) / 2.0f;
  Gdiplus::RectF r(rc.left + inset, rc.top + inset, rc.right - rc.left - 1 - 2 * inset,
                   rc.bottom - rc.top - 1 - 2 * inset);
  Gdiplus::GraphicsPath path;
  AddRoundRect(path, r, static_cast<float>(radiusX), static_cast<float>(radiusY));
  Gdiplus::SmoothingMode previousSmoothing = g.GetSmoothingMode();
  Gdiplus::PixelOffsetMode previousOffset = g.GetPixelOffsetMode();
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
  g.DrawPath(&pen, &path);
  g.SetPixelOffsetMode(previousOffset);
  g.SetSmoothingMode(previousSmoothing);
}

void DrawPicture(Gdiplus::Graphics& g, Gdiplus::Bitmap& image, const RECT& dest, bool hasSource,
                 const Edges& source, const Edges& corners, float scale) {
  int imageWidth = static_cast<int>(image.GetWidth());
  int imageHeight = static_cast<int>(image.GetHeight());
  Edges src = hasSource ? source : Edges{0, 0, imageWidth, imageHeight};
  src.right = std::min(src.right, imageWidth);
  src.bottom = std::min(src.bottom, imageHeight);
  if (src.right <= src.left || src.bottom <= src.top) return;
  if (dest.right <= dest.left || dest.bottom <= dest.top) return;

  auto blit = [&](int dl, int dt, int dr, int db, int sl, int st, int sr, int sb) {
    if (dr <= dl || db <= dt || sr <= sl || sb <= st) return;
    g.DrawImage(&image, Gdiplus::Rect(dl, dt, dr - dl, db - dt), sl, st, sr - sl, sb - st,
                Gdiplus::UnitPixel, nullptr);
  };
  Edges c = corners;
  c.left = std::min(c.left, src.right - src.left);
  c.right = std::min(c.right, src.right - src.left - c.left);
  c.top = std::min(c.top, src.bottom - src.top);
  c.bottom = std::min(c.bottom, src.bottom - src.top - c.top);
  auto scaled = [scale](int v) { return static_cast<int>(v * scale + 0.5f); };
  // Destination columns and rows of the nine parts; corners never grow past the target.
  int width = dest.right - dest.left;
  int height = dest.bottom - dest.top;
  int left = std::min(scaled(c.left), width);
  int right = std::min(scaled(c.right), width - left);
  int top = std::min(scaled(c.top), height);
  int bottom = std::min(scaled(c.bottom), height - top);
  int dx[4] = {dest.left, dest.left + left, dest.right - right, dest.right};
  int dy[4] = {dest.top, dest.top + top, dest.bottom - bottom, dest.bottom};
  int sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
  int sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      blit(dx[col], dy[row], dx[col + 1], dy[row + 1], sx[col], sy[row], sx[col + 1], sy[row + 1]);
    }
  }
}

void DrawTextIn(Gdiplus::Graphics& g, const std::wstring& text, const RECT& rc,
                const TextStyle& style) {
  if (text.empty() || style.font == nullptr || (style.color >> 24) == 0) return;
  Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
  ConfigureFormat(format, style);
  Gdiplus::SolidBrush brush(ColorOf(style.color));
  Gdiplus::RectF layout(static_cast<float>(rc.left), static_cast<float>(rc.top),
                        static_cast<float>(rc.right - rc.left),
                        static_cast<float>(rc.bottom - rc.top));
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), style.font, layout, &format, &brush);
}

SIZE MeasureText(Gdiplus::Graphics& g, const std::wstring& text, const TextStyle& style,
                 int maxWidth) {
  if (text.empty() || style.font == nullptr) return SIZE{0, 0};
  Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
  ConfigureFormat(format, style);
  Gdiplus::RectF bounds;
  Gdiplus::RectF layout(0, 0, static_cast<float>(maxWidth > 0 ? maxWidth : 100000), 100000.0f);
  g.MeasureString(text.c_str(), static_cast<INT>(text.size()), style.font, layout, &format,
                  &bounds);
  return SIZE{static_cast<LONG>(bounds.Width + 0.99f), static_cast<LONG>(bounds.Height + 0.99f)};
}

}  // namespace ui
