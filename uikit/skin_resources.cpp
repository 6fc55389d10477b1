#include "skin_resources.h"

#include <shlwapi.h>

#include <algorithm>
#include "gdiplus_include.h"

#include "png_picture.h"

#include <pugixml.hpp>

namespace {

constexpr wchar_t kFallbackFace[] = L"微软雅黑";
constexpr int kFallbackSize = 13;

// Makes the cache key. Only A to Z are lowered, so "Main.XML" and "main.xml" share an entry, while
// names that differ in the case of other letters stay apart.
std::wstring Folded(const std::wstring& name) {
  std::wstring folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; });
  return folded;
}

// MulDiv rounds to the nearest pixel: 13 at 144 dpi is 19.5 and gives 20.
int PixelsForSize(int size, unsigned dpi) {
  return MulDiv(size, static_cast<int>(dpi), 96);
}

// A PNG through libpng, copied into a bitmap GDI+ owns; null when it cannot be decoded.
std::unique_ptr<Gdiplus::Bitmap> BitmapFromPng(const std::vector<unsigned char>& bytes) {
  DecodedPicture picture;
  if (!DecodePng(bytes.data(), bytes.size(), &picture)) return nullptr;
  auto bitmap =
      std::make_unique<Gdiplus::Bitmap>(picture.width, picture.height, PixelFormat32bppPARGB);
  // Describes the decoded pixels as the caller's buffer for LockBits: four bytes a pixel, rows
  // packed without padding.
  Gdiplus::BitmapData data = {};
  data.Width = static_cast<UINT>(picture.width);
  data.Height = static_cast<UINT>(picture.height);
  data.Stride = picture.width * 4;
  data.PixelFormat = PixelFormat32bppPARGB;
  data.Scan0 = picture.pixels.data();
  Gdiplus::Rect all(0, 0, picture.width, picture.height);
  // A GDI+ constructor reports failure only through its status, so that is checked before the
  // bitmap is used.
  if (bitmap->GetLastStatus() != Gdiplus::Ok ||
      bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite | Gdiplus::ImageLockModeUserInputBuf,
                       PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    return nullptr;
  }
  // With a user input buffer the pixels are copied into the bitmap here, so picture must still be
  // alive at this point.
  bitmap->UnlockBits(&data);
  return bitmap;
}

// Any other format a skin may hold, through GDI+'s codecs.
std::unique_ptr<Gdiplus::Bitmap> BitmapFromCodecs(const std::vector<unsigned char>& bytes) {
  std::unique_ptr<Gdiplus::Bitmap> bitmap;
  // The stream's size is a UINT; a larger count would be cut short by the cast below.
  if (bytes.size() > UINT_MAX) return bitmap;
  IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  if (stream == nullptr) return bitmap;
  // GDI+ may read the stream lazily: copy the pixels out so the bitmap owns them.
  Gdiplus::Bitmap decoded(stream);
  if (decoded.GetLastStatus() == Gdiplus::Ok) {
    bitmap.reset(
        decoded.Clone(0, 0, decoded.GetWidth(), decoded.GetHeight(), PixelFormat32bppPARGB));
    // Clone can return an object that is itself in a failed state; it is dropped so that callers
    // see null.
    if (bitmap && bitmap->GetLastStatus() != Gdiplus::Ok) bitmap.reset();
  }
  stream->Release();
  return bitmap;
}

}  // namespace

SkinResources& SkinResources::Get() {
  static SkinResources resources;
  return resources;
}

SkinResources::SkinResources() {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr);
}

SkinResources::~SkinResources() {
  images_.clear();
  gdiplusFonts_.clear();
  gdiplusFaces_.clear();
  gdiFonts_.clear();
  gdiFaces_.clear();
  if (gdiplusToken_ != 0) Gdiplus::GdiplusShutdown(gdiplusToken_);
}

// Clearing the caches destroys the pictures and layouts handed out earlier, so pointers from
// GetImage and GetLayout must not be kept across this call. Fonts are untouched.
void SkinResources::SetArchive(const void* data, size_t size) {
  images_.clear();
  layouts_.clear();
  hasArchive_ =
      data != nullptr && size != 0 && archive_.Open(static_cast<const unsigned char*>(data), size);
  if (!hasArchive_) archive_ = ZipArchive();
}

void SkinResources::SetFolder(const std::wstring& folder) {
  // Windows set their folder each time they are created; an unchanged one must not throw away the
  // caches.
  if (folder == folder_) return;
  folder_ = folder;
  // While an archive is open the cached entries came from it and stay valid; the folder is only
  // remembered.
  if (!hasArchive_) {
    images_.clear();
    layouts_.clear();
  }
}

const pugi::xml_document* SkinResources::GetLayout(const std::wstring& name) {
  std::wstring key = Folded(name);
  auto found = layouts_.find(key);
  // May return null: a file that failed before is remembered as missing and not read again until
  // the caches are cleared.
  if (found != layouts_.end()) return found->second.get();
  std::unique_ptr<pugi::xml_document> document;
  std::vector<unsigned char> bytes;
  if (ReadFile(name, &bytes)) {
    document = std::make_unique<pugi::xml_document>();
    // load_buffer parses its own copy, so bytes may go out of scope while the document lives on.
    if (!document->load_buffer(bytes.data(), bytes.size(), pugi::parse_default,
                               pugi::encoding_utf8)) {
      document.reset();
    }
  }
  // Taken before the move, which leaves document null.
  const pugi::xml_document* result = document.get();
  layouts_[key] = std::move(document);
  return result;
}

bool SkinResources::ReadFile(const std::wstring& name, std::vector<unsigned char>* contents) const {
  if (hasArchive_) return archive_.Read(pugi::as_utf8(name), contents);
  if (folder_.empty() || name.find(L"..") != std::wstring::npos) return false;
  wchar_t module[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring path(module, length);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + folder_ + L"\\" + name;
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file.Get(), &size) && size.QuadPart <= (64 << 20);
  if (ok) {
    contents->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = contents->empty() || (::ReadFile(file.Get(), contents->data(),
                                          static_cast<DWORD>(contents->size()), &read, nullptr) &&
                               read == contents->size());
  }
  return ok;
}

Gdiplus::Bitmap* SkinResources::GetImage(const std::wstring& name) {
  std::wstring key = Folded(name);
  auto found = images_.find(key);
  if (found != images_.end()) return found->second.get();

  std::unique_ptr<Gdiplus::Bitmap> bitmap;
  std::vector<unsigned char> bytes;
  if (ReadFile(name, &bytes)) {
    // The bytes choose the decoder, not the file's extension.
    bitmap = IsPng(bytes.data(), bytes.size()) ? BitmapFromPng(bytes) : BitmapFromCodecs(bytes);
  }
  Gdiplus::Bitmap* result = bitmap.get();
  images_[key] = std::move(bitmap);
  return result;
}

void SkinResources::AddFont(int id, const FontSpec& fontSpec, bool isDefault) {
  // Done before the early return below, so adding a known font again can still make it the
  // default.
  if (isDefault) defaultFont_ = id;
  auto known = fonts_.find(id);
  if (known != fonts_.end() && known->second == fontSpec) return;
  fonts_[id] = fontSpec;
  // Only the lookups of this id are dropped; the fonts themselves stay in the face maps because
  // callers may still hold them.
  for (auto it = gdiplusFonts_.begin(); it != gdiplusFonts_.end();) {
    it = it->first.id == id ? gdiplusFonts_.erase(it) : std::next(it);
  }
  for (auto it = gdiFonts_.begin(); it != gdiFonts_.end();) {
    it = it->first.id == id ? gdiFonts_.erase(it) : std::next(it);
  }
}

// Falls back from id to the default font; null when neither is defined. The pointer refers into
// fonts_.
const FontSpec* SkinResources::FindFont(int id) const {
  auto found = fonts_.find(id);
  if (found != fonts_.end()) return &found->second;
  found = fonts_.find(defaultFont_);
  return found != fonts_.end() ? &found->second : nullptr;
}

FontSpec SkinResources::GetFontSpec(int id) const {
  const FontSpec* fontSpec = FindFont(id);
  return fontSpec != nullptr ? *fontSpec : FontSpec{kFallbackFace, kFallbackSize, false};
}

Gdiplus::Font* SkinResources::GetFont(int id, unsigned dpi, bool bold) {
  // Undefined ids share the default's entry, so defining one later needs no cleanup of entries
  // made for it.
  int key = fonts_.count(id) != 0 ? id : defaultFont_;
  // A reference to the map's slot, created null on first use and filled below.
  Gdiplus::Font*& font = gdiplusFonts_[FontKey{key, dpi, bold}];
  if (font == nullptr) {
    FontSpec fontSpec = GetFontSpec(key);
    bold = bold || fontSpec.bold;
    // Keyed by the final look: if the font of an id is bold already, asking with bold true or
    // false makes two lookups but one Gdiplus::Font.
    auto& made = gdiplusFaces_[FaceKey{fontSpec.face, fontSpec.size, bold, dpi}];
    if (!made) {
      made = std::make_unique<Gdiplus::Font>(
          fontSpec.face.c_str(), static_cast<Gdiplus::REAL>(PixelsForSize(fontSpec.size, dpi)),
          bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    }
    font = made.get();
  }
  return font;
}

HFONT SkinResources::GetHFont(int id, unsigned dpi) {
  int key = fonts_.count(id) != 0 ? id : defaultFont_;
  HFONT& font = gdiFonts_[FontKey{key, dpi, false}];
  if (font == nullptr) {
    FontSpec fontSpec = GetFontSpec(key);
    UniqueGdi<HFONT>& made = gdiFaces_[FaceKey{fontSpec.face, fontSpec.size, fontSpec.bold, dpi}];
    if (!made) {
      LOGFONTW log = {};
      log.lfHeight = -PixelsForSize(fontSpec.size, dpi);
      log.lfWeight = fontSpec.bold ? FW_BOLD : FW_NORMAL;
      log.lfCharSet = DEFAULT_CHARSET;
      log.lfQuality = CLEARTYPE_QUALITY;
      lstrcpynW(log.lfFaceName, fontSpec.face.c_str(), LF_FACESIZE);
      made.Reset(CreateFontIndirectW(&log));
    }
    font = made.Get();
  }
  return font;
}
