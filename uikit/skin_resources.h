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

#include "handle_owners.h"
#include "zip_archive.h"

namespace Gdiplus {
class Bitmap;
class Font;
}  // namespace Gdiplus
namespace pugi {
class xml_document;
}  // namespace pugi

struct FontSpec {
  std::wstring face;
  int size = 0;  // em height in pixels at 96 dpi
  bool bold = false;

  bool operator==(const FontSpec& other) const {
    return face == other.face && size == other.size && bold == other.bold;
  }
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
  void SetFolder(const std::wstring& folder);

  // The layout file parsed, cached by name without regard to case: windows and list rows that
  // build one layout many times read and parse it once. nullptr when it is missing or not XML.
  const pugi::xml_document* GetLayout(const std::wstring& name);

  // The decoded picture, cached by name without regard to case; nullptr when it is missing or
  // not a picture.
  Gdiplus::Bitmap* GetImage(const std::wstring& name);

  // A layout's font. Redefining an id changes what later lookups of it give; fonts already
  // handed out stay valid until the resources are released.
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
  std::map<std::wstring, std::unique_ptr<pugi::xml_document>> layouts_;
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
  // The fonts made, one per look and size, kept until the resources go: hosted controls of
  // other windows may hold a font after a layout redefined its id, and a layout opened again
  // finds its fonts here instead of making more GDI objects.
  struct FaceKey {
    std::wstring face;
    int size;
    bool bold;
    unsigned dpi;
    bool operator<(const FaceKey& other) const {
      return std::tie(face, size, bold, dpi) <
             std::tie(other.face, other.size, other.bold, other.dpi);
    }
  };
  std::map<FaceKey, std::unique_ptr<Gdiplus::Font>> gdiplusFaces_;
  std::map<FaceKey, UniqueGdi<HFONT>> gdiFaces_;
  // What each id gives now, found on every paint without building a FaceKey.
  std::map<FontKey, Gdiplus::Font*> gdiplusFonts_;
  std::map<FontKey, HFONT> gdiFonts_;
};
