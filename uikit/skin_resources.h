// What every window of the process shares: the skin archive in memory, the pictures decoded
// from it and the fonts the layouts define. GDI+ is started with the first use and shut down
// after the caches are released.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "zip_archive.h"

namespace Gdiplus {
class Bitmap;
class Font;
}  // namespace Gdiplus

struct FontSpec {
  std::wstring face;
  int size = 0;  // em height in pixels at 96 dpi
  bool bold = false;
};

class SkinResources {
 public:
  static SkinResources& Get();
  ~SkinResources();
  SkinResources(const SkinResources&) = delete;
  SkinResources& operator=(const SkinResources&) = delete;

  // The archive bytes must stay alive as long as windows are built from them. A null or
  // unreadable archive leaves every file missing.
  void SetArchive(const void* data, size_t size);
  bool ReadFile(const std::wstring& name, std::vector<unsigned char>* contents) const;
  // A folder beside the executable that files are read from while no archive is set.
  void SetFolder(const std::wstring& folder) { folder_ = folder; }

  // The decoded picture, cached by name without regard to case; nullptr when it is missing or
  // not a picture.
  Gdiplus::Bitmap* GetImage(const std::wstring& name);

  void AddFont(int id, const FontSpec& fontSpec, bool isDefault);
  // The font of id, or the default font when no layout defined id, sized for dpi; bold asks
  // for its bold face (the bold runs of a text).
  Gdiplus::Font* GetFont(int id, unsigned dpi, bool bold = false);
  HFONT GetHFont(int id, unsigned dpi);
  FontSpec GetFontSpec(int id) const;

 private:
  SkinResources();
  const FontSpec* FindFont(int id) const;

  ULONG_PTR gdiplusToken_ = 0;
  ZipArchive archive_;
  bool hasArchive_ = false;
  std::wstring folder_;
  std::map<std::wstring, std::unique_ptr<Gdiplus::Bitmap>> images_;
  std::map<int, FontSpec> fonts_;
  int defaultFont_ = -1;
  struct FontKey {
    int id;
    unsigned dpi;
    bool bold;
    bool operator<(const FontKey& other) const {
      return std::tie(id, dpi, bold) < std::tie(other.id, other.dpi, other.bold);
    }
  };
  std::map<FontKey, std::unique_ptr<Gdiplus::Font>> gdiplusFonts_;
  std::map<FontKey, HFONT> gdiFonts_;
};
